// A full disk: the application folder on a small tmpfs of its own (needs root; skipped when
// mounting is not allowed).
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdint>
#include <string>

#include "platform/fs.h"
#include "tests/e2e/e2e_support.h"

using testing_support::NginxServer;
using testing_support::ReadFile;

namespace e2e {
namespace {

// A tmpfs of the given size over folder, unmounted when the object goes.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const std::string& size) : folder_(folder) {
    platform::CreateDirectories(folder);
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool Resize(const std::string& size) {
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

}  // namespace

class FullDisk : public AppFolderTest {};

TEST_F(FullDisk, NeitherTheDownloadNorTheInstallationLeavesAPartialFile) {
  const Tree before = {{"a.dll", "old a"}, {"big.bin", std::string(1 << 20, 'o')}};
  const Tree after = {{"a.dll", "new a"}, {"big.bin", std::string(1 << 20, 'n')}};
  Publish(2, after);
  NginxServer server(pub());
  ASSERT_TRUE(server.ok());

  SmallDisk disk(tool(), "1200k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): full-disk case not run";
  PointAt(server);
  InstallTree(before);
  // The component's folder is the small disk; the staging folder is elsewhere, so the download
  // fits and the copy into the component's folder runs out of room half-way.
  ASSERT_EQ(RunUpdate(2, "Tool"), 0);
  ExpectOldOrNew(before, after);
  EXPECT_EQ(ReadFile(tool() + "big.bin"), before.at("big.bin"));
  EXPECT_EQ(StrayFiles(), std::vector<std::string>{});
  EXPECT_TRUE(Logged("error: not installed big.bin: cannot copy beside its place: No space left on device"));

  ASSERT_TRUE(disk.Resize("4m"));
  ASSERT_EQ(RunUpdate(2, "Tool"), 0);
  ExpectTree(tool(), after);
}

TEST_F(FullDisk, ADownloadThatRunsOutOfRoomInstallsNothing) {
  const Tree before = {{"a.dll", "old a"}, {"big.bin", "old big"}};
  const Tree after = {{"a.dll", "new a"}, {"big.bin", std::string(2 << 20, 'n')}};
  Publish(2, after);
  NginxServer server(pub());
  ASSERT_TRUE(server.ok());

  // The whole application folder on the small disk: the staged copy of big.bin does not fit.
  int64_t program = platform::FileSize(BuiltProgram("Update"));
  ASSERT_GT(program, 0);
  SmallDisk disk(app(), std::to_string(program + (1 << 20)));
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): full-disk case not run";
  ASSERT_TRUE(platform::CopyFileOver(BuiltProgram("Update"), UpdateProgram()));
  PointAt(server);
  InstallTree(before);

  ASSERT_EQ(RunUpdate(2, "Tool"), 0);
  ExpectTree(tool(), before);
  EXPECT_FALSE(platform::PathExists(app() + "UPDATE/Tool"));
  EXPECT_TRUE(Logged("error: download failed: big.bin: cannot write "));

  ASSERT_TRUE(disk.Resize(std::to_string(program + (8 << 20))));
  ASSERT_EQ(RunUpdate(2, "Tool"), 0);
  ExpectTree(tool(), after);
}

}  // namespace e2e
