/*
 * Provides the helpers that end-to-end updater tests run through: an application folder with the
 * built updater copied in, a publish folder, and checks on the result. Reset empties both folders
 * and recopies the updater, so it must come before Publish. Publish writes a Tree into a source
 * folder and runs update-publish into pub(). PointAt stores the server in Config.dat via
 * SetSetting, and InstallTree lays out the old component. RunUpdate then launches the updater and
 * waits. ExpectTree, ExpectOldOrNew, StrayFiles and Logged inspect the folder and Update.log
 * afterwards.
 */
#include "tests/e2e/e2e_support.h"

#include <chrono>
#include <thread>

#include "platform/fs.h"
#include "settings/config_file.h"
#include "settings/layout.h"

using testing_support::ReadFile;
using testing_support::WriteFile;

namespace e2e {
namespace {

#ifdef _WIN32
// The suffix makes BuiltProgram and UpdateProgram name "Update.exe" on Windows and "Update"
// elsewhere.
const char kExeSuffix[] = ".exe";
#else
const char kExeSuffix[] = "";
#endif

// The name with the platform's separator.
std::string Local(const std::string& name, char sep) {
  // Both separators are mapped, so the Tree key "sub/s.dat" becomes "sub\\s.dat" when sep is '\\'.
  std::string out = name;
  for (char& c : out)
    if (c == '/' || c == '\\') c = sep;
  return out;
}

}  // namespace

std::string BuiltProgram(const std::string& name) {
  return testing_support::BuiltPath(name + kExeSuffix);
}

void AppFolderTest::SetUp() { Reset(); }

void AppFolderTest::Reset() {
  // Removing both trees first means each test, or each loop pass that calls Reset, starts from
  // empty folders.
  platform::RemoveTree(app());
  platform::RemoveTree(pub());
  ASSERT_TRUE(platform::CreateDirectories(app()));
  ASSERT_TRUE(platform::CreateDirectories(pub()));
  std::string program = BuiltProgram("Update");
  ASSERT_TRUE(platform::CopyFileOver(program, UpdateProgram())) << "cannot copy " << program;
}

namespace {

void RunPublisher(const std::string& src, const Tree& tree, std::vector<std::string> args, char sep) {
  // Clearing src keeps files from an earlier Publish out of this release.
  platform::RemoveTree(src);
  platform::CreateDirectories(src);
  for (const auto& [name, content] : tree) WriteFile(src + Local(name, sep), content);
  std::string out;
  int code = RunProgram(BuiltProgram("update-publish"), args, &out);
  ASSERT_EQ(code, 0) << "update-publish failed: " << out;
}

}  // namespace

void AppFolderTest::Publish(int type, const Tree& tree) {
  const std::string src = root() + "src" + Sep();
  // "--component" with "--type" publishes a component release of that update type. PublishClient
  // instead passes "--version".
  RunPublisher(src, tree, {"--component", "--type", std::to_string(type), src, pub()}, Sep());
}

void AppFolderTest::PublishClient(const std::string& version, const Tree& tree) {
  const std::string src = root() + "src" + Sep();
  RunPublisher(src, tree, {"--version", version, src, pub()}, Sep());
}

void AppFolderTest::SetSetting(const std::string& file, const std::string& section, const std::string& key,
                               const std::string& value) {
  std::string tool = BuiltProgram("update-settings");
  // SetSetting prefers the update-settings tool when it was built.
  if (!platform::PathExists(tool)) {
    // A build without the settings tool: the same library writes the same file.
    ASSERT_NE(CCryptConfigFile(app() + file, settings::SettingsKeyText()).WriteString(section, key, value), 0);
    return;
  }
  std::string out;
  int code = RunProgram(tool, {"set", app() + file, section, key, value}, &out);
  ASSERT_EQ(code, 0) << "update-settings failed: " << out;
}

void AppFolderTest::PointAt(const testing_support::ServerInstance& server) {
  // No dispatch service: the configured server is the one.
  SetSetting("Config.dat", "Update", "Version", "1.0.0.1");
  SetSetting("Config.dat", "Update", "ServerIP", server.host());
  SetSetting("Config.dat", "Update", "ServerPort", std::to_string(server.port()));
  // This key goes to UserConfig.dat, a different file from the three update keys.
  SetSetting("UserConfig.dat", "Server", "UseProxy", "0");
}

void AppFolderTest::InstallTree(const Tree& tree) {
  // Files go under tool(), the component's folder, not app().
  for (const auto& [name, content] : tree) WriteFile(tool() + Local(name, Sep()), content);
}

std::string AppFolderTest::UpdateProgram() const { return app() + "Update" + kExeSuffix; }

std::vector<std::string> AppFolderTest::UpdateArgs(int type, const std::string& folder) const {
  // An empty folder still passes "-d:", with nothing after the colon.
  return {"-silent", "-t:" + std::to_string(type), "-d:" + folder};
}

EnvVars AppFolderTest::UpdateEnv(const EnvVars& extra) const {
  EnvVars env = extra;
  // The native updater's single-instance lock lives there.
  env.emplace_back("XDG_RUNTIME_DIR", root());
  return env;
}

// Returns -1 when the updater cannot start or does not end within kRunTimeoutMs. ADD_FAILURE
// records the failure without stopping the test, and the caller's ASSERT_EQ on the code then stops
// it.
int AppFolderTest::RunUpdate(int type, const std::string& folder, const EnvVars& extra) {
  Process update(UpdateProgram(), UpdateArgs(type, folder), UpdateEnv(extra));
  if (!update.started()) {
    ADD_FAILURE() << "cannot start " << UpdateProgram();
    return -1;
  }
  int code = -1;
  if (!update.Wait(kRunTimeoutMs, &code)) {
    ADD_FAILURE() << "the updater did not end within " << kRunTimeoutMs / 1000 << " s";
    return -1;
  }
  return code;
}

void AppFolderTest::ExpectTree(const std::string& folder, const Tree& tree) {
  // Only the listed names are checked; extra files in the folder are ignored.
  for (const auto& [name, content] : tree) EXPECT_EQ(ReadFile(folder + Local(name, Sep())), content) << name;
}

void AppFolderTest::ExpectOldOrNew(const Tree& before, const Tree& after) {
  for (const auto& [name, content] : after) {
    std::string now = ReadFile(tool() + Local(name, Sep()));
    auto old = before.find(name);
    // "<missing>" for a name the old tree lacks, so a file that was never installed passes as
    // "old".
    std::string oldContent = old == before.end() ? "<missing>" : old->second;
    EXPECT_TRUE(now == oldContent || now == content) << name << " is neither old nor new: " << now.size() << " bytes";
  }
}

std::vector<std::string> AppFolderTest::StrayFiles() {
  std::vector<std::string> all, stray;
  // The search is recursive, so .bak and .part files in subfolders count as well.
  platform::FindFiles(app(), "*", true, all);
  std::string staging = app() + "UPDATE" + Sep();
  for (const auto& p : all) {
    // A path is stray if it has a leftover suffix or lies anywhere under the staging folder. It is
    // returned relative to app() so failures read briefly.
    if (platform::WildcardMatch("*.bak", p) || platform::WildcardMatch("*.tmp", p) ||
        platform::WildcardMatch("*.part", p) || platform::WildcardMatch("*.part.etag", p) ||
        p.compare(0, staging.size(), staging) == 0)
      stray.push_back(p.substr(app().size()));
  }
  return stray;
}

::testing::AssertionResult AppFolderTest::Logged(const std::string& text) {
  // Returning an AssertionResult lets a failed EXPECT_TRUE print the whole log.
  const std::string log = testing_support::ReadFile(app() + "Update.log");
  if (log.find(text) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no line with \"" << text << "\" in Update.log:\n" << log;
}

}  // namespace e2e
