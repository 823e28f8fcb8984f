// update-publish: the release tree it writes is what the updater reads back, Chinese names included.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "platform/strings.h"
#include "description/compare.h"
#include "description/description.h"
#include "description/signature.h"
#include "platform/fs.h"
#include "platform/md5.h"
#include "platform/sha256.h"
#include "platform/text.h"
#include "settings/config_file.h"
#include "transfer/fetch.h"
#include "service/update_intf.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/tool_runner.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Runs update-publish with args; its exit code, with what it wrote to stderr in err.
int RunPublish(const std::vector<std::string>& args, std::string& err) {
  testing_support::ToolResult r = testing_support::RunTool("update-publish", args);
  err = r.err;
  return r.exitCode;
}

std::string Md5Of(const std::string& path) {
  CMD5 md5;
  std::string d;
  md5.GetFileMD5(path, d);
  return d;
}

std::vector<std::string> Names(const InstallList& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.Name);
  return out;
}

// Every file below folder (names relative, "\" between folders), temporary files included.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> all;
  platform::FindFiles(folder, "*", true, all);
  for (auto& f : all) {
    f = f.substr(folder.size());
    for (char& c : f)
      if (c == '/') c = '\\';
  }
  std::sort(all.begin(), all.end());
  return all;
}

}  // namespace

TEST(Publish, ReleaseRoundTripWithChineseNames) {
  TempDir dir;
  std::string src = dir.path() + "src", out = dir.path() + "out";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"QIRAClient.exe", "MZ client"},
      {"skin\\Skin.dat", "[SKIN]"},
      {"组件\\说明.txt", "中文说明"},
      {"空.dat", ""},
  };
  for (const auto& [name, bytes] : files) WriteFile(src + testing_support::kPathSep + name, bytes);
  WriteFile(dir.path() + "notes.txt", "\xEF\xBB\xBF新版本：修复若干问题\r\nSecond line");
  std::string err;
  ASSERT_EQ(RunPublish({"--version", "2.0.1.15", "--region", "35", "--min-version", "2.0.0.0", "--notify", "2",
                        "--notes", dir.path() + "notes.txt", src, out},
                       err),
            0)
      << err;
  std::string release = out + testing_support::kPathSep + "1" + testing_support::kPathSep;
  // The files are served under their own names, byte for byte.
  for (const auto& [name, bytes] : files) EXPECT_EQ(ReadFile(release + name), bytes) << name;
  EXPECT_EQ(FilesBelow(release), (std::vector<std::string>{"QIRAClient.exe", "UpdateConfig.ini", "skin\\Skin.dat",
                                                           "空.dat", "组件\\说明.txt"}));

  // The description is code page 936 text, so the bytes of a Chinese name are GBK on disk.
  std::string raw = ReadFile(release + "UpdateConfig.ini"), gbkName;
  ASSERT_TRUE(platform::Utf8ToCp936("组件\\说明.txt", gbkName));
  EXPECT_NE(raw.find("\r\n" + gbkName + "\r\n"), std::string::npos);

  CConfigFile ini(release + "UpdateConfig.ini");
  std::string v;
  ini.ReadString("Version", "VERSION", "", v);
  EXPECT_EQ(v, "2.0.1.15");
  ini.ReadString("Version", "REGION", "", v);
  EXPECT_EQ(v, "35");
  ini.ReadString("Version", "MINIMUMVERSION", "", v);
  EXPECT_EQ(v, "2.0.0.0");
  EXPECT_EQ(ini.ReadInteger("Version", "UNCONDITIONALUPDATE", -1), 0);
  EXPECT_EQ(ini.ReadInteger("Version", "NOTIFIY", -1), 2);
  ini.ReadString("Version", "NEWTRAIT", "", v);
  std::string notes;
  ASSERT_TRUE(platform::DecodeBase64(v, notes));
  EXPECT_EQ(platform::Cp936ToUtf8(notes), "新版本：修复若干问题\r\nSecond line");

  // An empty installation gets every file, in the description's stable order, with its digest.
  TempDir installed;
  InstallList all = ParseDescription(installed.path(), release + "UpdateConfig.ini", "2.0.1.9", "35");
  EXPECT_EQ(Names(all), (std::vector<std::string>{"QIRAClient.exe", "skin\\Skin.dat", "空.dat", "组件\\说明.txt"}));
  for (const auto& e : all) {
    EXPECT_EQ(e.Md5, Md5Of(release + e.Name)) << e.Name;
    EXPECT_EQ(e.Size, std::to_string(ReadFile(release + e.Name).size())) << e.Name;
    EXPECT_EQ(e.ModifyTime.size(), 19u) << e.ModifyTime;
  }
  // Installed as fetched (the names name the files on disk): nothing is left to do.
  for (const auto& e : all) WriteFile(installed.path() + e.Name, ReadFile(release + e.Name));
  EXPECT_TRUE(ParseDescription(installed.path(), release + "UpdateConfig.ini", "2.0.1.9", "35").empty());
  // One installed file changed: only that one.
  WriteFile(installed.path() + "组件\\说明.txt", "旧");
  EXPECT_EQ(Names(ParseDescription(installed.path(), release + "UpdateConfig.ini", "2.0.1.9", "35")),
            (std::vector<std::string>{"组件\\说明.txt"}));
}

