// The update dialog without its window: states, report counting, skin colour and shadow place.
#include <gtest/gtest.h>

#include <set>

#include "settings/config_file.h"
#include "settings/layout.h"
#include "tests/support/temp_dir.h"
#include "platform/strings.h"
#include "ui/update_model.h"

namespace {

using namespace ui;

// Collects only the ids that Visibility marks as shown, so the comparison ignores entries switched
// off and their order.
std::set<int> Shown(DialogState s) {
  std::set<int> out;
  for (auto [id, shown] : Visibility(s))
    if (shown) out.insert(id);
  return out;
}

// For each state, the background picture id, the status text and the exact set of shown controls
// must all match.
TEST(DialogStates, EachStateShowsItsControlsAndBackground) {
  struct Case {
    DialogState state;
    unsigned background;
    std::set<int> shown;
    std::string status;
  };
  const Case cases[] = {
      {DialogState::Checking, IDP_BACK_CHECKING, {kStatusLabel, kBusyBar}, "正在获取新版本信息..."},
      {DialogState::NoUpdate, IDP_BACK_DONE, {kStatusLabel, kCloseButton}, "当前主程序无新版本，无需更新！"},
      {DialogState::UpdateAvailable, IDP_BACK_NOTES, {kNewVersionLabel, kNotesLabel, kStartButton, kSecondCloseButton}, ""},
      {DialogState::Downloading, IDP_BACK_DOWNLOAD, {kDownloadBar, kPercentLabel, kBackgroundButton, kSecondCloseButton}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    EXPECT_EQ(StateOf(c.state).background, c.background);
    EXPECT_EQ(StateOf(c.state).status, c.status);
    EXPECT_EQ(Shown(c.state), c.shown);
    // The title and its close button are never switched; the title picture is never shown.
    for (auto [id, shown] : Visibility(c.state)) {
      EXPECT_NE(id, kTitleLabel);
      EXPECT_NE(id, kTitleCloseButton);
      EXPECT_NE(id, kTitlePicture);
    }
  }
}

// Builds n install entries named f0, f1 and so on. Only the name and the third field, the size
// text that download reports are compared against, are filled.
InstallList Files(int n, const std::string& size = "100") {
  InstallList list;
  for (int i = 0; i < n; ++i) list.push_back({"f" + std::to_string(i), "", size, ""});
  return list;
}

// Percent truncates completed over total: one of 3 gives 33, two give 66 rather than 67, and 7 of
// 10 give 70.
TEST(DownloadReports, CountFilesAndShowPercentages) {
  DownloadProgress p;
  p.Start(Files(3), 3);
  EXPECT_EQ(p.Completed(), 0);
  EXPECT_EQ(p.OnReport(100, 100), ReportOutcome::Progress);
  EXPECT_EQ(p.Percent(), "已下载 33%");
  EXPECT_EQ(p.OnReport(100, 100), ReportOutcome::Progress);
  EXPECT_EQ(p.Percent(), "已下载 66%");
  EXPECT_EQ(p.OnReport(100, 100), ReportOutcome::Complete);
  EXPECT_EQ(p.Percent(), "已下载 100%");
  EXPECT_EQ(p.Completed(), 3);
  // Nothing counts after the last file.
  EXPECT_EQ(p.OnReport(100, 100), ReportOutcome::Ignored);

  // Start begins a fresh count, so the earlier run's three completed files do not carry over.
  p.Start(Files(10), 10);
  for (int i = 0; i < 7; ++i) p.OnReport(100, 100);
  EXPECT_EQ(p.Percent(), "已下载 70%");
}

// Reports whose two values differ leave the count alone and do not end the download.
TEST(DownloadReports, PartialReportsChangeNothing) {
  DownloadProgress p;
  p.Start(Files(2), 2);
  EXPECT_EQ(p.OnReport(10, 100), ReportOutcome::Ignored);
  EXPECT_EQ(p.OnReport(100, 50), ReportOutcome::Ignored);
  EXPECT_EQ(p.Completed(), 0);
  EXPECT_FALSE(p.Finished());
}

// The report (0, -1) is a network failure. Equal values that differ from the declared size of 100
// are a size mismatch. After either, Finished is true, later reports are ignored and the count
// stays at the one file reported first.
TEST(DownloadReports, FailureAndSizeMismatchEndTheDownload) {
  struct Case {
    const char* name;
    uintptr_t wp;
    intptr_t lp;
    ReportOutcome outcome;
  };
  const Case cases[] = {
      {"network failure", 0, -1, ReportOutcome::NetworkFailure},
      {"smaller file", 99, 99, ReportOutcome::SizeMismatch},
      {"larger file", 101, 101, ReportOutcome::SizeMismatch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadProgress p;
    p.Start(Files(3), 3);
    p.OnReport(100, 100);
    EXPECT_EQ(p.OnReport(c.wp, c.lp), c.outcome);
    EXPECT_TRUE(p.Finished());
    EXPECT_EQ(p.OnReport(100, 100), ReportOutcome::Ignored);
    EXPECT_EQ(p.Completed(), 1);
  }
}

// ReadLeadingInt skips leading spaces, reads a sign, stops at the first non-digit, gives nullopt
// without digits and holds values beyond 32 bits. A size of "0042 bytes" therefore reads as 42,
// which a 42-byte report completes.
TEST(DownloadReports, SizesAreReadLikeAtoiWithoutOverflow) {
  EXPECT_EQ(platform::ReadLeadingInt(" 123abc"), 123);
  EXPECT_EQ(platform::ReadLeadingInt("-5"), -5);
  EXPECT_EQ(platform::ReadLeadingInt("abc"), std::nullopt);
  EXPECT_EQ(platform::ReadLeadingInt("5000000000"), 5000000000LL);
  DownloadProgress p;
  p.Start(Files(1, "0042 bytes"), 1);
  EXPECT_EQ(p.OnReport(42, 42), ReportOutcome::Complete);
}

// The expected text is UTF-8, and empty or invalid base64 input gives an empty string rather than
// an error.
TEST(ReleaseNotes, DecodedFromCodePage936UnlessMarkedUtf8) {
  struct Case {
    const char* base64;
    std::string text;
  };
  const Case cases[] = {
      {"MaGivefD5g==", "1、界面"},        // "1、界面" in code page 936
      {"w6k=", "\xE8\x8C\x85"},            // C3 A9: valid UTF-8 too, but code page 936 wins
      {"77u/w6k=", "\xC3\xA9"},             // the same bytes after a UTF-8 mark read as UTF-8
      {"", ""},
      {"not base64!", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(update::DecodeReleaseNotes(c.base64), c.text) << c.base64;
}

// A missing colour channel falls back to 0, 101 and 178. SKININDEX names the section to read, and
// without a SKIN section the default section is read.
TEST(SkinColour, ReadFromTheActiveSkinWithDefaults) {
  struct Case {
    const char* name;
    std::vector<std::tuple<std::string, std::string, std::string>> values;  // section, key, value
    int r, g, b;
  };
  const Case cases[] = {
      {"index names a skin with R only", {{"SKIN", "SKININDEX", "blue"}, {"blue", "R", "10"}}, 10, 101, 178},
      {"no SKIN section reads skin default", {{"default", "R", "1"}, {"default", "G", "2"}, {"default", "B", "3"}}, 1, 2, 3},
      {"empty file", {}, 0, 101, 178},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempDir dir;
    {
      testing_support::WriteFile(dir.path() + settings::kSkinFile, "");
      CCryptConfigFile skin(dir.path() + settings::kSkinFile, settings::SettingsKeyText());
      for (const auto& [section, key, value] : c.values) skin.WriteString(section, key, value);
    }
    SkinColour colour = ReadSkinColour(dir.path());
    EXPECT_EQ(colour.r, c.r);
    EXPECT_EQ(colour.g, c.g);
    EXPECT_EQ(colour.b, c.b);
  }
  // A folder with no skin file at all also yields the defaults.
  testing_support::TempDir none;
  SkinColour colour = ReadSkinColour(none.path());
  EXPECT_EQ(colour.r, 0);
  EXPECT_EQ(colour.g, 101);
  EXPECT_EQ(colour.b, 178);
}

// The shadow reaches 4 pixels past every side: 100 - 4 = 96, 80 - 4 = 76, width 420 + 8 = 428 and
// height 304 + 8 = 312.
TEST(Shadow, OverhangsTheDialogByFourPixels) {
  WindowRect s = ShadowRect({100, 80, 520, 384});
  EXPECT_EQ(s.left, 96);
  EXPECT_EQ(s.top, 76);
  EXPECT_EQ(s.right - s.left, 428);
  EXPECT_EQ(s.bottom - s.top, 312);
}

}  // namespace
