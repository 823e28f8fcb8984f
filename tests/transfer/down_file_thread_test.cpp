// The download worker with real transfers from nginx, reporting to a real receiver (a window
// under Windows), as the update dialog runs it: created with new, auto-free, started.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "platform/fs.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"
#include "tests/transfer/report_recorder.h"
#include "transfer/down_file_thread.h"

using testing_support::NginxServer;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using transfer_test::Report;
using transfer_test::ReportRecorder;
using transfer_test::Signal;

namespace {

constexpr auto kLimit = std::chrono::seconds(30);

// Tells the test when the worker has been released, and how often.
class TestWorker : public CDownFileThread {
 public:
  TestWorker(std::vector<S_UpdateSerivceAddr> servers, ReportRecorder& recorder, Signal& released,
             std::atomic<int>& releases)
      : CDownFileThread(std::move(servers), false, recorder.window(), platform::kReportMessage),
        released_(released),
        releases_(releases) {}
  ~TestWorker() override {
    ++releases_;
    released_.Set();
  }
  using CThreadBase::Terminate;

 private:
  Signal& released_;
  std::atomic<int>& releases_;
};

struct WorkerRun {
  ReportRecorder recorder;
  Signal released;
  std::atomic<int> releases{0};
  TestWorker* worker = nullptr;
  int lanes = 1;

  // Creates, configures and starts a worker the way the update dialog does.
  void Start(std::vector<S_UpdateSerivceAddr> servers, const std::string& staging, const DownloadList& names,
             unsigned type) {
    worker = new TestWorker(std::move(servers), recorder, released, releases);
    worker->SetStagingFolder(staging);
    worker->SetFileList(names);
    worker->SetUpdateType(type);
    worker->SetLanes(lanes);
    worker->SetAutoFree(true);
    ASSERT_TRUE(worker->Start());
  }
  // Waits for the release; false when the worker is still running after the limit.
  bool Finish() { return released.Wait(kLimit) && releases == 1; }

  std::vector<Report> Completions() {
    std::vector<Report> out;
    for (const auto& r : recorder.reports())
      if (r.IsCompletion()) out.push_back(r);
    return out;
  }
  size_t Failures() {
    auto all = recorder.reports();
    return static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const Report& r) { return r.IsFailure(); }));
  }
};

size_t CountRequests(NginxServer& srv, const std::string& uri) {
  auto paths = srv.RequestedPaths();
  return static_cast<size_t>(std::count(paths.begin(), paths.end(), uri));
}

// Every test runs with one lane and with four (transfer/lanes.h).
class DownFileThreadTest : public testing::TestWithParam<int> {};

}  // namespace

TEST_P(DownFileThreadTest, FetchesEveryFileWithOneCompletionEach) {
  TempDir release, staging;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"QIRAClient.exe", std::string(300000, 'x')}, {"skin\\Skin.dat", "skin"}, {"组件\\说明.txt", "中文说明"}};
  for (const auto& [name, bytes] : files) WriteFile(release.path() + "3" + testing_support::kPathSep + name, bytes);
  NginxServer srv(release.path());
  ASSERT_TRUE(srv.ok());
  // Given without its final separator, as the dialog may hold it.
  std::string folder = staging.path() + "UPDATE";
  WorkerRun run;
  run.lanes = GetParam();
  run.Start({{srv.host(), srv.port()}}, folder, {files[0].first, files[1].first, files[2].first}, 3);
  ASSERT_TRUE(run.Finish());
  auto done = run.Completions();
  ASSERT_EQ(done.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(done[i].wParam, files[i].second.size()) << files[i].first;
    EXPECT_EQ(ReadFile(folder + "\\" + files[i].first), files[i].second) << files[i].first;
  }
  EXPECT_EQ(run.Failures(), 0u);
}

