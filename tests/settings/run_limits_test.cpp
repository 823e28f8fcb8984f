// The bounds of a run as "Config.dat" sets them: whole numbers in range, else the defaults.
#include <gtest/gtest.h>

#include "settings/config_file.h"
#include "settings/run_limits.h"
#include "tests/support/temp_dir.h"

using testing_support::TempDir;

// With no Config.dat, the defaults apply: a 600000 ms (ten-minute) deadline, 1024 bytes per 30000
// ms window, and a 30-minute run limit.
TEST(RunLimits, DefaultsWithoutSettings) {
  TempDir app;
  settings::RunLimits got = settings::ReadRunLimits(app.path());
  EXPECT_EQ(got.transfer.deadlineMs, 600000);
  EXPECT_EQ(got.transfer.minBytes, 1024);
  EXPECT_EQ(got.transfer.windowMs, 30000);
  EXPECT_EQ(got.runLimitMinutes, 30);
}

// Seconds are scaled by 1000, so "120" gives 120000 ms. Zero, 86401, a value with trailing letters
// or an empty value falls back to the default. The byte minimum accepts 0 but not -1, and the
// minute limit accepts 90 but not 1441.
TEST(RunLimits, ValuesInRangeOrTheDefault) {
  const struct {
    const char* key;
    const char* value;
    int64_t deadlineMs, minBytes, windowMs, runMinutes;
  } cases[] = {
      {"TransferDeadlineSeconds", "120", 120000, 1024, 30000, 30},
      {"TransferDeadlineSeconds", "0", 600000, 1024, 30000, 30},
      {"TransferDeadlineSeconds", "86401", 600000, 1024, 30000, 30},
      {"TransferDeadlineSeconds", "12abc", 600000, 1024, 30000, 30},
      {"MinimumBytesPerWindow", "0", 600000, 0, 30000, 30},
      {"MinimumBytesPerWindow", "65536", 600000, 65536, 30000, 30},
      {"MinimumBytesPerWindow", "-1", 600000, 1024, 30000, 30},
      {"RateWindowSeconds", "5", 600000, 1024, 5000, 30},
      {"RateWindowSeconds", "", 600000, 1024, 30000, 30},
      {"RunLimitMinutes", "90", 600000, 1024, 30000, 90},
      {"RunLimitMinutes", "1441", 600000, 1024, 30000, 30},
      {"RunLimitMinutes", " 5", 600000, 1024, 30000, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    TempDir app;
    // The temporary file object is destroyed before the read, and a fresh TempDir per case keeps
    // each value from reaching the next case.
    CCryptConfigFile(app.path() + "Config.dat", "").WriteString("Update", c.key, c.value);
    settings::RunLimits got = settings::ReadRunLimits(app.path());
    EXPECT_EQ(got.transfer.deadlineMs, c.deadlineMs);
    EXPECT_EQ(got.transfer.minBytes, c.minBytes);
    EXPECT_EQ(got.transfer.windowMs, c.windowMs);
    EXPECT_EQ(got.runLimitMinutes, c.runMinutes);
  }
}
