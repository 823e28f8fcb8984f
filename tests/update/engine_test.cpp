// The pipeline in this process against nginx and a temporary application folder, in both
// builds: honest outcomes when a file cannot go in, and what the run log says.
#include <gtest/gtest.h>

#include <string>
#include <functional>
#include <vector>

#include "platform/fs.h"
#include "platform/md5.h"
#include "settings/config_file.h"
#include "settings/record.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"
#include "update/engine.h"
#include "update/run_log.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// Recorded() looks up the run record under this date, so it has to be the date the engine derives
// from kStartedAt.
constexpr const char* kToday = "2026-12-16";
constexpr int64_t kStartedAt = 1797400800;  // 2026-12-16, 12:00 local time or near it

std::string Md5Of(const std::string& path) {
  std::string d;
  CMD5().GetFileMD5(path, d);
  return d;
}

// A release of type 1 ("UpdateConfig.ini", version 2.0.0.0) and of type 2 ("config.ini"), both
// with the files a.dll and b.dll, served from www.
void Publish(const std::string& www) {
  std::string sections;
  for (const char* name : {"a.dll", "b.dll"}) {
    // Both type folders get identical files, so the MD5 and size taken from type 1's copies also
    // describe type 2's.
    for (const char* type : {"1", "2"}) WriteFile(www + type + testing_support::kPathSep + name, std::string("new ") + name);
    const std::string path = www + "1" + testing_support::kPathSep + name;
    sections += std::string("[") + name + "]\r\nMD5=" + Md5Of(path) + "\r\nSIZE=" +
                std::to_string(platform::FileSize(path)) + "\r\nMODIFYTIME=2026-12-16 00:00:00\r\n";
  }
  // Type 1's description carries a Version section with the version and a REGION matching Found(),
  // plus a FILES list. Type 2's list holds only the per-file sections.
  WriteFile(www + "1" + testing_support::kPathSep + "UpdateConfig.ini",
            "[Version]\r\nVERSION=2.0.0.0\r\nREGION=A\r\n[FILES]\r\na.dll\r\nb.dll\r\n" + sections);
  WriteFile(www + "2" + testing_support::kPathSep + "config.ini", sections);
}

struct RunFixture {
  TempDir app, www;
  testing_support::NginxServer nginx{www.path()};
  std::shared_ptr<update::RunLog> log;

  // Each call opens a new RunLog in the application folder and keeps it in log. A restart delay of
  // 0 keeps the run from waiting, and the fixed start time keeps dated output predictable.
  update::RunEnvironment Environment(int32_t type, const std::string& folder) {
    log = std::make_shared<update::RunLog>(app.path());
    update::RunEnvironment env;
    env.appFolder = app.path();
    env.updateType = type;
    env.folderName = folder;
    env.maxRestartDelayMs = 0;
    env.startedAt = kStartedAt;
    env.log = log;
    return env;
  }
  DiscoveryResult Found() const {
    DiscoveryResult found;
    found.Servers = {{nginx.host(), nginx.port()}};
    found.From = DiscoveryResult::Source::Settings;
    found.DispatchFailure = "no dispatch address set";
    found.ProxyEnabled = false;
    found.InstalledVersion = "1.0.0.0";
    found.InstalledRegion = "A";
    return found;
  }
  std::string Log() const { return ReadFile(app.path() + update::kLogFile); }
  // Gives -1 when UpdateRecord.dat has no IsSucceed entry for kToday, that is when the run
  // recorded nothing.
  int Recorded() const {
    return CCryptConfigFile(app.path() + "UpdateRecord.dat", "").ReadInteger(kToday, "IsSucceed", -1);
  }
  std::string Version() const {
    std::string v;
    CCryptConfigFile(app.path() + "Config.dat", "").ReadString("Update", "Version", "", v);
    return v;
  }
};

// Runs a mode's pipeline the way its driver does; the dialog's steps one after the other.
bool RunMode(update::UpdateEngine& engine) {
  // Modes other than Dialog hand the whole pipeline to Run with a callback that returns 7.
  if (engine.policy().mode != update::Mode::Dialog) return engine.Run([](auto&, auto&, auto&) { return 7; });
  // The dialog checks first, fetches each listed file into staging and stops at the first failed
  // fetch, then installs. Any failed step makes the result false.
  auto release = engine.Check();
  if (!release.ok()) return false;
  for (const auto& name : release.value().downloadList)
    if (!FetchOne(*std::make_unique<CQIRAUpdateIntf>(engine.discovery().Servers, false), 1, name,
                  engine.folders().staging, 2)
             .ok())
      return false;
  return engine.Install(release.value()).ok();
}