TEST(Publish, ComponentListAndUnconditionalRelease) {
  TempDir dir;
  std::string src = dir.path() + "src", out = dir.path() + "out";
  WriteFile(src + testing_support::kPathSep + "tool.exe", "exe");
  WriteFile(src + testing_support::kPathSep + "数据\\表.dat", "table");
  std::string err;
  ASSERT_EQ(RunPublish({"--component", "--type", "5", src, out}, err), 0) << err;
  std::string staging = out + testing_support::kPathSep + "5" + testing_support::kPathSep;
  CConfigFile list(staging + "config.ini");
  std::list<std::string> sections;
  list.ReadSections(sections);
  EXPECT_EQ(sections, (std::list<std::string>{"tool.exe", "数据\\表.dat"}));
  TempDir target;
  EXPECT_EQ(Names(SelectComponentFiles(staging, target.path(), 5)), (std::vector<std::string>{"数据\\表.dat"}));
  EXPECT_EQ(Names(SelectComponentFiles(staging, target.path(), 7)).size(), 2u);

  // An unconditional release applies to the same version; no notes give an empty NEWTRAIT.
  ASSERT_EQ(RunPublish({"--type", "7", "--version", "1.0.0.0", "--unconditional", src, out}, err), 0) << err;
  std::string desc = out + testing_support::kPathSep + "7" + testing_support::kPathSep + "UpdateConfig.ini";
  CConfigFile ini(desc);
  EXPECT_EQ(ini.ReadInteger("Version", "UNCONDITIONALUPDATE", 0), 1);
  std::string notes = "x";
  ini.ReadString("Version", "NEWTRAIT", "x", notes);
  EXPECT_EQ(notes, "");
  EXPECT_EQ(ParseDescription(target.path(), desc, "1.0.0.0", "").size(), 2u);
}

