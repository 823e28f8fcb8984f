/*
 * Checks the enciphered update record. Each day has one section holding IsSucceed, NewVersion and
 * OldVersion, and a later write for the same day replaces those values. The section's date is
 * formed from local time, so the tests set TZ and restore it before reading today's date.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/fs.h"
#include "settings/config_file.h"
#include "settings/record.h"
#include "tests/support/temp_dir.h"

using testing_support::TempDir;

namespace {

std::string Text(CCryptConfigFile& f, const std::string& section, const std::string& key) {
  std::string v;
  f.ReadString(section, key, "<none>", v);
  return v;
}

// The tz*set call makes the C runtime reread TZ, so that later local-time conversions use the new
// zone.
void SetTimeZone(const char* tz) {
#ifdef _WIN32
  _putenv_s("TZ", tz);
  _tzset();
#else
  setenv("TZ", tz, 1);
  tzset();
#endif
}

TEST(UpdateRecord, OneSectionPerDayLastOutcomeWins) {
  TempDir app;
  WriteUpdateRecordOnDate(app.path(), "2024-03-05", 0, "2.0.0.0", "1.0.0.0");
  // A second write for the same day replaces all three values and does not add a second section.
  WriteUpdateRecordOnDate(app.path(), "2024-03-05", 1, "2.0.0.1", "1.0.0.1");
  WriteUpdateRecordOnDate(app.path(), "2024-03-06", 0, "3.0.0.0", "2.0.0.1");
  CCryptConfigFile f(app.path() + "UpdateRecord.dat", "");
  EXPECT_EQ(f.ReadInteger("2024-03-05", "IsSucceed", -1), 1);
  EXPECT_EQ(Text(f, "2024-03-05", "NewVersion"), "2.0.0.1");
  EXPECT_EQ(Text(f, "2024-03-05", "OldVersion"), "1.0.0.1");
  EXPECT_EQ(f.ReadInteger("2024-03-06", "IsSucceed", -1), 0);
  EXPECT_EQ(Text(f, "2024-03-06", "NewVersion"), "3.0.0.0");
  // Keys in the order they are written, sections in the order of the days.
  EXPECT_EQ(f.ReadAll(),
            "[2024-03-05]\nIsSucceed=1\nNewVersion=2.0.0.1\nOldVersion=1.0.0.1\n"
            "[2024-03-06]\nIsSucceed=0\nNewVersion=3.0.0.0\nOldVersion=2.0.0.1\n");
}

TEST(UpdateRecord, TodayAndNoDate) {
  TempDir app;
  // No date: nothing is written, not even an empty file.
  WriteUpdateRecordOnDate(app.path(), "", 1, "2.0.0.0", "1.0.0.0");
  EXPECT_FALSE(platform::PathExists(app.path() + "UpdateRecord.dat"));

  WriteUpdateRecord(app.path(), 1, "2.0.0.0", "");
  CCryptConfigFile f(app.path() + "UpdateRecord.dat", "");
  EXPECT_EQ(f.ReadInteger(RecordDate(), "IsSucceed", -1), 1);
  EXPECT_EQ(Text(f, RecordDate(), "OldVersion"), "");
}

TEST(UpdateRecord, DateFollowsLocalTime) {
  // 2024-03-04 23:30 UTC is already 2024-03-05 at UTC+8 and still 2024-03-04 at UTC-5.
  const int64_t t = 1709595000;
  const char* saved = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  std::string keep = saved ? saved : "";
  struct Case {
    const char* tz;
    const char* date;
  } cases[] = {{"UTC0", "2024-03-04"}, {"CST-8", "2024-03-05"}, {"EST5", "2024-03-04"}};
  for (const auto& c : cases) {
    SetTimeZone(c.tz);
    EXPECT_EQ(FormatRecordDate(t), c.date) << c.tz;
  }
  SetTimeZone(saved ? keep.c_str() : "");
  std::string today = RecordDate();
  // The format is "YYYY-MM-DD": ten characters, with dashes at positions 4 and 7.
  ASSERT_EQ(today.size(), 10u);
  EXPECT_EQ(today[4], '-');
  EXPECT_EQ(today[7], '-');
}

}  // namespace
