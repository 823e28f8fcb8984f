// The silent check-and-notify run's cases, shared by the in-process run with a scripted answer
// (native) and the run of the real Update.exe whose notice is answered by its buttons (Wine).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/md5.h"
#include "settings/config_file.h"
#include "settings/record.h"
#include "tests/support/temp_dir.h"
#include "ui/resource_ids.h"

namespace notify_test {

inline constexpr const char* kInstalled = "1.0.0.1";
inline constexpr const char* kRegion = "A";
inline constexpr const char* kWebsite = "http://www.example.com/";

// Which of the notice's buttons answers it; None when no notice is expected.
enum class Answer {
  None,
  InstallNow = IDC_NOTICE_INSTALL_NOW,
  NextTime = IDC_NOTICE_NEXT_TIME,
  Close = IDC_NOTICE_CLOSE,
};

struct Scenario {
  const char* name;
  const char* notify;  // the "NOTIFIY" value, nullptr: key absent
  const char* version;
  const char* region;
  const char* oldVersion;  // the installed version in "Config.dat"
  Answer answer;
  // What is prepared.
  bool missingOnServer;  // the second file is not on the server: the download fails
  bool damagedOnServer;  // the server's copy of the last file differs from its listed MD5
  bool allStaged;        // every file already lies in the staging folder with its digest
  bool alreadyInstalled; // the installed files already match: nothing to install
  // What is expected.
  bool noticeBeforeDownload;
  bool installed;
  int record;  // -1: no record, else the day's "IsSucceed"
  bool filesFetched;
  bool closed;
  bool started;
};

// clang-format off
inline const Scenario kScenarios[] = {
  // name                       notify  version     region old   answer               miss   dmg    staged inst   before inst   rec fetch  closed started
  {"mode 0 same region",        "0",    "1.0.0.2",  "A",   kInstalled, Answer::None,        false, false, false, false, false, true,  1, true,  false, true},
  {"mode 0 other region",       "0",    "1.0.0.2",  "B",   kInstalled, Answer::None,        false, false, false, false, false, true,  1, true,  true,  true},
  {"mode 1 answered 6",         "1",    "1.0.0.2",  "A",   kInstalled, Answer::InstallNow,  false, false, false, false, false, true,  1, true,  true,  true},
  {"mode 1 answered 7",         "1",    "1.0.0.2",  "A",   kInstalled, Answer::NextTime,    false, false, false, false, false, true,  1, true,  false, true},
  {"mode 1 closed by X",        "1",    "1.0.0.2",  "A",   kInstalled, Answer::Close,       false, false, false, false, false, true,  1, true,  false, true},
  {"mode 1 none installed",     "1",    "1.0.0.2",  "A",   "",         Answer::InstallNow,  false, false, false, false, false, true,  1, true,  true,  true},
  {"mode 1 10 over 9",          "1",    "1.0.0.10", "A",   "1.0.0.9",  Answer::None,        false, false, false, false, false, true,  1, true,  false, true},
  {"mode 2 answered 7",         "2",    "1.0.0.2",  "A",   kInstalled, Answer::NextTime,    false, false, false, false, true,  false, -1, false, false, false},
  {"mode 2 answered 6",         "2",    "1.0.0.2",  "A",   kInstalled, Answer::InstallNow,  false, false, false, false, true,  true,  1, true,  true,  true},
  {"mode 5 acts as 2",          "5",    "1.0.0.2",  "A",   kInstalled, Answer::None,        false, false, false, false, false, true,  1, true,  true,  true},
  {"NOTIFIY absent",            nullptr,"1.0.0.2",  "A",   kInstalled, Answer::None,        false, false, false, false, false, true,  1, true,  false, true},
  {"download fails midway",     "0",    "1.0.0.2",  "B",   kInstalled, Answer::None,        true,  false, false, false, false, false, 0, true,  false, false},
  {"file damaged in transit",   "0",    "1.0.0.2",  "B",   kInstalled, Answer::None,        false, true,  false, false, false, false, 0, true,  false, false},
  {"everything staged",         "0",    "1.0.0.2",  "B",   kInstalled, Answer::None,        false, false, true,  false, false, true,  1, false, true,  true},
  {"nothing to install",        "2",    "1.0.0.2",  "A",   kInstalled, Answer::None,        false, false, false, true,  false, false, -1, false, false, false},
};
// clang-format on

// The release's files: a changed file and one in a folder the installation lacks.
struct ReleaseFile {
  const char* name;  // as listed, "\" between folders
  const char* oldContent;  // nullptr: not installed
  const char* newContent;
};
inline const ReleaseFile kFiles[] = {
    {"a.txt", "old a", "new a"},
    {"missing.txt", nullptr, "new m"},  // listed only when the scenario says it is missing
    {"sub\\b.txt", nullptr, "new b"},
};

// The path with "\" turned into the platform's separator, for building trees.
inline std::string Local(const std::string& folder, const std::string& name) {
  return platform::NativePath(folder + name);
}

inline std::string Digest(const std::string& path) {
  std::string d;
  CMD5().GetFileMD5(path, d);
  return d;
}

inline std::vector<const ReleaseFile*> Listed(const Scenario& s) {
  std::vector<const ReleaseFile*> out;
  for (const ReleaseFile& f : kFiles)
    if (std::string(f.name) != "missing.txt" || s.missingOnServer) out.push_back(&f);
  return out;
}

// The installed client in app (without the executable) and the release below www + "1\".
inline void Prepare(const Scenario& s, const std::string& app, const std::string& www, uint16_t port) {
  using testing_support::WriteFile;
  {
    CCryptConfigFile config(app + "Config.dat", "");
    config.WriteString("Update", "Version", s.oldVersion);
    config.WriteString("Update", "Region", kRegion);
    config.WriteString("Update", "ServerIP", "127.0.0.1");
    config.WriteInteger("Update", "ServerPort", port);
    config.WriteString("Server", "WebSiteURL", kWebsite);
    CCryptConfigFile user(app + "UserConfig.dat", "");
    user.WriteInteger("Server", "UseProxy", 0);
  }
  std::string ini = "[Version]\r\nVERSION=" + std::string(s.version) + "\r\nREGION=" + s.region + "\r\n";
  if (s.notify) ini += "NOTIFIY=" + std::string(s.notify) + "\r\n";
  std::string files = "[FILES]\r\n", sections;
  for (const ReleaseFile* f : Listed(s)) {
    const std::string release = www + "1\\" + f->name;
    WriteFile(Local(release, ""), f->newContent);
    const std::string md5 = Digest(Local(release, ""));
    if (s.damagedOnServer && f == Listed(s).back()) WriteFile(Local(release, ""), "garbled");
    if (std::string(f->name) == "missing.txt") platform::RemoveFile(Local(release, ""));
    if (f->oldContent) WriteFile(Local(app, f->name), f->oldContent);
    if (s.alreadyInstalled) WriteFile(Local(app, f->name), f->newContent);
    if (s.allStaged) WriteFile(Local(app + "UPDATE\\Program\\", f->name), f->newContent);
    files += std::string(f->name) + "\r\n";
    sections += "[" + std::string(f->name) + "]\r\nMD5=" + md5 + "\r\nSIZE=" +
                std::to_string(std::string(f->newContent).size()) + "\r\nMODIFYTIME=2024-03-05 10:00:00\r\n";
  }
  WriteFile(Local(www + "1\\", "UpdateConfig.ini"), ini + files + sections);
}

// True when every listed file is installed with the release's content.
inline bool FilesInstalled(const Scenario& s, const std::string& app) {
  for (const ReleaseFile* f : Listed(s))
    if (testing_support::ReadFile(Local(app, f->name)) != f->newContent) return false;
  return true;
}

// True when no installed file was touched (old content, or still absent).
inline bool FilesUntouched(const Scenario& s, const std::string& app) {
  for (const ReleaseFile* f : Listed(s)) {
    std::string now = testing_support::ReadFile(Local(app, f->name));
    if (now != (f->oldContent ? f->oldContent : "<missing>")) return false;
  }
  return true;
}

// The checks both runs share: files, "Config.dat", the record and the staging folder.
inline void CheckOutcome(const Scenario& s, const std::string& app) {
  if (s.installed) {
    EXPECT_TRUE(FilesInstalled(s, app));
  } else if (!s.alreadyInstalled) {
    EXPECT_TRUE(FilesUntouched(s, app));
  }
  std::string version;
  CCryptConfigFile(app + "Config.dat", "").ReadString("Update", "Version", "", version);
  EXPECT_EQ(version, s.installed ? s.version : s.oldVersion);

  CCryptConfigFile record(app + "UpdateRecord.dat", "");
  const std::string day = RecordDate();
  EXPECT_EQ(record.ReadInteger(day, "IsSucceed", -1), s.record);
  if (s.record >= 0) {
    std::string newVersion, oldVersion;
    record.ReadString(day, "NewVersion", "", newVersion);
    record.ReadString(day, "OldVersion", "", oldVersion);
    EXPECT_EQ(newVersion, s.version);
    EXPECT_EQ(oldVersion, s.oldVersion);
  }
  EXPECT_FALSE(platform::PathExists(Local(app, "UPDATE\\Program\\")));

  // Each provoked failure is in the run log with its reason.
  const std::string log = testing_support::ReadFile(app + "Update.log");
  if (s.missingOnServer)
    EXPECT_NE(log.find("error: download failed: missing.txt: HTTP 404 (1 attempt)"), std::string::npos) << log;
  if (s.damagedOnServer)  // longer than listed: refused at its headers
    EXPECT_NE(log.find("error: download failed: sub\\b.txt: Content-Length 7 over the listed size of 5 bytes"),
              std::string::npos)
        << log;
}

// The files asked of the server besides the description.
inline bool FetchedFiles(const std::vector<std::string>& requested) {
  for (const std::string& uri : requested)
    if (uri != "/1/UpdateConfig.ini") return true;
  return false;
}

}  // namespace notify_test