// Every refusal: a non-zero exit with one line saying why, and the earlier release untouched.
TEST(Publish, RefusesWithOneLineAndKeepsTheOldRelease) {
  TempDir dir;
  std::string good = dir.path() + "good", out = dir.path() + "out";
  WriteFile(good + testing_support::kPathSep + "a.txt", "a");
  std::string err;
  ASSERT_EQ(RunPublish({"--version", "1.0.0.0", good, out}, err), 0) << err;
  std::string desc = out + testing_support::kPathSep + "1" + testing_support::kPathSep + "UpdateConfig.ini";
  const std::string before = ReadFile(desc);

  WriteFile(dir.path() + "latin1.txt", "caf\xe9");
  WriteFile(dir.path() + "emoji.txt", "\xF0\x9F\x98\x80");
  const struct {
    const char* what;
    std::vector<std::string> files;  // source files; none: the good source
    std::vector<std::string> args;   // before SOURCE_DIR OUT_DIR
  } cases[] = {
      {"no version", {}, {}},
      {"short version", {}, {"--version", "2.0"}},
      {"version with text", {}, {"--version", "2.0.x.1"}},
      {"bad minimum", {}, {"--version", "2.0.0.1", "--min-version", "1"}},
      {"notify out of range", {}, {"--version", "2.0.0.1", "--notify", "3"}},
      {"type not a number", {}, {"--type", "x", "--version", "2.0.0.1"}},
      {"unknown option", {}, {"--version", "2.0.0.1", "--force"}},
      {"component without type", {}, {"--component"}},
      {"component of the client", {}, {"--component", "--type", "1"}},
      {"component with release options", {}, {"--component", "--type", "3", "--version", "1.0.0.0"}},
      {"missing notes", {}, {"--version", "2.0.0.1", "--notes", dir.path() + "none.txt"}},
      {"notes not UTF-8", {}, {"--version", "2.0.0.1", "--notes", dir.path() + "latin1.txt"}},
      {"notes outside code page 936", {}, {"--version", "2.0.0.1", "--notes", dir.path() + "emoji.txt"}},
      {"region with blanks", {}, {"--version", "2.0.0.1", "--region", " 35"}},
      {"name outside code page 936", {"\xF0\x9F\x98\x80.txt"}, {"--version", "2.0.0.1"}},
      {"name with =", {"a=b.txt"}, {"--version", "2.0.0.1"}},
      {"name opening with [", {"[x].txt"}, {"--version", "2.0.0.1"}},
      {"name opening with ;", {";x.txt"}, {"--version", "2.0.0.1"}},
      {"name with a leading blank", {" x.txt"}, {"--version", "2.0.0.1"}},
      {"name of the description", {"updateconfig.ini"}, {"--version", "2.0.0.1"}},
      {"name of a description section", {"sub\\x", "FILES"}, {"--version", "2.0.0.1"}},
      {"device name", {"sub\\nul.txt"}, {"--version", "2.0.0.1"}},
      {"empty source", {"-"}, {"--version", "2.0.0.1"}},
      {"expiry without signing", {}, {"--version", "2.0.0.1", "--expires-in", "3"}},
      {"expiry of no days", {}, {"--version", "2.0.0.1", "--sign", dir.path() + "none.key", "--expires-in", "0"}},
      {"a private key that is not there", {}, {"--version", "2.0.0.1", "--sign", dir.path() + "none.key"}},
#ifndef _WIN32
      // Names only a POSIX file system holds.
      {"names differing in case", {"a.txt", "A.TXT"}, {"--version", "2.0.0.1"}},
      {"name with a drive-like colon", {"a:b"}, {"--version", "2.0.0.1"}},
      {"name with a backslash", {"a\\\\b"}, {"--version", "2.0.0.1"}},
      {"name with a final dot", {"x."}, {"--version", "2.0.0.1"}},
      {"name not UTF-8", {"caf\xe9.txt"}, {"--version", "2.0.0.1"}},
#endif
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string src = good;
    if (!c.files.empty()) {
      src = dir.path() + "case" + std::to_string(n++);
      platform::CreateDirectories(src);
      for (const auto& f : c.files)
        if (f != "-") WriteFile(src + testing_support::kPathSep + f, "x");
    }
#ifndef _WIN32
    if (std::string(c.what) == "name with a backslash") {
      // A literal "\" in a POSIX name: write it without the separator mapping.
      FILE* f = std::fopen((src + "/a\\b").c_str(), "wb");
      if (f) std::fclose(f);
      platform::RemoveTree(src + "/a");
    }
#endif
    std::vector<std::string> args = c.args;
    args.push_back(src);
    args.push_back(out);
    int code = RunPublish(args, err);
    EXPECT_NE(code, 0) << c.what;
    EXPECT_NE(err.find("update-publish: "), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << c.what << ": " << err;
    EXPECT_EQ(ReadFile(desc), before) << c.what;
  }
  // Nothing temporary is left beside the release.
  EXPECT_EQ(FilesBelow(out + testing_support::kPathSep), (std::vector<std::string>{"1\\UpdateConfig.ini", "1\\a.txt"}));
}

TEST(Publish, RefusesToPublishIntoItsSource) {
  TempDir dir;
  WriteFile(dir.path() + "a.txt", "a");
  std::string err;
  EXPECT_EQ(RunPublish({"--version", "1.0.0.0", dir.path(), dir.path() + "out"}, err), 1);
  EXPECT_NE(err.find("inside the source"), std::string::npos) << err;
  EXPECT_FALSE(platform::PathExists(dir.path() + "out"));
}

// From the publisher through a real server to the installed file: Chinese names and all.
TEST(Publish, ServedReleaseInstallsByName) {
  TempDir dir;
  std::string src = dir.path() + "src", out = dir.path() + "out";
  WriteFile(src + testing_support::kPathSep + "组件\\说明 1.txt", "说明");
  WriteFile(src + testing_support::kPathSep + "皮肤.dat", std::string(100000, '\x7f'));
  WriteFile(src + testing_support::kPathSep + "a.dll", "a");
  std::string err;
  ASSERT_EQ(RunPublish({"--version", "2.0.0.0", "--region", "35", src, out}, err), 0) << err;
  testing_support::NginxServer srv(out);
  ASSERT_TRUE(srv.ok());
  CQIRAUpdateIntf intf({{srv.host(), srv.port()}}, false);

  TempDir app;
  WriteFile(app.path() + "a.dll", "a");  // already current
  std::string staging = app.path() + "UPDATE\\";
  ASSERT_TRUE(FetchFiles(intf, 1, {"UpdateConfig.ini"}, staging, 1));
  InstallList list = ParseDescription(app.path(), staging + "UpdateConfig.ini", "1.0.0.0", "35");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"皮肤.dat", "组件\\说明 1.txt"}));
  DownloadList names = SelectMissingFiles(list, staging);
  ASSERT_EQ(names.size(), 2u);
  ASSERT_TRUE(FetchFiles(intf, 1, names, staging, 2));
  EXPECT_TRUE(SelectMissingFiles(list, staging).empty());  // staged with the listed digests
  for (const auto& e : list) WriteFile(app.path() + e.Name, ReadFile(staging + e.Name));
  EXPECT_EQ(ReadFile(app.path() + "组件\\说明 1.txt"), "说明");
  EXPECT_TRUE(ParseDescription(app.path(), staging + "UpdateConfig.ini", "1.0.0.0", "35").empty());
}

