// The silent background update from end to end: a real application folder with the updater in
// it, settings written by update-settings, a component release laid out by update-publish and
// served by nginx on 127.0.0.1, and the updater run as its own process ("Update.exe" under Wine,
// "Update" natively) with "-silent -t:N -d:Tool".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"

using testing_support::NginxServer;
using testing_support::ReadFile;
using testing_support::WaitUntil;
using testing_support::WriteFile;

namespace e2e {
namespace {

const Tree kOld = {
    {"a.dll", "old a"},
    {"c.txt", "unchanged c"},
    {"sub/s.dat", "old s"},
};
const Tree kNew = {
    {"a.dll", "new a, a little longer"},
    {"c.txt", "unchanged c"},
    {"sub/s.dat", "new s"},
    {"sub/deep/er/b.dat", "new b"},
    {"tool.exe", "new tool"},
};

// The last request for uri in the server's access log (status 0 when there is none).
testing_support::AccessEntry LastRequest(NginxServer& server, const std::string& uri) {
  testing_support::AccessEntry last;
  for (const auto& e : server.Requests())
    if (e.uri == uri) last = e;
  return last;
}

bool Requested(NginxServer& server, const std::string& part) {
  for (const auto& uri : server.RequestedPaths())
    if (uri.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

class BackgroundUpdate : public AppFolderTest {
 protected:
  // Publishes the new tree with one file spoiled by spoil(path): the run installs nothing and
  // leaves no staging folder; with the file put right, the next run completes the update.
  void ExpectSpoiledFileSurvived(const std::string& published, const std::function<void(const std::string&)>& spoil,
                                 const std::string& reason) {
    Publish(2, kNew);
    std::string path = pub() + "2" + Sep() + published;
    std::string content = ReadFile(path);
    spoil(path);
    NginxServer server(pub());
    ASSERT_TRUE(server.ok());
    PointAt(server);
    InstallTree(kOld);

    ASSERT_EQ(RunUpdate(2, "Tool"), 0);
    ExpectTree(tool(), kOld);
    EXPECT_FALSE(platform::PathExists(tool() + "sub/deep/er/b.dat"));
    EXPECT_FALSE(platform::PathExists(app() + "UPDATE" + Sep() + "Tool"));
    EXPECT_TRUE(Logged(reason));
    EXPECT_TRUE(Logged("end: failed: "));

    WriteFile(path, content);
    ASSERT_EQ(RunUpdate(2, "Tool"), 0);
    ExpectTree(tool(), kNew);
    EXPECT_TRUE(Logged("end: updated"));
  }
};

TEST_F(BackgroundUpdate, BringsTheComponentUpToDateAndLeavesNoTraces) {
  for (int type : {2, 5}) {
    SCOPED_TRACE("update type " + std::to_string(type));
    Reset();
    Publish(type, kNew);
    NginxServer server(pub());
    ASSERT_TRUE(server.ok());
    PointAt(server);
    InstallTree(kOld);
    // Set aside by some earlier run, in the application folder and below the component's.
    WriteFile(app() + "QIRAClient.exe.bak", "x");
    WriteFile(tool() + "sub/old.dll.bak", "x");
    std::string configBefore = ReadFile(app() + "Config.dat");

    ASSERT_EQ(RunUpdate(type, "Tool"), 0);

    Tree expected = kNew;
    if (type == 5) expected.erase("tool.exe");  // ".exe" names are left out for type 5 only
    ExpectTree(tool(), expected);
    EXPECT_EQ(ReadFile(tool() + "tool.exe"), type == 5 ? "<missing>" : "new tool");
    EXPECT_EQ(Requested(server, "tool.exe"), type != 5);
    EXPECT_FALSE(Requested(server, "c.txt")) << "an unchanged file was fetched";
    EXPECT_TRUE(Requested(server, "a.dll"));
    EXPECT_EQ(ReadFile(tool() + "config.ini"), ReadFile(pub() + std::to_string(type) + Sep() + "config.ini"));
    EXPECT_FALSE(platform::PathExists(app() + "UPDATE" + Sep() + "Tool"));
    EXPECT_FALSE(platform::PathExists(app() + "QIRAClient.exe.bak"));
    EXPECT_FALSE(platform::PathExists(tool() + "sub/old.dll.bak"));
    EXPECT_FALSE(platform::PathExists(app() + "UpdateRecord.dat"));
    EXPECT_EQ(ReadFile(app() + "Config.dat"), configBefore);
    EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
  }
}

TEST_F(BackgroundUpdate, InstallsFilesAnEarlierRunStagedWithoutFetchingThemAgain) {
  Publish(2, kNew);
  NginxServer server(pub());
  ASSERT_TRUE(server.ok());
  PointAt(server);
  InstallTree(kOld);
  WriteFile(app() + "UPDATE/Tool/sub/deep/er/b.dat", "new b");  // staged with its listed digest
  WriteFile(app() + "UPDATE/Tool/a.dll", "cut sho");            // staged, but cut short

  ASSERT_EQ(RunUpdate(2, "Tool"), 0);

  ExpectTree(tool(), kNew);
  EXPECT_FALSE(Requested(server, "b.dat"));
  EXPECT_TRUE(Requested(server, "a.dll"));
  EXPECT_FALSE(platform::PathExists(app() + "UPDATE" + Sep() + "Tool"));
}

TEST_F(BackgroundUpdate, NothingToFetchStillPlacesTheComponentList) {
  Publish(2, kOld);
  NginxServer server(pub());
  ASSERT_TRUE(server.ok());
  PointAt(server);
  InstallTree(kOld);

  ASSERT_EQ(RunUpdate(2, "Tool"), 0);

  ExpectTree(tool(), kOld);
  EXPECT_EQ(server.RequestedPaths().size(), 1u);  // the component list only
  EXPECT_EQ(ReadFile(tool() + "config.ini"), ReadFile(pub() + "2" + Sep() + "config.ini"));
  EXPECT_FALSE(platform::PathExists(app() + "UPDATE" + Sep() + "Tool"));
}

TEST_F(BackgroundUpdate, AComponentListThatCannotBeFetchedChangesNothingButTheBakFiles) {
  NginxServer server(pub());  // serves an empty folder: every request is a 404
  ASSERT_TRUE(server.ok());
  PointAt(server);
  InstallTree(kOld);
  WriteFile(tool() + "a.dll.bak", "x");

  ASSERT_EQ(RunUpdate(2, "Tool"), 0);

  ExpectTree(tool(), kOld);
  EXPECT_FALSE(platform::PathExists(tool() + "a.dll.bak"));
  EXPECT_FALSE(platform::PathExists(tool() + "config.ini"));
  EXPECT_TRUE(Logged("error: description not fetched: config.ini: HTTP 404 (2 attempts)"));
}

TEST_F(BackgroundUpdate, WithoutAFolderNameTheApplicationFolderIsTheTarget) {
  Publish(3, kNew);
  NginxServer server(pub());
  ASSERT_TRUE(server.ok());
  PointAt(server);
  for (const auto& [name, content] : kOld) WriteFile(app() + name, content);

  ASSERT_EQ(RunUpdate(3, ""), 0);

  ExpectTree(app(), kNew);
  EXPECT_EQ(ReadFile(app() + "config.ini"), ReadFile(pub() + "3" + Sep() + "config.ini"));
  EXPECT_FALSE(platform::PathExists(app() + "UPDATE"));
}

// ---- Faults survived with nothing lost: every installed file is its old or its new content,
// and the next run completes the update.

TEST_F(BackgroundUpdate, AFileMissingOnTheServerInstallsNothingAndTheNextRunCompletes) {
  // A 404 in the middle of the file list.
  ExpectSpoiledFileSurvived(std::string("sub") + Sep() + "s.dat",
                            [](const std::string& path) { ASSERT_TRUE(platform::RemoveFile(path)); },
                            "error: download failed: sub\\s.dat: HTTP 404 (2 attempts)");
}

TEST_F(BackgroundUpdate, AFileThatDoesNotMatchItsDigestIsNeverInstalled) {
  ExpectSpoiledFileSurvived("a.dll", [](const std::string& path) {
    WriteFile(path, std::string(ReadFile(path).size(), 'X'));  // same size, other bytes
  }, "error: staged file rejected: a.dll: MD5 ");
}

TEST_F(BackgroundUpdate, AServerThatStopsInTheMiddleOfTheListLosesNothing) {
  Tree big = kNew;
  big["big.bin"] = std::string(3 << 20, 'b');  // slow enough to stop the server during it
  Publish(2, big);
  NginxServer::Options slow;
  slow.limitRate = "1m";
  NginxServer server(pub(), slow);
  ASSERT_TRUE(server.ok());
  PointAt(server);
  InstallTree(kOld);

  Process update(UpdateProgram(), UpdateArgs(2, "Tool"), UpdateEnv());
  ASSERT_TRUE(update.started());
  // nginx logs a request when it is done: once a.dll is logged, big.bin is on its way.
  ASSERT_TRUE(WaitUntil([&] { return Requested(server, "a.dll"); }, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  server.Stop();
  int code = -1;
  ASSERT_TRUE(update.Wait(kRunTimeoutMs, &code));
  ExpectOldOrNew(kOld, big);
  EXPECT_FALSE(platform::PathExists(tool() + "big.bin"));
  EXPECT_TRUE(Logged("error: download failed: big.bin: "));
  // The failed run removed what it staged but what big.bin had brought, kept to resume.
  const std::string staging = app() + "UPDATE" + Sep() + "Tool" + Sep();
  const int64_t kept = platform::FileSize(staging + "big.bin.part");
  EXPECT_GT(kept, 0);
  EXPECT_TRUE(platform::PathExists(staging + "big.bin.part.etag"));
  EXPECT_FALSE(platform::PathExists(staging + "a.dll"));

  ASSERT_TRUE(server.SetLimitRate(""));
  ASSERT_EQ(RunUpdate(2, "Tool"), 0);
  ExpectTree(tool(), big);
  // The next run asked only for the rest.
  const auto rest = LastRequest(server, "/2/big.bin");
  EXPECT_EQ(rest.status, 206);
  EXPECT_EQ(rest.bytes, static_cast<long long>(big.at("big.bin").size()) - kept);
  EXPECT_TRUE(Logged("fetched big.bin: 3145728 bytes in "));
  EXPECT_TRUE(Logged(", resumed after " + std::to_string(kept) + " bytes"));
  EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
}

TEST_F(BackgroundUpdate, KilledDuringTheDownloadLosesNothing) {
  Tree big = kNew;
  big["big.bin"] = std::string(3 << 20, 'b');
  Publish(2, big);
  NginxServer::Options slow;
  slow.limitRate = "256k";
  NginxServer server(pub(), slow);
  ASSERT_TRUE(server.ok());
  PointAt(server);
  InstallTree(kOld);

  {
    Process update(UpdateProgram(), UpdateArgs(2, "Tool"), UpdateEnv());
    ASSERT_TRUE(update.started());
    ASSERT_TRUE(WaitUntil([&] { return Requested(server, "a.dll"); }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    update.Kill();
  }
  ExpectOldOrNew(kOld, big);
  EXPECT_FALSE(platform::PathExists(tool() + "big.bin"));

  ASSERT_TRUE(server.SetLimitRate(""));
  ASSERT_EQ(RunUpdate(2, "Tool"), 0);
  ExpectTree(tool(), big);
  EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
  // What arrived before the kill was not asked for again.
  const auto rest = LastRequest(server, "/2/big.bin");
  EXPECT_EQ(rest.status, 206);
  EXPECT_LT(rest.bytes, static_cast<long long>(big.at("big.bin").size()));
}

TEST_F(BackgroundUpdate, KilledDuringTheInstallationLosesNothing) {
  Publish(2, kNew);
  NginxServer server(pub());
  ASSERT_TRUE(server.ok());
  PointAt(server);
  InstallTree(kOld);

  {
    // The pause holds each new file beside its destination for a while before it takes its
    // place: the kill lands with part of the files installed and one copy half-way in.
    Process update(UpdateProgram(), UpdateArgs(2, "Tool"), UpdateEnv({{"UPD_INSTALL_PAUSE_MS", "400"}}));
    ASSERT_TRUE(update.started());
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(tool() + "a.dll") == kNew.at("a.dll"); }, 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    update.Kill();
  }
  ExpectOldOrNew(kOld, kNew);
  EXPECT_NE(ReadFile(tool() + "sub/s.dat"), kNew.at("sub/s.dat")) << "the kill came too late to test anything";

  ASSERT_EQ(RunUpdate(2, "Tool"), 0);
  ExpectTree(tool(), kNew);
  EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
}

// ---- Bounds: a server that holds a run in any way ends it within its bound, with the reason
// in the log; whatever else hangs, the run limit ends the process and frees the guard.

TEST_F(BackgroundUpdate, ASlowOrEndlessServerEndsTheRunWithTheBoundInTheLog) {
  using testing_support::FaultServer;
  const struct {
    FaultServer::Kind kind;
    const char* reason;
  } cases[] = {
      {FaultServer::Kind::Drip, "error: description not fetched: config.ini: less than 1024 bytes in 1 s (2 attempts)"},
      {FaultServer::Kind::EndlessChunked, "error: description not fetched: config.ini: whole transfer over 2 s (2 attempts)"},
      {FaultServer::Kind::AcceptSilent, "error: description not fetched: config.ini: no data for 1 s (2 attempts)"},
      {FaultServer::Kind::HugeLength,
       "error: description not fetched: config.ini: Content-Length 1000000000000000 over the listed size of 4194304 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Reset();
    FaultServer server(c.kind, "[a.dll]\r\n");
    ASSERT_TRUE(server.ok());
    PointAt(server);
    SetSetting("Config.dat", "Update", "TransferDeadlineSeconds", "2");
    SetSetting("Config.dat", "Update", "RateWindowSeconds", "1");
    InstallTree(kOld);
    ASSERT_EQ(RunUpdate(2, "Tool", {{"UPD_TRANSFER_TIMEOUT_MS", "1000"}}), 0);
    ExpectTree(tool(), kOld);
    EXPECT_TRUE(Logged(c.reason));
    EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
  }
}

TEST_F(BackgroundUpdate, TheRunLimitEndsAHungRunAndFreesTheGuard) {
  using testing_support::FaultServer;
  FaultServer server(FaultServer::Kind::Stall);  // reads the request, never answers
  ASSERT_TRUE(server.ok());
  PointAt(server);
  InstallTree(kOld);
  // Nothing but the run limit ends these runs: the transfer bounds are far away.
  const EnvVars hung = {{"UPD_TRANSFER_TIMEOUT_MS", "3600000"}, {"UPD_RUN_LIMIT_MS", "2000"}};
  EXPECT_EQ(RunUpdate(2, "Tool", hung), 1);
  EXPECT_TRUE(Logged("error: run limit of 2000 ms reached, ending"));
  // A second run takes the single-instance guard: it starts, logs, and is ended the same way.
  EXPECT_EQ(RunUpdate(2, "Tool", hung), 1);
  const std::string log = ReadFile(app() + "Update.log");
  size_t starts = 0, limits = 0;
  for (size_t at = 0; (at = log.find("start: Update", at)) != std::string::npos; ++at) ++starts;
  for (size_t at = 0; (at = log.find("run limit of 2000 ms reached", at)) != std::string::npos; ++at) ++limits;
  EXPECT_EQ(starts, 2u) << log;
  EXPECT_EQ(limits, 2u) << log;
  ExpectTree(tool(), kOld);
}

}  // namespace e2e
