// The version resource of the built Update.exe and its resource library: the one version of
// app/version.h, where Windows shows it (file properties, installers comparing versions).
#include <gtest/gtest.h>

#include <string>

#include "app/version.h"
#include "tests/support/temp_dir.h"
#include "tests/support/version_info.h"

namespace {

TEST(VersionResource, UpdateAndItsLibraryCarryTheProgramVersion) {
  struct Case {
    const char* file;
  } cases[] = {{"Update.exe"}, {"QIRAResource_V9.dll"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testing_support::VersionInfo info = testing_support::ReadVersionInfo(testing_support::BuiltPath(c.file));
    ASSERT_TRUE(info.found);
    EXPECT_EQ(info.fileVersion, app::kProgramVersion);
    EXPECT_EQ(info.productVersion, app::kProgramVersion);
    EXPECT_EQ(info.strings["FileVersion"], app::kProgramVersion);
    EXPECT_EQ(info.strings["ProductVersion"], app::kProgramVersion);
    EXPECT_EQ(info.strings["ProductName"], "Update");
    EXPECT_EQ(info.strings["CompanyName"], "Wexlo");
    EXPECT_EQ(info.strings["OriginalFilename"], c.file);
    EXPECT_FALSE(info.strings["FileDescription"].empty());
  }
}

}  // namespace
