// An application folder with the updater in it, a component release published with
// update-publish, and the runs of the updater against it, for the end-to-end tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/process.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace e2e {

// Files by relative name ("/" between folders) and content.
using Tree = std::map<std::string, std::string>;

inline constexpr unsigned kRunTimeoutMs = 60000;

// A program of this build's bin/ folder ("update-publish" -> ".../update-publish.exe" on Windows).
std::string BuiltProgram(const std::string& name);


class AppFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Starts afresh: an application folder holding only the updater, an empty release.
  void Reset();

  char Sep() const { return root_.path().back(); }
  std::string app() const { return root_.path() + "app" + Sep(); }
  std::string tool() const { return app() + "Tool" + Sep(); }  // the component's folder
  std::string pub() const { return root_.path() + "pub" + Sep(); }
  std::string root() const { return root_.path(); }

  // Publishes tree as the component list of the update type (update-publish --component).
  void Publish(int type, const Tree& tree);
  // Publishes tree as release version of the client itself (update type 1).
  void PublishClient(const std::string& version, const Tree& tree);
  // Writes the settings that lead the updater to server (update-settings).
  void PointAt(const testing_support::ServerInstance& server);
  void SetSetting(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value);
  // Writes the installed files of the component.
  void InstallTree(const Tree& tree);

  std::string UpdateProgram() const;
  std::vector<std::string> UpdateArgs(int type, const std::string& folder) const;
  EnvVars UpdateEnv(const EnvVars& extra = {}) const;
  // Runs the updater to its end; its exit code, -1 when it did not end in time.
  int RunUpdate(int type, const std::string& folder, const EnvVars& extra = {});

  // Every file of tree has exactly its content below folder.
  void ExpectTree(const std::string& folder, const Tree& tree);
  // Every file of the component is whole: its old content, its new one, or (when it had none
  // before) missing.
  void ExpectOldOrNew(const Tree& before, const Tree& after);
  // Files below the application folder that no finished run should leave: "*.bak", temporary
  // copies, anything left in "UPDATE".
  std::vector<std::string> StrayFiles();
  // The run log "Update.log" holds a line with text in it (the reason of a provoked failure).
  ::testing::AssertionResult Logged(const std::string& text);

 private:
  testing_support::TempDir root_;
};

}  // namespace e2e