// recordAfterFailure is the IsSucceed value expected after a failed run, with -1 meaning nothing
// recorded.
struct ModeCase {
  update::Mode mode;
  int32_t type;
  const char* folder;
  const char* target;  // where the files go, below the application folder
  int recordAfterFailure;
};
// The background run uses release type 2 and installs into the Tool subfolder. Dialog and notify
// runs use type 1 in the application folder itself.
const ModeCase kModes[] = {
    {update::Mode::Dialog, 1, "", "", 0},
    {update::Mode::Notify, 1, "", "", 0},
    {update::Mode::Background, 2, "Tool", "Tool", -1},
};

}  // namespace

TEST(Engine, AFileThatCannotGoInFailsTheRunAndSaysWhy) {
  for (const ModeCase& c : kModes) {
    const update::RunPolicy& policy = update::PolicyOf(c.mode);
    SCOPED_TRACE(policy.name);
    RunFixture run;
    ASSERT_TRUE(run.nginx.ok());
    Publish(run.www.path());
    // A separator is added only when there is a subfolder, so target + name is always a path.
    const std::string target = run.app.path() + c.target + (*c.target ? testing_support::kPathSep : "");
    // Folders where a.dll and its set-aside copy belong: no file can take their place.
    for (const char* name : {"a.dll", "a.dll.bak"}) WriteFile(target + name + testing_support::kPathSep + "inside", "x");
    CCryptConfigFile(run.app.path() + "Config.dat", "").WriteString("Update", "Version", "1.0.0.0");

    update::UpdateEngine engine(policy, run.Environment(c.type, c.folder));
    engine.UseDiscovery(run.Found());
    // The run's result must be false except in Notify mode, where it is not checked.
    EXPECT_FALSE(RunMode(engine) && c.mode != update::Mode::Notify);

    EXPECT_EQ(ReadFile(target + "b.dll"), "new b.dll") << "the other files still go in";
    EXPECT_EQ(run.Recorded(), c.recordAfterFailure);
    // The dialog writes the version only after every file went in; the notify run writes it first.
    EXPECT_EQ(run.Version(), c.mode == update::Mode::Notify ? "2.0.0.0" : "1.0.0.0");
    // A failed install must not leave the component list in the target folder.
    EXPECT_FALSE(platform::PathExists(target + "config.ini")) << "the component list describes what is installed";
    const std::string log = run.Log();
    EXPECT_NE(log.find("error: not installed a.dll: "), std::string::npos) << log;
    EXPECT_NE(log.find("installed b.dll"), std::string::npos) << log;
    // The outcome names how many files failed out of how many, and which failed first.
    EXPECT_NE(engine.outcome().find("failed: 1 of 2 files not installed, first a.dll: "), std::string::npos)
        << engine.outcome();
  }
}

TEST(Engine, ASuccessfulRunLogsEachStep) {
  for (const ModeCase& c : kModes) {
    const update::RunPolicy& policy = update::PolicyOf(c.mode);
    SCOPED_TRACE(policy.name);
    RunFixture run;
    ASSERT_TRUE(run.nginx.ok());
    Publish(run.www.path());
    update::UpdateEngine engine(policy, run.Environment(c.type, c.folder));
    engine.UseDiscovery(run.Found());
    EXPECT_TRUE(RunMode(engine));

    const std::string log = run.Log();
    // The server line gives the source of the address and the dispatch failure, followed by the
    // fetched description and one line per installed file.
    for (const std::string& line : std::vector<std::string>
         {"server 127.0.0.1:" + std::to_string(run.nginx.port()) +
              " from \"Config.dat\" (the dispatch service gave none: no dispatch address set)",
          std::string("fetched ") + policy.description + ": ", std::string("installed a.dll"),
          std::string("installed b.dll")})
      EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // The background run reads a component list without a Version section, so only the other modes
    // are checked for the version line, the run record and the outcome.
    if (c.mode != update::Mode::Background) {
      EXPECT_NE(log.find("UpdateConfig.ini: version 2.0.0.0, region A: applies, newer than the installed 1.0.0.0; "
                         "2 files differ"),
                std::string::npos)
          << log;
      EXPECT_EQ(run.Recorded(), 1);
      EXPECT_EQ(engine.outcome(), "updated to 2.0.0.0");
    }
    // Nothing that is not the run's own business: no settings value, no account.
    EXPECT_EQ(log.find("UseProxy"), std::string::npos);
  }
}

