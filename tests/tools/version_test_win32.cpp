// The version resource of each Windows tool: the program version of app/version.h, except the
// stand-in client's file version, which is the client release it plays.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/version.h"
#include "tests/support/temp_dir.h"
#include "tests/support/version_info.h"

namespace {

TEST(VersionResource, EveryToolCarriesTheProgramVersion) {
  struct Case {
    const char* path;  // below bin/
    const char* fileVersion;
  } cases[] = {
      {"update-publish.exe", app::kProgramVersion},
      {"update-settings.exe", app::kProgramVersion},
      {"notice-answer.exe", app::kProgramVersion},
      {"QIRAClient.exe", "1.0.0.1"},
      {"client-next/QIRAClient.exe", "1.0.0.2"},
  };
  std::set<std::string> descriptions;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing_support::VersionInfo info = testing_support::ReadVersionInfo(testing_support::BuiltPath(c.path));
    ASSERT_TRUE(info.found);
    EXPECT_EQ(info.fileVersion, c.fileVersion);
    EXPECT_EQ(info.strings["FileVersion"], c.fileVersion);
    EXPECT_EQ(info.productVersion, app::kProgramVersion);
    EXPECT_EQ(info.strings["ProductVersion"], app::kProgramVersion);
    EXPECT_EQ(info.strings["ProductName"], "Update");
    descriptions.insert(info.strings["FileDescription"]);
  }
  // Each program says what it is (the two client builds are one program).
  EXPECT_EQ(descriptions.size(), 4u);
}

}  // namespace
