// Runs killed at every stage of an update, each followed by a second run that must complete
// the update with nothing lost: the installed tree equal to the release, "Config.dat"'s
// version right, no ".bak" or temporary file left. The background run of a component and the
// check-and-notify run of the client, which writes the new version before it copies.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/fs.h"
#include "settings/config_file.h"
#include "tests/e2e/e2e_support.h"

using testing_support::NginxServer;
using testing_support::ReadFile;
using testing_support::WaitUntil;

namespace e2e {
namespace {

const Tree kOld = {{"a.dll", "old a"}, {"run.exe", "old run"}, {"sub/s.dat", "old s"}, {"z.dat", "old z"}};
const Tree kNew = {{"a.dll", "new a, longer"},
                   {"big.bin", std::string(3 << 20, 'b')},
                   {"run.exe", "new run"},
                   {"sub/s.dat", "new s"},
                   {"z.dat", "new z"}};

enum class Stage { Download, BetweenCopies, BetweenSetAsideAndRename, Record };

struct KillCase {
  const char* name;
  Stage stage;
  bool notify;  // the client's check-and-notify run; else a component's background run
};

const KillCase kCases[] = {
    {"background, during the download", Stage::Download, false},
    {"background, between the copies", Stage::BetweenCopies, false},
    {"background, between set-aside and rename", Stage::BetweenSetAsideAndRename, false},
    {"notify, during the download", Stage::Download, true},
    {"notify, between the copies", Stage::BetweenCopies, true},
    {"notify, between set-aside and rename", Stage::BetweenSetAsideAndRename, true},
    {"notify, during the record", Stage::Record, true},
};

}  // namespace

class KilledRun : public AppFolderTest {
 protected:
  std::string Target(bool notify) const { return notify ? app() : tool(); }
  std::string Version() {
    std::string v;
    CCryptConfigFile(app() + "Config.dat", "").ReadString("Update", "Version", "", v);
    return v;
  }
  int NewFiles(bool notify) {
    int n = 0;
    for (const auto& [name, content] : kNew) n += ReadFile(Target(notify) + name) == content;
    return n;
  }
};

TEST_F(KilledRun, TheNextRunCompletesTheUpdateWithNothingLost) {
  for (const KillCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    FileHold probe(UpdateProgram());
    if (c.stage == Stage::BetweenSetAsideAndRename && !probe.Holds()) {
      std::printf("[ SKIPPED ] %s: only Windows holds files against replacement\n", c.name);
      continue;
    }
    probe.Release();
    if (c.notify)
      PublishClient("1.0.0.2", kNew);
    else
      Publish(2, kNew);
    NginxServer::Options options;
    if (c.stage == Stage::Download) options.limitRate = "256k";
    NginxServer server(pub(), options);
    ASSERT_TRUE(server.ok());
    PointAt(server);
    for (const auto& [name, content] : kOld) testing_support::WriteFile(Target(c.notify) + name, content);
    const std::vector<std::string> args =
        c.notify ? std::vector<std::string>{"-silent"} : UpdateArgs(2, "Tool");
    EnvVars env = {{"UPD_NOTIFY_START_DELAY_MS", "0"}};
    if (c.stage != Stage::Download) env.emplace_back("UPD_INSTALL_PAUSE_MS", c.stage == Stage::Record ? "2000" : "500");

    {
      // A program holding run.exe, as the running client holds its files: it can only be set aside.
      std::unique_ptr<FileHold> hold;
      if (c.stage == Stage::BetweenSetAsideAndRename) hold = std::make_unique<FileHold>(Target(c.notify) + "run.exe");
      Process update(UpdateProgram(), args, UpdateEnv(env));
      ASSERT_TRUE(update.started());
      std::function<bool()> reached;
      switch (c.stage) {
        case Stage::Download:
          reached = [&] {
            for (const auto& uri : server.RequestedPaths())
              if (uri.find("a.dll") != std::string::npos) return true;
            return false;
          };
          break;
        case Stage::BetweenCopies:
          reached = [&] { return NewFiles(c.notify) >= 1; };
          break;
        case Stage::BetweenSetAsideAndRename:
          reached = [&] { return platform::PathExists(Target(c.notify) + "run.exe.bak"); };
          break;
        case Stage::Record:
          reached = [&] { return NewFiles(c.notify) == static_cast<int>(kNew.size()); };
          break;
      }
      ASSERT_TRUE(WaitUntil(reached, 60000));
      std::this_thread::sleep_for(std::chrono::milliseconds(c.stage == Stage::Download ? 300 : 100));
      update.Kill();
      if (c.stage == Stage::BetweenCopies) EXPECT_LT(NewFiles(c.notify), static_cast<int>(kNew.size())) << "killed too late";
    }

    ASSERT_TRUE(server.SetLimitRate(""));
    ASSERT_EQ(RunUpdate(c.notify ? 1 : 2, c.notify ? "" : "Tool", {{"UPD_NOTIFY_START_DELAY_MS", "0"}}), 0);
    if (c.notify) {
      // RunUpdate passes "-t:1 -d:": the client's own update, as "-silent" alone.
      EXPECT_TRUE(Logged("mode notify"));
    }
    ExpectTree(Target(c.notify), kNew);
    EXPECT_EQ(Version(), c.notify ? "1.0.0.2" : "1.0.0.1");
    EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
  }
}

}  // namespace e2e