TEST(RunLog, KeepsOneOldFileAndNeverStopsARun) {
  TempDir dir;
  // The log starts one byte over the rotation size, so the first write moves it to kOldLogFile
  // whole.
  WriteFile(dir.path() + update::kLogFile, std::string(update::kLogRotateBytes + 1, 'x'));
  {
    update::RunLog log(dir.path());
    log.Write("first\nforged line");
  }
  EXPECT_EQ(platform::FileSize(dir.path() + update::kOldLogFile), update::kLogRotateBytes + 1);
  const std::string text = ReadFile(dir.path() + update::kLogFile);
  // The stamp is 10 + 1 + 8 + 1 + 3 + 1 = 24 characters. The text is the 17 characters of "first
  // forged line" plus a newline, because the embedded newline became a space and cannot start a
  // second line.
  ASSERT_EQ(text.size(), 24u + 18u) << text;  // one stamped line: "YYYY-MM-DD HH:MM:SS.mmm " + text
  EXPECT_EQ(text.substr(24), "first forged line\n");
  // Index 10 separates the date from the time, and index 19 comes before the milliseconds.
  EXPECT_EQ(text[10], ' ');
  EXPECT_EQ(text[19], '.');

  // A folder that does not exist: every line is dropped, nothing fails.
  update::RunLog nowhere(dir.path() + "missing" + testing_support::kPathSep);
  nowhere.Write("dropped");
  EXPECT_FALSE(platform::PathExists(dir.path() + "missing"));
}

// ---- Signed releases: the fixtures of tests/description/fixtures, a release of type 1 and a
// component list of type 2 with the same two files, signed by key A (until 2036) or key B.

namespace {

// Reads a signed fixture from the source tree, mapped to a host path.
std::string Fixture(const std::string& name) {
  return ReadFile(testing_support::HostPath(UPD_SOURCE_DIR "/tests/description/fixtures/" + name));
}

const char kClientExe[] = "MZ client";
// A notes file under a non-ASCII folder, so installing has to keep UTF-8 names and create the
// subfolder.
const char kNotesName[] = "\xE7\xBB\x84\xE4\xBB\xB6";                       // 组件
const char kNotesFile[] = "\xE8\xAF\xB4\xE6\x98\x8E.txt";                    // 说明.txt
const char kNotesText[] = "\xE4\xB8\xAD\xE6\x96\x87\xE8\xAF\xB4\xE6\x98\x8E";  // 中文说明

// spoil alters the served description, signature or client file before publishing. startedAt is
// the run's clock for checking expiry, installs says whether the files must appear, and logged is
// a substring expected in the run log.
struct SignedCase {
  const char* name;
  update::Mode mode;
  const char* keys;       // the key files that make "UpdateKeys.pem"; "" none, "x" garbage
  const char* signature;  // the fixture's signature file served beside the description; "" none
  std::function<void(std::string& description, std::string& signature, std::string& file)> spoil;
  int64_t startedAt;
  bool installs;
  const char* logged;  // a line of the run log
};

// A start time later than the signatures' validity, used by the expired case.
int64_t kIn2040 = 2213395200;

// Replaces only the first occurrence and returns s unchanged when from is absent.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

}  // namespace

