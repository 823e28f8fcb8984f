// The install traces in the real registry (Wine's HKLM): the key is opened, never created, and
// only in the 32-bit view, where the client's 32-bit installer and earlier updaters keep it.
#include <gtest/gtest.h>

#include <string>

#include "platform/wide.h"
#include "platform/windows_header.h"
#include "settings/record.h"
#include "tests/support/install_key.h"
#include "tests/support/windows_process.h"

namespace {

using testing_support::InstallKeyValue;

// reg.exe with the arguments; its output, "<failed>" when it reports an error.
std::string Reg(const std::wstring& args) {
  std::string out;
  return testing_support::RunCommand(L"reg.exe " + args, &out) == 0 ? out : "<failed>";
}

bool KeyExists(const wchar_t* view) { return Reg(L"query HKLM\\SOFTWARE\\Wexlo " + std::wstring(view)) != "<failed>"; }

// A REG_SZ value as "reg query" prints it from the view, "<missing>" when there is none.
std::string QueryValue(const wchar_t* view, const std::wstring& name) {
  std::string out = Reg(L"query HKLM\\SOFTWARE\\Wexlo /v " + name + L" " + view);
  const std::string marker = "REG_SZ    ";
  size_t at = out.find(marker);
  if (at == std::string::npos) return "<missing>";
  at += marker.size();
  return out.substr(at, out.find_first_of("\r\n", at) - at);
}

void DeleteKeyInBothViews() {
  for (const wchar_t* view : {L"/reg:32", L"/reg:64"}) Reg(L"delete HKLM\\SOFTWARE\\Wexlo /f " + std::wstring(view));
}

// The key as an installer leaves it (32-bit view), with a value of its own; removed afterwards.
class InstallKey {
 public:
  InstallKey() {
    DeleteKeyInBothViews();
    EXPECT_NE(Reg(L"add HKLM\\SOFTWARE\\Wexlo /v Other /d kept /f /reg:32"), "<failed>");
  }
  ~InstallKey() { DeleteKeyInBothViews(); }
};

TEST(InstallRegistry, WritesBothValuesAndTouchesNothingElse) {
  InstallKey key;
  const std::string app = "C:\\Program Files\\\xE5\xAE\xA2\xE6\x88\xB7\xE7\xAB\xAF\\";  // "客户端"
  WriteInstallRegistry(app, "2.1.0.7");
  EXPECT_EQ(InstallKeyValue(L"InstallPath", "<missing>"), app);
  EXPECT_EQ(InstallKeyValue(L"Version", "<missing>"), "2.1.0.7");
  EXPECT_EQ(InstallKeyValue(L"Other", "<missing>"), "kept");

  // An empty version is an empty string, still of type REG_SZ.
  WriteInstallRegistry(app, "");
  EXPECT_EQ(InstallKeyValue(L"Version", "<missing>"), "");
}

// Seen through reg.exe, as any other program of either bitness sees the registry.
TEST(InstallRegistry, WritesOnlyTheKeyOfThe32BitView) {
  struct Case {
    const wchar_t* createdIn;  // the view the installer's key is in
    bool written;
  } cases[] = {
      {L"/reg:32", true},
      // A 64-bit view key is not the installer's: a 64-bit updater that ignored the views wrote here.
      {L"/reg:64", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key in " << platform::Narrow(c.createdIn));
    DeleteKeyInBothViews();
    ASSERT_NE(Reg(L"add HKLM\\SOFTWARE\\Wexlo /f " + std::wstring(c.createdIn)), "<failed>");
    WriteInstallRegistry("C:\\QIRA\\", "2.1.0.7");
    for (const wchar_t* view : {L"/reg:32", L"/reg:64"}) {
      SCOPED_TRACE(platform::Narrow(view));
      const bool keyHere = std::wstring(view) == c.createdIn;
      EXPECT_EQ(KeyExists(view), keyHere);
      const bool valuesHere = keyHere && c.written;
      EXPECT_EQ(QueryValue(view, L"InstallPath"), valuesHere ? "C:\\QIRA\\" : "<missing>");
      EXPECT_EQ(QueryValue(view, L"Version"), valuesHere ? "2.1.0.7" : "<missing>");
    }
  }
  DeleteKeyInBothViews();
}

TEST(InstallRegistry, MissingKeyIsNotCreated) {
  DeleteKeyInBothViews();
  WriteInstallRegistry("C:\\App\\", "2.1.0.7");
  EXPECT_FALSE(KeyExists(L"/reg:32"));
  EXPECT_FALSE(KeyExists(L"/reg:64"));
}

}  // namespace
