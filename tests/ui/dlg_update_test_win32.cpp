// The real Update.exe in interactive mode against nginx on 127.0.0.1, driven like a user: the
// dialog is found by its title, its controls are read by id and pressed with BM_CLICK, the tray
// icon's callback is sent to it. Screenshots of the states go to <build>/screenshots/.
#include "platform/windows_header.h"
#include <winsock2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/md5.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "platform/wide.h"
#include "settings/config_file.h"
#include "settings/record.h"
#include "tests/support/install_key.h"
#include "tests/support/servers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/windows_process.h"
#include "ui/resource_ids.h"

using testing_support::FindTopLevel;
using testing_support::Launch;

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr const char* kInstalled = "1.0.0.1";
constexpr const char* kNewVersion = "1.0.0.2";
constexpr const char* kNotes = "1、界面优化\r\n2、下载更稳定";
constexpr UINT kTrayMessage = WM_USER + 601;

std::wstring Title(HWND w) {
  wchar_t buf[128] = {};
  GetWindowTextW(w, buf, 128);
  return buf;
}

std::wstring ClassOf(HWND w) {
  wchar_t buf[64] = {};
  GetClassNameW(w, buf, 64);
  return buf;
}

// Read without a message, so it works while the dialog's thread is busy with its check.
std::string ItemText(HWND dlg, int id) {
  wchar_t buf[1024] = {};
  InternalGetWindowText(GetDlgItem(dlg, id), buf, 1024);
  return platform::Narrow(buf);
}

bool Shown(HWND dlg, int id) { return IsWindowVisible(GetDlgItem(dlg, id)) != FALSE; }

