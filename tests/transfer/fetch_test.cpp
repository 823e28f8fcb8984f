// The synchronous fetch loop against a real nginx on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/fs.h"
#include "service/update_intf.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"
#include "transfer/fetch.h"

using testing_support::NginxServer;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

size_t CountRequests(NginxServer& srv, const std::string& uri) {
  auto paths = srv.RequestedPaths();
  return static_cast<size_t>(std::count(paths.begin(), paths.end(), uri));
}

// Every test runs with one lane (a plain loop) and with four (transfer/lanes.h).
class FetchFilesTest : public testing::TestWithParam<int> {};

}  // namespace

TEST_P(FetchFilesTest, FetchesInOrderIntoNewFolders) {
  TempDir release, staging;
  WriteFile(release.path() + "1" + testing_support::kPathSep + "UpdateConfig.ini", "[Version]");
  WriteFile(release.path() + "1" + testing_support::kPathSep + "skin" + testing_support::kPathSep + "Skin.dat", "skin");
  WriteFile(release.path() + "1" + testing_support::kPathSep + "组件" + testing_support::kPathSep + "说明.txt", "中文");
  NginxServer srv(release.path());
  ASSERT_TRUE(srv.ok());
  CQIRAUpdateIntf intf({{srv.host(), srv.port()}}, false);
  // An older copy in the staging folder is replaced.
  WriteFile(staging.path() + "UpdateConfig.ini", "older and longer text");
  std::string folder = staging.path() + "UPDATE\\";
  WriteFile(folder + "UpdateConfig.ini", "older and longer text");
  ASSERT_TRUE(FetchFiles(intf, 1, {"UpdateConfig.ini", "skin\\Skin.dat", "组件\\说明.txt"}, folder, 1, {}, {}, GetParam()));
  EXPECT_EQ(ReadFile(folder + "UpdateConfig.ini"), "[Version]");
  EXPECT_EQ(ReadFile(folder + "skin\\Skin.dat"), "skin");
  EXPECT_EQ(ReadFile(folder + "组件\\说明.txt"), "中文");
  auto paths = srv.RequestedPaths();
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0], "/1/UpdateConfig.ini");
  EXPECT_EQ(paths[1], "/1/skin/Skin.dat");
  // An empty list fetches nothing and succeeds.
  EXPECT_TRUE(FetchFiles(intf, 1, {}, folder, 2, {}, {}, GetParam()));
  EXPECT_EQ(srv.RequestedPaths().size(), 3u);
}

// Attempts per file: a missing file is asked for once or twice, and the loop stops there.
TEST_P(FetchFilesTest, GivesUpAfterItsAttempts) {
  TempDir release, staging;
  WriteFile(release.path() + "7" + testing_support::kPathSep + "a.dll", "a");
  WriteFile(release.path() + "7" + testing_support::kPathSep + "c.dll", "c");
  NginxServer srv(release.path());
  ASSERT_TRUE(srv.ok());
  CQIRAUpdateIntf intf({{srv.host(), srv.port()}}, false);
  for (int attempts : {1, 2}) {
    std::string folder = staging.path() + std::to_string(attempts) + testing_support::kPathSep;
    size_t before = CountRequests(srv, "/7/b.dll");
    EXPECT_FALSE(FetchFiles(intf, 7, {"a.dll", "b.dll", "c.dll"}, folder, attempts, {}, {}, GetParam()));
    EXPECT_EQ(CountRequests(srv, "/7/b.dll") - before, static_cast<size_t>(attempts));
    EXPECT_EQ(ReadFile(folder + "a.dll"), "a");  // fetched before the failure, kept
    EXPECT_FALSE(platform::PathExists(folder + "c.dll"));
  }
  EXPECT_EQ(CountRequests(srv, "/7/c.dll"), 0u);
}

// A file whose first request fails and second succeeds counts as fetched with two attempts.
TEST_P(FetchFilesTest, SecondAttemptRescuesAFile) {
  TempDir staging;
  for (int attempts : {1, 2}) {
    testing_support::FaultServer srv(testing_support::FaultServer::Kind::ResetOnce, "whole");
    ASSERT_TRUE(srv.ok());
    CQIRAUpdateIntf intf({{"127.0.0.1", srv.port()}}, false);
    std::string folder = staging.path() + std::to_string(attempts) + testing_support::kPathSep;
    EXPECT_EQ(FetchFiles(intf, 1, {"a.dll"}, folder, attempts, {}, {}, GetParam()).ok(), attempts == 2);
    EXPECT_EQ(ReadFile(folder + "a.dll"), attempts == 2 ? "whole" : "<missing>");
    EXPECT_EQ(srv.Requests().size(), static_cast<size_t>(attempts));
  }
}

// A name from the server that would leave the folder is refused before any request.
TEST_P(FetchFilesTest, RefusesNamesOutsideTheFolder) {
  TempDir release, staging;
  WriteFile(release.path() + "1" + testing_support::kPathSep + "x.dll", "x");
  NginxServer srv(release.path());
  ASSERT_TRUE(srv.ok());
  CQIRAUpdateIntf intf({{srv.host(), srv.port()}}, false);
  std::string folder = staging.path() + "in" + testing_support::kPathSep;
  for (std::string name : {"..\\x.dll", "../x.dll", "\\x.dll", "C:\\x.dll", ""}) {
    EXPECT_FALSE(FetchFiles(intf, 1, {name}, folder, 2, {}, {}, GetParam())) << name;
  }
  EXPECT_TRUE(srv.RequestedPaths().empty());
  EXPECT_FALSE(platform::PathExists(staging.path() + "x.dll"));
}

// No server at all: every file fails.
TEST_P(FetchFilesTest, NoServerFails) {
  TempDir staging;
  CQIRAUpdateIntf intf;
  EXPECT_FALSE(FetchFiles(intf, 1, {"UpdateConfig.ini"}, staging.path(), 2, {}, {}, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Lanes, FetchFilesTest, testing::Values(1, 4));