// Every file section of a description and of a component list carries the SHA-256 of the file
// as served; readers that look keys up by name (ParseDescription above) are not disturbed.
TEST(Publish, EveryFileSectionListsItsSha256) {
  TempDir dir;
  std::string src = dir.path() + "src", out = dir.path() + "out";
  WriteFile(src + testing_support::kPathSep + "a.dll", "abc");
  WriteFile(src + testing_support::kPathSep + "组件\\说明.txt", "中文说明");
  WriteFile(src + testing_support::kPathSep + "empty.dat", "");
  std::string err;
  ASSERT_EQ(RunPublish({"--version", "1.0.0.1", src, out}, err), 0) << err;
  ASSERT_EQ(RunPublish({"--component", "--type", "3", src, out}, err), 0) << err;
  for (const char* list : {"1\\UpdateConfig.ini", "3\\config.ini"}) {
    std::string path = out + testing_support::kPathSep + list;
    std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
    CConfigFile ini(path);
    for (const char* name : {"a.dll", "组件\\说明.txt", "empty.dat"}) {
      std::string listed;
      ini.ReadString(name, "SHA256", "", listed);
      auto onDisk = platform::Sha256OfFile(folder + name);
      ASSERT_TRUE(onDisk.ok()) << onDisk.error().reason;
      EXPECT_EQ(listed, onDisk.value()) << list << " " << name;
    }
  }
}

// The check of a published tree in this build's update-publish (CNG in the Windows build),
// against the release signed on Linux in tests/description/fixtures.
TEST(Publish, VerifyChecksATreeSignedElsewhere) {
  TempDir dir;
  const std::string fixtures = testing_support::HostPath(UPD_SOURCE_DIR "/tests/description/fixtures/");
  std::string tree = dir.path() + "tree", release = tree + testing_support::kPathSep + "1" + testing_support::kPathSep;
  WriteFile(release + "UpdateConfig.ini", ReadFile(fixtures + "UpdateConfig.ini"));
  WriteFile(release + "UpdateConfig.ini.sig", ReadFile(fixtures + "UpdateConfig.ini.a.sig"));
  WriteFile(release + "QIRAClient.exe", "MZ client");
  WriteFile(release + "组件\\说明.txt", "中文说明");
  auto sig = description::ParseSignatureFile(ReadFile(release + "UpdateConfig.ini.sig"));
  ASSERT_TRUE(sig.ok());
  std::string at = description::FormatUtcTime(sig.value().fields.signedAt + 60);
  std::vector<std::string> args = {"verify", tree, "--keys", fixtures + "key-a.pem", "--at", at};
  testing_support::ToolResult good = testing_support::RunTool("update-publish", args);
  EXPECT_EQ(good.exitCode, 0) << good.out << good.err;
  EXPECT_NE(good.out.find("1 signed file lists and 2 files"), std::string::npos) << good.out;

  WriteFile(release + "组件\\说明.txt", "中文说明!");
  args[3] = fixtures + "key-b.pem";
  testing_support::ToolResult bad = testing_support::RunTool("update-publish", args);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.out.find("1/UpdateConfig.ini: unknown key " + sig.value().fields.keyId), 0u) << bad.out;
  EXPECT_NE(bad.out.find("1/组件/说明.txt: SIZE 12 listed, 13 bytes on disk"), std::string::npos) << bad.out;
}