TEST(SignedRelease, InstallsOnlyWhatThePublisherSigned) {
  auto none = [](std::string&, std::string&, std::string&) {};
  // idB is the 16 characters after "key-id: " in key B's signature, used to relabel a key A
  // signature.
  const std::string idB = Fixture("UpdateConfig.ini.b.sig").substr(Fixture("UpdateConfig.ini.b.sig").find("key-id: ") + 8, 16);
  const SignedCase cases[] = {
      {"good signed release", update::Mode::Notify, "a", "a", none, kStartedAt, true, "UpdateConfig.ini verified"},
      {"good signed release, dialog", update::Mode::Dialog, "a", "a", none, kStartedAt, true,
       "UpdateConfig.ini verified"},
      {"good signed component list", update::Mode::Background, "a", "a", none, kStartedAt, true,
       "config.ini verified"},
      {"signed by the second of two keys", update::Mode::Notify, "ab", "b", none, kStartedAt, true,
       "UpdateConfig.ini verified"},
      {"no key file: unsigned release as before", update::Mode::Notify, "", "", none, kStartedAt, true,
       "releases are not verified: no UpdateKeys.pem"},
      {"description altered after signing", update::Mode::Notify, "a", "a",
       [](std::string& d, std::string&, std::string&) { d = Replace(d, "REGION=35", "REGION=36"); }, kStartedAt,
       false, "description rejected: bad signature"},
      {"component list altered after signing", update::Mode::Background, "a", "a",
       [](std::string& d, std::string&, std::string&) { d += "\r\n[evil.dll]\r\nMD5=00\r\n"; }, kStartedAt, false,
       "description rejected: bad signature"},
      {"signature claims another trusted key", update::Mode::Notify, "ab", "a",
       [&](std::string&, std::string& s, std::string&) { s = Replace(s, s.substr(s.find("key-id: ") + 8, 16), idB); },
       kStartedAt, false, "description rejected: bad signature"},
      {"signed by a key that is not trusted", update::Mode::Notify, "b", "a", none, kStartedAt, false,
       "description rejected: unknown key "},
      {"signature naming an unknown key", update::Mode::Dialog, "a", "a",
       [](std::string&, std::string& s, std::string&) {
         // An id that matches no key in the key file, so the verifier has no key to check with.
         s = Replace(s, s.substr(s.find("key-id: ") + 8, 16), "0000000000000000");
       },
       kStartedAt, false, "description rejected: unknown key 0000000000000000"},
      {"expired signature", update::Mode::Notify, "a", "a", none, kIn2040, false, "description rejected: expired at "},
      {"missing signature file", update::Mode::Notify, "a", "", none, kStartedAt, false,
       "description rejected: missing signature"},
      {"missing signature file of a component list", update::Mode::Background, "a", "", none, kStartedAt, false,
       "description rejected: missing signature"},
      {"unreadable key file", update::Mode::Notify, "x", "a", none, kStartedAt, false,
       "description rejected: unreadable key file"},
      {"file differs from its signed SHA-256", update::Mode::Notify, "a", "a",
       [](std::string&, std::string&, std::string& f) { f = "MZ clienT"; }, kStartedAt, false,
       "staged file rejected: QIRAClient.exe: SHA-256 "},
  };
  for (const SignedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const update::RunPolicy& policy = update::PolicyOf(c.mode);
    const bool component = c.mode == update::Mode::Background;
    const std::string type = component ? "2" : "1";
    RunFixture run;
    ASSERT_TRUE(run.nginx.ok());
    const std::string& sep = testing_support::kPathSep;
    std::string description = Fixture(component ? "config.ini" : "UpdateConfig.ini");
    // The fixture signature is named after the description and key letter, but is served under the
    // description's name plus ".sig".
    std::string signature = *c.signature ? Fixture(policy.description + std::string(".") + c.signature + ".sig") : "";
    std::string client = kClientExe;
    c.spoil(description, signature, client);
    WriteFile(run.www.path() + type + sep + policy.description, description);
    if (*c.signature) WriteFile(run.www.path() + type + sep + policy.description + ".sig", signature);
    WriteFile(run.www.path() + type + sep + "QIRAClient.exe", client);
    WriteFile(run.www.path() + type + sep + kNotesName + sep + kNotesFile, kNotesText);
    std::string keys;
    // Each letter of keys appends key-<letter>.pem, and 'x' appends text that is not a key.
    for (const char* k = c.keys; *k; ++k) keys += *k == 'x' ? "not a key\n" : Fixture(std::string("key-") + *k + ".pem");
    if (*c.keys) WriteFile(run.app.path() + "UpdateKeys.pem", keys);

    update::RunEnvironment env = run.Environment(component ? 2 : 1, component ? "Tool" : "");
    env.startedAt = c.startedAt;
    update::UpdateEngine engine(policy, env);
    DiscoveryResult found = run.Found();
    // The installed version and region match the release the fixture describes. The altered case
    // changes its REGION=35.
    found.InstalledVersion = "2.0.1.9";
    found.InstalledRegion = "35";
    engine.UseDiscovery(found);
    // RunMode's result is not used; the case is judged by the files, the record and the log.
    RunMode(engine);

    const std::string target = run.app.path() + (component ? "Tool" + sep : "");
    // "<missing>" is what ReadFile gives for an absent file.
    EXPECT_EQ(ReadFile(target + "QIRAClient.exe"), c.installs ? kClientExe : "<missing>");
    EXPECT_EQ(ReadFile(target + kNotesName + sep + kNotesFile), c.installs ? kNotesText : "<missing>");
    const bool refused = std::string(c.logged).find("description rejected") != std::string::npos;
    // Component runs and rejected descriptions record nothing (-1). Other runs record 1 when
    // installed and 0 otherwise, as in the SHA-256 mismatch case.
    EXPECT_EQ(run.Recorded(), component || refused ? -1 : c.installs ? 1 : 0);
    const std::string log = run.Log();
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.logged << "\n" << log;
    // A description that is not the publisher's leads to no other request.
    if (refused) {
      // After a rejected description only it and its signature may have been requested, and
      // nothing of it may remain in staging.
      for (const std::string& uri : run.nginx.RequestedPaths())
        EXPECT_TRUE(uri == "/" + type + "/" + policy.description || uri == "/" + type + "/" + policy.description + ".sig")
            << uri;
      EXPECT_FALSE(platform::PathExists(engine.folders().staging + policy.description));
    }
  }
}