// Two failed calls for one file: one failure report, and nothing after it.
TEST_P(DownFileThreadTest, FailureReportAfterTwoFailedCalls) {
  TempDir release, staging;
  WriteFile(release.path() + "1" + testing_support::kPathSep + "a.dll", "aaaa");
  WriteFile(release.path() + "1" + testing_support::kPathSep + "c.dll", "cc");
  NginxServer srv(release.path());
  ASSERT_TRUE(srv.ok());
  WorkerRun run;
  run.lanes = GetParam();
  // Like the dialog: the handler of the failure report asks the worker to stop.
  run.recorder.OnReport([&](const Report& r) {
    if (r.IsFailure()) run.worker->Terminate();
  });
  run.Start({{srv.host(), srv.port()}}, staging.path(), {"a.dll", "missing.dll", "c.dll"}, 1);
  ASSERT_TRUE(run.Finish());
  EXPECT_EQ(run.Completions().size(), 1u);
  EXPECT_EQ(run.Failures(), 1u);
  auto all = run.recorder.reports();
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(all.back().IsFailure());
  EXPECT_EQ(CountRequests(srv, "/1/missing.dll"), 2u);
  EXPECT_EQ(CountRequests(srv, "/1/c.dll"), 0u);
  EXPECT_EQ(ReadFile(staging.path() + "a.dll"), "aaaa");  // kept
}

// A stop requested while a file is being fetched: that file completes, no other starts.
TEST_P(DownFileThreadTest, StopWhileAFileIsFetched) {
  TempDir release, staging;
  const std::string big(1 << 20, 'a');
  WriteFile(release.path() + "1" + testing_support::kPathSep + "a.dll", big);
  for (const char* n : {"b.dll", "c.dll"}) WriteFile(release.path() + "1" + testing_support::kPathSep + n, n);
  NginxServer srv(release.path());
  ASSERT_TRUE(srv.ok());
  WorkerRun run;
  run.lanes = GetParam();
  std::atomic<bool> asked{false};
  run.recorder.OnReport([&](const Report&) {
    // The first report of a.dll is a partial one, sent as its transfer begins.
    if (!asked.exchange(true)) run.worker->Terminate();
  });
  run.Start({{srv.host(), srv.port()}}, staging.path(), {"a.dll", "b.dll", "c.dll"}, 1);
  ASSERT_TRUE(run.Finish());
  auto all = run.recorder.reports();
  ASSERT_FALSE(all.empty());
  EXPECT_FALSE(all.front().IsCompletion());  // the stop came while a.dll was under way
  auto done = run.Completions();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].wParam, big.size());
  EXPECT_EQ(run.Failures(), 0u);
  EXPECT_EQ(ReadFile(staging.path() + "a.dll"), big);
  EXPECT_EQ(CountRequests(srv, "/1/b.dll"), 0u);
  EXPECT_FALSE(platform::PathExists(staging.path() + "b.dll"));
}

TEST_P(DownFileThreadTest, EmptyListsEndWithoutReport) {
  TempDir release, staging;
  WriteFile(release.path() + "1" + testing_support::kPathSep + "a.dll", "a");
  NginxServer srv(release.path());
  ASSERT_TRUE(srv.ok());
  {
    WorkerRun run;  // no server: nothing fetched
    run.lanes = GetParam();
    run.Start({}, staging.path(), {"a.dll"}, 1);
    ASSERT_TRUE(run.Finish());
    EXPECT_TRUE(run.recorder.reports().empty());
  }
  {
    WorkerRun run;  // no file
    run.lanes = GetParam();
    run.Start({{srv.host(), srv.port()}}, staging.path(), {}, 1);
    ASSERT_TRUE(run.Finish());
    EXPECT_TRUE(run.recorder.reports().empty());
  }
  EXPECT_TRUE(srv.RequestedPaths().empty());
  EXPECT_FALSE(platform::PathExists(staging.path() + "a.dll"));
}

// A name that would leave the staging folder is not fetched: it ends the run like a failed file.
TEST_P(DownFileThreadTest, NameOutsideTheStagingFolderFails) {
  TempDir release, staging;
  WriteFile(release.path() + "1" + testing_support::kPathSep + "a.dll", "a");
  NginxServer srv(release.path());
  ASSERT_TRUE(srv.ok());
  WorkerRun run;
  run.lanes = GetParam();
  run.Start({{srv.host(), srv.port()}}, staging.path() + "in", {"..\\a.dll", "a.dll"}, 1);
  ASSERT_TRUE(run.Finish());
  EXPECT_EQ(run.Failures(), 1u);
  EXPECT_TRUE(srv.RequestedPaths().empty());
  EXPECT_FALSE(platform::PathExists(staging.path() + "a.dll"));
}