// Every static text of a message box.
std::string BoxText(HWND box) {
  std::string all;
  EnumChildWindows(
      box,
      [](HWND w, LPARAM lp) -> BOOL {
        if (ClassOf(w) == L"Static") {
          wchar_t buf[256] = {};
          GetWindowTextW(w, buf, 256);
          *reinterpret_cast<std::string*>(lp) += platform::Narrow(buf);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

int Lines(const std::string& path) {
  std::string text = ReadFile(path);
  if (text == "<missing>") return 0;
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

std::string RegistryValue(const wchar_t* name) { return testing_support::InstallKeyValue(name); }

// Saves the whole screen for the README and for a look after a failure. Wine reports a Linux
// program as ended at once, so the picture counts as taken when its file has appeared.
// waitForPicture: shoot again until the screen is no longer plain black (a busy process's
// window reaches the X screen with a delay under Wine).
void Screenshot(const std::string& name, bool waitForPicture = false) {
  const std::string folder = std::string(UPD_BINARY_DIR) + "/screenshots";
  const std::string file = testing_support::HostPath(folder + "/" + name + ".png");
  platform::CreateDirectories(testing_support::HostPath(folder));
  // A window reaches the X screen a moment after it has painted.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  for (int attempt = 0; attempt < 20; ++attempt) {
    // A fresh name for each picture: a file that is there already was not written by this shot.
    const std::string shot = folder + "/." + name + "-" + std::to_string(GetTickCount64()) + ".png";
    const std::string shotPath = testing_support::HostPath(shot);
    std::wstring line = L"\"" + platform::Widen(testing_support::HostPath("/usr/bin/import")) +
                        L"\" -window root \"" + platform::Widen(shot) + L"\"";
    // Wine gives no process handle for a Linux program: the picture's file tells when it is done.
    platform::Handle p = Launch(line);
    int64_t last = -1;
    testing_support::WaitUntil([&] {
        // Written completely once its size holds still.
        int64_t now = platform::FileSize(shotPath);
        bool done = now > 0 && now == last;
        last = now;
        return done;
      }, 15000);
    platform::RenameReplace(shotPath, file);
    // An all-black screen compresses to a few hundred bytes.
    if (!waitForPicture || platform::FileSize(file) > 2000) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

struct Release {
  std::string name, content;
  std::string listedSize;  // empty: the content's size
  std::string served;      // what the server holds, when it differs from content ("-": nothing)
};

class UpdateDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a window manager on the test display, Wine waits a second for each managed
    // window it hides; unmanaged windows look and act the same here.
    HKEY x11 = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &x11, nullptr) == ERROR_SUCCESS) {
      platform::RegKey owned(x11);
      wchar_t old[16] = {};
      DWORD size = sizeof old;
      hadManaged_ = RegGetValueW(x11, nullptr, L"Managed", RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS;
      oldManaged_ = old;
      RegSetValueExW(x11, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(managed_ ? L"Y" : L"N"),
                     2 * sizeof(wchar_t));
    }
    ASSERT_TRUE(testing_support::CreateInstallKey());
    for (const char* exe : {"Update.exe", "QIRAClient.exe", "QIRAResource_V9.dll"})
      ASSERT_TRUE(platform::CopyFileOver(testing_support::BuiltPath(exe), app_.path() + exe)) << exe;
  }

  void TearDown() override {
    if (update_ && WaitForSingleObject(update_.get(), 0) != WAIT_OBJECT_0) TerminateProcess(update_.get(), 1);
    for (int i = 0; i < 10; ++i) {
      HWND w = FindWindowW(L"QIRACLIENT", nullptr);
      if (!w) break;
      SendMessageW(w, WM_CLOSE, 0, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    testing_support::DeleteInstallKey();
    HKEY x11 = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", 0, KEY_ALL_ACCESS, &x11) == ERROR_SUCCESS) {
      platform::RegKey owned(x11);
      if (hadManaged_)
        RegSetValueExW(x11, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(oldManaged_.c_str()),
                       static_cast<DWORD>((oldManaged_.size() + 1) * sizeof(wchar_t)));
      else
        RegDeleteValueW(x11, L"Managed");
    }
  }

  // The installed client (old content) in app_, the release below www_ + "1\".
  void Prepare(const std::vector<Release>& files, uint16_t port, const std::string& notes = kNotes) {
    {
      CCryptConfigFile config(app_.path() + "Config.dat", "");
      config.WriteString("Update", "Version", kInstalled);
      config.WriteString("Update", "Region", "A");
      config.WriteString("Update", "ServerIP", "127.0.0.1");
      config.WriteInteger("Update", "ServerPort", port);
      CCryptConfigFile user(app_.path() + "UserConfig.dat", "");
      user.WriteInteger("Server", "UseProxy", 0);
    }
    std::string list = "[FILES]\r\n", sections;
    for (const Release& f : files) {
      const std::string served = www_.path() + std::to_string(type_) + "\\" + f.name;
      WriteFile(platform::NativePath(served), f.content);
      std::string md5;
      CMD5().GetFileMD5(platform::NativePath(served), md5);
      if (f.served == "-")
        platform::RemoveFile(platform::NativePath(served));
      else if (!f.served.empty())
        WriteFile(platform::NativePath(served), f.served);
      WriteFile(platform::NativePath(target() + f.name), "old " + f.name);
      list += f.name + "\r\n";
      sections += "[" + f.name + "]\r\nMD5=" + md5 + "\r\nSIZE=" +
                  (f.listedSize.empty() ? std::to_string(f.content.size()) : f.listedSize) +
                  "\r\nMODIFYTIME=2024-03-05 10:00:00\r\n";
    }
    std::string ini = "[Version]\r\nVERSION=" + std::string(kNewVersion) + "\r\nREGION=A\r\nNEWTRAIT=" +
                      platform::EncodeBase64(notes) + "\r\n";
    WriteFile(platform::NativePath(www_.path() + std::to_string(type_) + "\\UpdateConfig.ini"), ini + list + sections);
  }

  // Starts the client and the updater; returns the dialog once it is up.
  HWND Start() {
    client_ = Launch(L"\"" + platform::Widen(app_.path() + "QIRAClient.exe") + L"\"");
    EXPECT_TRUE(testing_support::WaitUntil([] { return FindWindowW(L"QIRACLIENT", nullptr) != nullptr; }, 15000));
    std::wstring args = type_ == 1 ? L"" : L" -t:" + std::to_wstring(type_) + L" -d:" + platform::Widen(folder_);
    update_ = Launch(L"\"" + platform::Widen(app_.path() + "Update.exe") + L"\"" + args, &pid_);
    EXPECT_TRUE(update_);
    HWND dlg = nullptr;
    EXPECT_TRUE(testing_support::WaitUntil([&] {
      dlg = FindTopLevel(pid_, [](HWND w) { return Title(w) == L"在线更新" && IsWindowVisible(w); });
      // The check has ended once one of its outcomes shows whole: the state's controls are
      // switched one after the other, the release notes last.
      return dlg && ((Shown(dlg, IDC_UPDATE_CLOSE) && Shown(dlg, IDC_UPDATE_STATUS)) || Shown(dlg, IDC_UPDATE_NOTES));
    }, 15000));
    return dlg;
  }

  HWND Shadow() {
    return FindTopLevel(pid_, [](HWND w) { return (GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; });
  }

  HWND MessageBoxOfUpdate() {
    return FindTopLevel(pid_, [](HWND w) { return Title(w) == L"提示" && IsWindowVisible(w); });
  }

  bool Ended(int ms = 20000) {
    return testing_support::WaitUntil([&] { return WaitForSingleObject(update_.get(), 0) == WAIT_OBJECT_0; }, ms);
  }

  int Record() {
    CCryptConfigFile record(app_.path() + "UpdateRecord.dat", "");
    return record.ReadInteger(RecordDate(), "IsSucceed", -1);
  }

  // The run log holds a line with text in it.
  ::testing::AssertionResult Logged(const std::string& text) {
    const std::string log = ReadFile(app_.path() + "Update.log");
    if (log.find(text) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no line with \"" << text << "\" in Update.log:\n" << log;
  }

  std::string InstalledVersion() {
    std::string v;
    CCryptConfigFile(app_.path() + "Config.dat", "").ReadString("Update", "Version", "", v);
    return v;
  }

  testing_support::TempDir app_, www_;
  platform::Handle client_, update_;
  DWORD pid_ = 0;
  // The update type and folder name of the run, and the folder it installs into.
  int type_ = 1;
  std::string folder_;
  std::string target() const { return type_ == 1 ? app_.path() : app_.path() + folder_ + "\\"; }
  bool managed_ = false;  // Wine's managed windows for this test; the setting is put back after it
  bool hadManaged_ = false;
  std::wstring oldManaged_;
};

TEST_F(UpdateDialogTest, NothingToUpdateShowsStatusAndCloses) {
  struct Case {
    const char* name;
    bool serverUp;
    int closeId;  // the close button or the title bar's
    int type;
  };
  for (Case c : {Case{"release matches the installed files", true, IDC_UPDATE_CLOSE, 1},
                 Case{"component in folder Tool matches", true, IDC_UPDATE_CLOSE, 5},
                 Case{"no server answers", false, IDC_UPDATE_TITLE_CLOSE, 1}}) {
    platform::RemoveFile(app_.path() + "Update.log");
    SCOPED_TRACE(c.name);
    type_ = c.type;
    folder_ = c.type == 1 ? "" : "Tool";
    testing_support::NginxServer nginx(www_.path());
    ASSERT_TRUE(nginx.ok());
    Prepare({{"a.txt", "same"}}, nginx.port());
    WriteFile(platform::NativePath(target() + "a.txt"), "same");
    if (!c.serverUp) nginx.Stop();
    HWND dlg = Start();
    ASSERT_TRUE(dlg);
    EXPECT_EQ(ItemText(dlg, IDC_UPDATE_STATUS), "当前主程序无新版本，无需更新！");
    EXPECT_EQ(ItemText(dlg, IDC_UPDATE_TITLE), "Tavrin版本更新");
    for (int id : {IDC_UPDATE_STATUS, IDC_UPDATE_CLOSE, IDC_UPDATE_TITLE, IDC_UPDATE_TITLE_CLOSE})
      EXPECT_TRUE(Shown(dlg, id)) << id;
    for (int id : {IDC_UPDATE_START, IDC_UPDATE_DOWNLOAD_BAR, IDC_UPDATE_NEW_VERSION, IDC_UPDATE_BUSY_BAR,
                   IDC_UPDATE_PERCENT, IDC_UPDATE_BACKGROUND, IDC_UPDATE_SECOND_CLOSE, IDC_UPDATE_NOTES,
                   IDC_UPDATE_TITLE_PICTURE})
      EXPECT_FALSE(Shown(dlg, id)) << id;
    if (c.serverUp) Screenshot("no-update");
    SendMessageW(GetDlgItem(dlg, c.closeId), BM_CLICK, 0, 0);
    ASSERT_TRUE(Ended(5000));
    if (c.serverUp)  // the description was staged in the run's own folder
      EXPECT_TRUE(platform::PathExists(app_.path() + "UPDATE\\" + folder_ + (folder_.empty() ? "" : "\\") +
                                       "UpdateConfig.ini"));
    EXPECT_EQ(Record(), -1);
    EXPECT_EQ(Lines(app_.path() + "client-closes.log"), 0);
    EXPECT_TRUE(Logged(c.serverUp ? "end: nothing to update" : "error: description not fetched: UpdateConfig.ini: "));
    SendMessageW(FindWindowW(L"QIRACLIENT", nullptr), WM_CLOSE, 0, 0);
    testing_support::WaitUntil([] { return FindWindowW(L"QIRACLIENT", nullptr) == nullptr; }, 3000);
    platform::RemoveFile(app_.path() + "client-closes.log");
  }
}

TEST_F(UpdateDialogTest, TheDialogAnswersAndClosesWhileTheDescriptionIsLate) {
  // A listening socket that never answers keeps the check busy.
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  struct Closer {
    SOCKET s;
    ~Closer() { closesocket(s); }
  } closer{listener};
  Prepare({{"a.txt", "new a"}}, ntohs(addr.sin_port));
  update_ = Launch(L"\"" + platform::Widen(app_.path() + "Update.exe") + L"\"", &pid_);
  HWND dlg = nullptr;
  ASSERT_TRUE(testing_support::WaitUntil([&] {
    dlg = FindTopLevel(pid_, [](HWND w) { return Title(w) == L"在线更新" && IsWindowVisible(w); });
    return dlg != nullptr;
  }, 15000));
  EXPECT_EQ(ItemText(dlg, IDC_UPDATE_STATUS), "正在获取新版本信息...");
  for (int id : {IDC_UPDATE_STATUS, IDC_UPDATE_BUSY_BAR, IDC_UPDATE_TITLE, IDC_UPDATE_TITLE_CLOSE})
    EXPECT_TRUE(Shown(dlg, id)) << id;
  for (int id : {IDC_UPDATE_CLOSE, IDC_UPDATE_START, IDC_UPDATE_DOWNLOAD_BAR, IDC_UPDATE_NEW_VERSION,
                 IDC_UPDATE_PERCENT, IDC_UPDATE_BACKGROUND, IDC_UPDATE_SECOND_CLOSE, IDC_UPDATE_NOTES})
    EXPECT_FALSE(Shown(dlg, id)) << id;
  Screenshot("checking", true);
  // The check runs on a worker: the dialog's thread answers at once all along, and the close
  // button ends the run without waiting for the transfer.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until) {
    DWORD_PTR result = 0;
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_NE(SendMessageTimeoutW(dlg, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 200, &result), 0) << "the dialog froze";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(ItemText(dlg, IDC_UPDATE_STATUS), "正在获取新版本信息...");
  DWORD_PTR clicked = 0;
  EXPECT_NE(SendMessageTimeoutW(GetDlgItem(dlg, IDC_UPDATE_TITLE_CLOSE), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 1000, &clicked), 0);
  EXPECT_TRUE(Ended(1000));
  EXPECT_TRUE(Logged("end: closed during the check"));
}

TEST_F(UpdateDialogTest, UpdateInstallsRecordsAndRestartsTheClient) {
  for (int type : {1, 5}) {
    SCOPED_TRACE(type);
    type_ = type;
    folder_ = type == 1 ? "" : "Tool";
    testing_support::NginxServer nginx(www_.path());
    ASSERT_TRUE(nginx.ok());
    // Release notes come in code page 936, or in UTF-8 marked by a byte-order mark.
    std::string notes = "\xEF\xBB\xBF" + std::string(kNotes);
    if (type != 1) ASSERT_TRUE(platform::Utf8ToCp936(kNotes, notes));
    Prepare({{"a.txt", "new a"}, {"sub\\b.txt", "new b"}, {"c.txt", "new c"}}, nginx.port(), notes);
    HWND dlg = Start();
    ASSERT_TRUE(dlg);
    EXPECT_EQ(ItemText(dlg, IDC_UPDATE_NEW_VERSION), "发现新版本：1.0.0.2");
    EXPECT_EQ(ItemText(dlg, IDC_UPDATE_NOTES), kNotes);
    for (int id : {IDC_UPDATE_NEW_VERSION, IDC_UPDATE_NOTES, IDC_UPDATE_START, IDC_UPDATE_SECOND_CLOSE})
      EXPECT_TRUE(Shown(dlg, id)) << id;
    for (int id : {IDC_UPDATE_CLOSE, IDC_UPDATE_DOWNLOAD_BAR, IDC_UPDATE_STATUS, IDC_UPDATE_BUSY_BAR,
                   IDC_UPDATE_PERCENT, IDC_UPDATE_BACKGROUND})
      EXPECT_FALSE(Shown(dlg, id)) << id;
    if (type == 1) Screenshot("update-available");

    SendMessageW(GetDlgItem(dlg, IDC_UPDATE_START), BM_CLICK, 0, 0);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(ReadFile(platform::NativePath(target() + "a.txt")), "new a");
    EXPECT_EQ(ReadFile(platform::NativePath(target() + "sub\\b.txt")), "new b");
    EXPECT_EQ(ReadFile(platform::NativePath(target() + "c.txt")), "new c");
    // A component leaves "Config.dat" and the registry alone.
    EXPECT_EQ(InstalledVersion(), type == 1 ? kNewVersion : kInstalled);
    EXPECT_EQ(RegistryValue(L"Version"), type == 1 ? kNewVersion : "<none>");
    EXPECT_EQ(RegistryValue(L"InstallPath"), type == 1 ? app_.path() : "<none>");
    EXPECT_EQ(Record(), 1);
    EXPECT_FALSE(platform::PathExists(app_.path() + "UPDATE\\" + folder_));
    EXPECT_EQ(Lines(app_.path() + "client-closes.log"), 1);
    EXPECT_TRUE(testing_support::WaitUntil([&] { return Lines(app_.path() + "client-starts.log") == 2; }, 5000));

    SendMessageW(FindWindowW(L"QIRACLIENT", nullptr), WM_CLOSE, 0, 0);
    testing_support::WaitUntil([] { return FindWindowW(L"QIRACLIENT", nullptr) == nullptr; }, 3000);
    for (const char* f : {"client-closes.log", "client-starts.log", "UpdateRecord.dat"})
      platform::RemoveFile(app_.path() + f);
    ASSERT_TRUE(testing_support::CreateInstallKey());  // without the values again
  }
}

TEST_F(UpdateDialogTest, FailuresShowTheirMessageAndInstallNothing) {
  struct Case {
    const char* name;
    Release bad;
    const char* message;
    const char* logged;  // the reason in the run log
  };
  const Case cases[] = {
      {"file missing on the server", {"b.txt", "new b", "", "-"}, "网络已中断，请检查网络连接！",
       "error: download failed: b.txt: HTTP 404 (2 attempts)"},
      {"size differs from the list", {"b.txt", "new b", "999"}, "更新过程出现错误,请稍候重试！",
       "error: download failed: a file's size differs from the listed one"},
      {"content differs from its digest", {"b.txt", "new b", "", "bad b"}, "更新过程出现错误,请稍候重试！",
       "error: staged file rejected: b.txt: MD5 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::NginxServer nginx(www_.path());
    ASSERT_TRUE(nginx.ok());
    Prepare({{"a.txt", "new a"}, c.bad}, nginx.port());
    HWND dlg = Start();
    ASSERT_TRUE(dlg);
    SendMessageW(GetDlgItem(dlg, IDC_UPDATE_START), BM_CLICK, 0, 0);
    HWND box = nullptr;
    ASSERT_TRUE(testing_support::WaitUntil([&] { return (box = MessageBoxOfUpdate()) != nullptr; }, 15000));
    EXPECT_EQ(BoxText(box), c.message);
    EXPECT_EQ(GetWindow(box, GW_OWNER), dlg);
    SendMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Record(), 0);
    EXPECT_EQ(ReadFile(platform::NativePath(app_.path() + "a.txt")), "old a.txt");
    EXPECT_EQ(InstalledVersion(), kInstalled);
    EXPECT_EQ(RegistryValue(L"Version"), "<none>");
    EXPECT_EQ(Lines(app_.path() + "client-closes.log"), 0);
    EXPECT_TRUE(Logged(c.logged));
    EXPECT_TRUE(Logged("end: failed: "));
    platform::RemoveFile(app_.path() + "Update.log");
    SendMessageW(FindWindowW(L"QIRACLIENT", nullptr), WM_CLOSE, 0, 0);
    testing_support::WaitUntil([] { return FindWindowW(L"QIRACLIENT", nullptr) == nullptr; }, 3000);
    platform::RemoveFile(app_.path() + "UpdateRecord.dat");
    platform::RemoveFile(app_.path() + "client-closes.log");
    platform::RemoveTree(app_.path() + "UPDATE\\");
  }
}

// A download slow enough to act on while it runs: 160 KiB at 32 KiB/s.
const std::string kSlow(160 * 1024, 'x');

TEST_F(UpdateDialogTest, BackgroundThenTrayDoubleClickRestoresBothWindows) {
  testing_support::NginxServer nginx(www_.path(), {"32k"});
  ASSERT_TRUE(nginx.ok());
  Prepare({{"a.txt", "new a"}, {"big.bin", kSlow}}, nginx.port());
  HWND dlg = Start();
  ASSERT_TRUE(dlg);
  HWND shadow = Shadow();
  ASSERT_TRUE(shadow);
  EXPECT_TRUE(IsWindowVisible(shadow));
  // Only the rim shows: the shadow lies below the dialog in the Z order.
  auto shadowBelow = [&] {
    for (HWND w = GetWindow(dlg, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
      if (w == shadow) return true;
    return false;
  };
  EXPECT_TRUE(shadowBelow());

  SendMessageW(GetDlgItem(dlg, IDC_UPDATE_START), BM_CLICK, 0, 0);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return ItemText(dlg, IDC_UPDATE_PERCENT) == "已下载 50%"; }, 15000));
  for (int id : {IDC_UPDATE_DOWNLOAD_BAR, IDC_UPDATE_PERCENT, IDC_UPDATE_BACKGROUND, IDC_UPDATE_SECOND_CLOSE})
    EXPECT_TRUE(Shown(dlg, id)) << id;
  for (int id : {IDC_UPDATE_CLOSE, IDC_UPDATE_START, IDC_UPDATE_NEW_VERSION, IDC_UPDATE_BUSY_BAR, IDC_UPDATE_NOTES})
    EXPECT_FALSE(Shown(dlg, id)) << id;
  Screenshot("downloading");

  // The shadow follows a move and overhangs the dialog by 4 pixels on every side.
  SetWindowPos(dlg, nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT d{}, s{};
  EXPECT_TRUE(testing_support::WaitUntil([&] {
    GetWindowRect(shadow, &s);
    return s.left == 96 && s.top == 76;
  }, 3000));
  GetWindowRect(dlg, &d);
  EXPECT_EQ(d.right - d.left, 420);
  EXPECT_EQ(d.bottom - d.top, 304);
  EXPECT_EQ(s.right - s.left, 428);
  EXPECT_EQ(s.bottom - s.top, 312);

  SendMessageW(GetDlgItem(dlg, IDC_UPDATE_BACKGROUND), BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindowVisible(dlg));
  EXPECT_FALSE(IsWindowVisible(shadow));
  // A single click, a right click or another icon id does nothing.
  EXPECT_EQ(SendMessageW(dlg, kTrayMessage, IDI_UPDATE, WM_LBUTTONDOWN), 1);
  EXPECT_EQ(SendMessageW(dlg, kTrayMessage, IDI_UPDATE, WM_RBUTTONUP), 1);
  EXPECT_EQ(SendMessageW(dlg, kTrayMessage, 1, WM_LBUTTONDBLCLK), 1);
  EXPECT_FALSE(IsWindowVisible(dlg));
  EXPECT_EQ(SendMessageW(dlg, kTrayMessage, IDI_UPDATE, WM_LBUTTONDBLCLK), 1);
  EXPECT_TRUE(IsWindowVisible(dlg));
  EXPECT_TRUE(IsWindowVisible(shadow));
  EXPECT_TRUE(shadowBelow());

  // Back to the tray (the icon is added again): the last file installs with the dialog hidden.
  ASSERT_EQ(ItemText(dlg, IDC_UPDATE_PERCENT), "已下载 50%");
  SendMessageW(GetDlgItem(dlg, IDC_UPDATE_BACKGROUND), BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindowVisible(dlg));
  bool reappeared = false;
  ASSERT_TRUE(testing_support::WaitUntil([&] {
    reappeared = reappeared || (IsWindow(dlg) && IsWindowVisible(dlg));
    return WaitForSingleObject(update_.get(), 0) == WAIT_OBJECT_0;
  }, 15000));
  EXPECT_FALSE(reappeared);
  EXPECT_EQ(ReadFile(platform::NativePath(app_.path() + "big.bin")), kSlow);
  EXPECT_EQ(Record(), 1);
}

TEST_F(UpdateDialogTest, ClosingDuringTheDownloadEndsAtOnceWithoutInstalling) {
  testing_support::NginxServer nginx(www_.path(), {"16k"});
  ASSERT_TRUE(nginx.ok());
  Prepare({{"big.bin", kSlow}, {"a.txt", "new a"}}, nginx.port());
  HWND dlg = Start();
  ASSERT_TRUE(dlg);
  SendMessageW(GetDlgItem(dlg, IDC_UPDATE_START), BM_CLICK, 0, 0);
  ASSERT_TRUE(Shown(dlg, IDC_UPDATE_PERCENT));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  SendMessageW(GetDlgItem(dlg, IDC_UPDATE_SECOND_CLOSE), BM_CLICK, 0, 0);
  ASSERT_TRUE(Ended(3000));
  EXPECT_EQ(MessageBoxOfUpdate(), nullptr);
  EXPECT_EQ(Record(), -1);
  EXPECT_EQ(ReadFile(platform::NativePath(app_.path() + "a.txt")), "old a.txt");
  EXPECT_EQ(Lines(app_.path() + "client-closes.log"), 0);
  EXPECT_EQ(Lines(app_.path() + "client-starts.log"), 1);
}

}  // namespace
