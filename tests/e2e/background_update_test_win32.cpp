// Installed files held open by another process (this test program) while Update.exe runs, and
// the registry that the background update leaves alone.
#include "platform/windows_header.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/wide.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/install_key.h"

using testing_support::NginxServer;
using testing_support::ReadFile;

namespace e2e {
namespace {

const Tree kOld = {{"run.exe", "old run"}, {"a.dll", "old a"}};
const Tree kNew = {{"run.exe", "new run, longer"}, {"a.dll", "new a"}};

platform::FileHandle Hold(const std::string& path, DWORD share) {
  return platform::FileHandle(CreateFileW(platform::Widen(path).c_str(), GENERIC_READ, share, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

class FilesInUse : public AppFolderTest {};

TEST_F(FilesInUse, AFileThatMayBeRenamedIsSetAsideAndGoneAfterTheNextRun) {
  Publish(2, kNew);
  NginxServer server(pub());
  ASSERT_TRUE(server.ok());
  PointAt(server);
  InstallTree(kOld);
  // As a running program holds its executable: others may read it and rename it.
  platform::FileHandle holder = Hold(tool() + "run.exe", FILE_SHARE_READ | FILE_SHARE_DELETE);
  ASSERT_TRUE(holder);

  ASSERT_EQ(RunUpdate(2, "Tool"), 0);
  ExpectTree(tool(), kNew);
  EXPECT_EQ(ReadFile(tool() + "run.exe.bak"), "old run");
  EXPECT_TRUE(Logged("installed run.exe (the file in use was set aside as run.exe.bak)"));

  holder.reset();
  ASSERT_EQ(RunUpdate(2, "Tool"), 0);
  EXPECT_FALSE(platform::PathExists(tool() + "run.exe.bak"));
  EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
}

TEST_F(FilesInUse, AFileThatCannotEvenBeRenamedKeepsItsOldContentUntilTheNextRun) {
  Publish(2, kNew);
  NginxServer server(pub());
  ASSERT_TRUE(server.ok());
  PointAt(server);
  InstallTree(kOld);
  platform::FileHandle holder = Hold(tool() + "run.exe", FILE_SHARE_READ);
  ASSERT_TRUE(holder);

  ASSERT_EQ(RunUpdate(2, "Tool"), 0);
  EXPECT_EQ(ReadFile(tool() + "run.exe"), "old run");
  EXPECT_EQ(ReadFile(tool() + "a.dll"), "new a");
  EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
  EXPECT_TRUE(Logged("error: not installed run.exe: cannot replace the installed file nor set it aside: "));
  EXPECT_TRUE(Logged("end: failed: 1 of "));

  holder.reset();
  ASSERT_EQ(RunUpdate(2, "Tool"), 0);
  ExpectTree(tool(), kNew);
}

}  // namespace e2e

namespace e2e {

class Registry : public AppFolderTest {};

TEST_F(Registry, TheBackgroundUpdateWritesNoValuesEvenWhenTheKeyExists) {
  // The key exists, as an installer leaves it: the run must still not write into it.
  ASSERT_TRUE(testing_support::CreateInstallKey());

  Publish(2, kNew);
  NginxServer server(pub());
  ASSERT_TRUE(server.ok());
  PointAt(server);
  InstallTree(kOld);
  ASSERT_EQ(RunUpdate(2, "Tool"), 0);
  ExpectTree(tool(), kNew);

  for (const wchar_t* name : {L"InstallPath", L"Version"})
    EXPECT_EQ(testing_support::InstallKeyValue(name), "<none>") << platform::Narrow(name);
  testing_support::DeleteInstallKey();
}

}  // namespace e2e

namespace e2e {

TEST_F(FilesInUse, TheRunningUpdaterReplacesItsOwnExecutable) {
  // Without "-d:" the component is the application folder, and this release carries a newer
  // Update.exe: the running one cannot be overwritten, only renamed.
  std::string current = ReadFile(UpdateProgram());
  std::string newer = current + "overlay of a newer build";
  Publish(2, {{"Update.exe", newer}});
  NginxServer server(pub());
  ASSERT_TRUE(server.ok());
  PointAt(server);

  ASSERT_EQ(RunUpdate(2, ""), 0);
  EXPECT_EQ(ReadFile(UpdateProgram()), newer);
  EXPECT_EQ(ReadFile(UpdateProgram() + ".bak"), current);

  // The new executable runs and clears the old one away.
  ASSERT_EQ(RunUpdate(2, ""), 0);
  EXPECT_FALSE(platform::PathExists(UpdateProgram() + ".bak"));
  EXPECT_EQ(ReadFile(UpdateProgram()), newer);
}

}  // namespace e2e
