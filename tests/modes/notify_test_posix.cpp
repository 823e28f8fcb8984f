// The check-and-notify driver in this process against nginx, the notice answered by a script:
// the decisions, the order of notice, download and installation, and what the run leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modes/notify_updater.h"
#include "tests/modes/notify_scenarios.h"
#include "tests/support/servers.h"

using namespace notify_test;

namespace {

update::RunEnvironment Environment(const std::string& app) {
  update::RunEnvironment env;
  env.appFolder = app;
  env.maxRestartDelayMs = 0;
  env.log = std::make_shared<update::RunLog>(app);
  return env;
}

// What discovery finds for an installation served by nginx.
DiscoveryResult Found(const testing_support::NginxServer& nginx, const std::string& installedVersion) {
  // Stands in for discovery: a single server, the nginx instance, with no proxy and with the
  // scenario's installed version and kRegion.
  DiscoveryResult found;
  found.Servers = {{nginx.host(), nginx.port()}};
  found.ProxyEnabled = false;
  found.InstalledVersion = installedVersion;
  found.InstalledRegion = kRegion;
  return found;
}

// Records each notice's arguments and whether the files were already installed when the notice was
// shown.
struct NoticeCall {
  std::string current, newVersion, website;
  bool filesInstalled;
};

TEST(NotifyUpdater, Scenarios) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.name);
    testing_support::TempDir app, www;
    testing_support::NginxServer nginx(www.path());
    ASSERT_TRUE(nginx.ok());
    Prepare(s, app.path(), www.path(), nginx.port());

    std::vector<NoticeCall> calls;
    // Only InstallNow answers 6; NextTime and Close both answer 7, so closing by X acts as "next
    // time".
    auto notice = [&](const std::string& current, const std::string& newVersion, const std::string& website) {
      calls.push_back({current, newVersion, website, FilesInstalled(s, app.path())});
      return s.answer == Answer::InstallNow ? 6 : 7;
    };
    // Run is expected to return true in every scenario, including the failed downloads, which show
    // up only as record 0.
    CNotifyUpdater updater(Environment(app.path()), notice, Found(nginx, s.oldVersion));
    EXPECT_TRUE(updater.Run());

    // Exactly one notice when the scenario scripts an answer, none otherwise.
    ASSERT_EQ(calls.size(), s.answer == Answer::None ? 0u : 1u);
    if (!calls.empty()) {
      EXPECT_EQ(calls[0].current, s.oldVersion);
      EXPECT_EQ(calls[0].newVersion, s.version);
      EXPECT_EQ(calls[0].website, kWebsite);
      // Mode 2 asks before anything is fetched; mode 1 after the files are in place.
      EXPECT_EQ(calls[0].filesInstalled, !s.noticeBeforeDownload);
    }
    CheckOutcome(s, app.path());
    EXPECT_EQ(FetchedFiles(nginx.RequestedPaths()), s.filesFetched);
  }
}

TEST(NotifyUpdater, NoDescriptionNoTrace) {
  testing_support::TempDir app, www;
  testing_support::NginxServer nginx(www.path());
  ASSERT_TRUE(nginx.ok());
  Prepare(kScenarios[0], app.path(), www.path(), nginx.port());
  // With no description on the server, the run fails before any notice, download or record.
  platform::RemoveFile(Local(www.path() + "1\\", "UpdateConfig.ini"));
  // A leftover ".bak" shows that cleanup runs even when the description is missing.
  testing_support::WriteFile(app.path() + "old.dll.bak", "x");

  bool asked = false;
  // The comma operator sets asked and then returns 6.
  CNotifyUpdater updater(Environment(app.path()), [&](auto&, auto&, auto&) { return asked = true, 6; },
                         Found(nginx, kInstalled));
  EXPECT_FALSE(updater.Run());

  EXPECT_FALSE(asked);
  EXPECT_TRUE(FilesUntouched(kScenarios[0], app.path()));
  EXPECT_EQ(CCryptConfigFile(app.path() + "UpdateRecord.dat", "").ReadInteger(RecordDate(), "IsSucceed", -1), -1);
  // Left-overs of an earlier installation go at the start of every run.
  EXPECT_FALSE(platform::PathExists(app.path() + "old.dll.bak"));
}

TEST(NotifyUpdater, StartDelayCanOnlyBeShortened) {
  struct {
    const char* value;
    unsigned expected;
  } cases[] = {{nullptr, 5000}, {"", 5000}, {"200", 200}, {"0", 0}, {"9000", 5000}, {"-1", 5000}, {"2x", 5000}};
  for (const auto& c : cases) {
    if (c.value)
      setenv("UPD_NOTIFY_START_DELAY_MS", c.value, 1);
    else
      unsetenv("UPD_NOTIFY_START_DELAY_MS");
    EXPECT_EQ(NotifyStartDelayMs(), c.expected) << (c.value ? c.value : "(unset)");
  }
  // Unset at the end so that later tests see the default.
  unsetenv("UPD_NOTIFY_START_DELAY_MS");
}

}  // namespace