INSTANTIATE_TEST_SUITE_P(Lanes, DownFileThreadTest, testing::Values(1, 4));

// Four lanes over a longer list: every file arrives once, a missing file in the middle ends the
// run with its reason, a stop starts no further file. The files after the missing one are slow
// (rate-limited), so none of them can end before the missing file's two calls have failed.
TEST(DownFileThreadLanes, FourLanes) {
  constexpr int kFiles = 40, kLanes = 4;
  struct Case {
    const char* what;
    int missing;    // index of the file the server lacks, or -1
    int stopAfter;  // completions after which the worker is asked to stop, or 0
  };
  const Case cases[] = {
      {"every file", -1, 0},
      {"missing file in the middle", 10, 0},
      {"stop request", -1, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir release, staging;
    DownloadList names;
    for (int i = 0; i < kFiles; ++i) {
      names.push_back("d" + std::to_string(i % 3) + "\\f" + std::to_string(i) + ".bin");
      const bool slow = c.missing >= 0 && i > c.missing;
      std::string bytes(slow ? 96 * 1024 : 1000 + i, static_cast<char>('a' + i % 26));
      if (i != c.missing)
        WriteFile(release.path() + "1" + testing_support::kPathSep + "d" + std::to_string(i % 3) +
                      testing_support::kPathSep + "f" + std::to_string(i) + ".bin",
                  bytes);
    }
    testing_support::NginxServer::Options options;
    if (c.missing >= 0) options.limitRate = "64k";  // nginx sends the first second's worth at once
    NginxServer srv(release.path(), options);
    ASSERT_TRUE(srv.ok());
    WorkerRun run;
    run.lanes = kLanes;
    std::string reason;
    std::atomic<int> completions{0};
    int completedAtStop = -1;
    run.recorder.OnReport([&](const Report& r) {
      if (r.IsFailure()) {
        reason = run.worker->Failure().reason;
        run.worker->Terminate();
      } else if (r.IsCompletion() && ++completions == c.stopAfter) {
        completedAtStop = completions;
        run.worker->Terminate();
      }
    });
    run.Start({{srv.host(), srv.port()}}, staging.path(), names, 1);
    ASSERT_TRUE(run.Finish());

    auto paths = srv.RequestedPaths();
    size_t requested = 0, slowRequested = 0;
    for (int i = 0; i < kFiles; ++i) {
      const std::string uri = "/1/d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin";
      const size_t n = CountRequests(srv, uri);
      if (i == c.missing) {
        EXPECT_EQ(n, 2u);  // both calls
        continue;
      }
      EXPECT_LE(n, 1u) << uri;
      requested += n;
      if (c.missing >= 0 && i > c.missing) slowRequested += n;
      // A file asked for arrived whole, one asked for not at all was not staged.
      const std::string local = staging.path() + "d" + std::to_string(i % 3) + testing_support::kPathSep + "f" +
                                std::to_string(i) + ".bin";
      EXPECT_EQ(platform::PathExists(local), n == 1) << uri;
    }
    EXPECT_EQ(run.Completions().size(), requested);  // one completion report per file that started
    if (c.missing >= 0) {
      EXPECT_EQ(run.Failures(), 1u);
      EXPECT_TRUE(run.recorder.reports().back().IsFailure());  // nothing follows it
      EXPECT_NE(reason.find("f" + std::to_string(c.missing) + ".bin"), std::string::npos) << reason;
      EXPECT_NE(reason.find("404"), std::string::npos) << reason;
      EXPECT_LE(slowRequested, static_cast<size_t>(kLanes - 1));  // only those already under way
    } else if (c.stopAfter > 0) {
      EXPECT_EQ(run.Failures(), 0u);
      EXPECT_EQ(completedAtStop, c.stopAfter);
      // Files already under way may finish, no other one starts.
      EXPECT_LE(requested, static_cast<size_t>(c.stopAfter + kLanes - 1));
    } else {
      EXPECT_EQ(run.Failures(), 0u);
      EXPECT_EQ(requested, static_cast<size_t>(kFiles));
    }
  }
}
