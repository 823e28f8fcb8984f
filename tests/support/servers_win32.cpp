/*
 * Windows side of the servers' client, run under Wine. Requests go through WinHTTP with no proxy.
 * The Linux daemon is started through its Z: path. It gets a lease instead of a process id, which
 * a detached thread renews with a ping every 2 s. Paths are mapped to Linux form, by hand for Z:
 * and through Wine's own export for other drives.
 */
#include <cstdlib>
#include <thread>

#include "platform/fs.h"
#include "platform/handle.h"
#include "platform/wide.h"
#include "platform/windows_header.h"
#include "tests/support/servers_os.h"

namespace testing_support::os {

Reply Http(const std::string& method, const std::string& address, const std::string& pathAndQuery) {
  Reply r;
  size_t colon = address.rfind(':');
  std::wstring host = platform::Widen(address.substr(0, colon));
  INTERNET_PORT port = static_cast<INTERNET_PORT>(std::stoi(address.substr(colon + 1)));
  platform::InternetHandle session(
      WinHttpOpen(L"updtest", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return r.error = "WinHttpOpen failed", r;
  // Resolve and connect time out after 10 s, send and receive after 120 s.
  WinHttpSetTimeouts(session.get(), 10000, 10000, 120000, 120000);
  platform::InternetHandle conn(WinHttpConnect(session.get(), host.c_str(), port, 0));
  std::wstring verb = platform::Widen(method), path = platform::Widen(pathAndQuery);
  // req stays null when the connection failed, so the single check below covers every step.
  // GetLastError then holds the code of whichever call failed.
  platform::InternetHandle req(conn ? WinHttpOpenRequest(conn.get(), verb.c_str(), path.c_str(), nullptr,
                                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                                    : nullptr);
  if (!req || !WinHttpSendRequest(req.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(req.get(), nullptr)) {
    r.error = "request to the test daemon failed, error " + std::to_string(GetLastError());
    return r;
  }
  DWORD status = 0, size = sizeof status;
  // The status comes back as a number; if the query fails, status stays 0.
  WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  char buf[16384];
  DWORD got = 0;
  while (WinHttpReadData(req.get(), buf, sizeof buf, &got) && got > 0) r.body.append(buf, got);
  r.status = static_cast<int>(status);
  return r;
}

bool StartDaemon(const std::string& program, const std::string& args, std::string& error) {
  // Wine starts a Linux program given its Z: path. A Wine process cannot name its own Linux
  // process id, so the daemon ends when it has not been pinged for a while instead; a thread of
  // this process pings it until the process ends (servers.cpp).
  std::string winProgram = "Z:" + program;
  for (char& c : winProgram)
    if (c == '/') c = '\\';
  std::wstring app = platform::Widen(winProgram);
  // argv[0] is the program's quoted Linux path. With --lease-ms 15000 the daemon stops when no
  // request has come for 15 s, which the 2 s pings keep from happening.
  std::wstring cmd = L"\"" + platform::Widen(program) + L"\" " + platform::Widen(args) + L" --lease-ms 15000";
  if (GetFileAttributesW(app.c_str()) == INVALID_FILE_ATTRIBUTES) {
    error = "the test daemon " + program + " is missing (build the native build first)";
    return false;
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(app.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    error = "cannot start the test daemon " + program + ", error " + std::to_string(GetLastError());
    return false;
  }
  // Wrapping the handles closes them; the daemon keeps running.
  platform::Handle process(pi.hProcess), thread(pi.hThread);
  return true;
}

void KeepAlive(const std::string& address) {
  // Runs for the rest of the process and ignores failed pings. When the process ends, the pings
  // stop and the lease runs out.
  std::thread([address] {
    for (;;) {
      Sleep(2000);
      Http("GET", address, "/ping");
    }
  }).detach();
}

std::string ToLinuxPath(const std::string& path) {
  // A Z: path maps by itself: "Z:\tmp\x" gives "/tmp/x".
  if (path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') {
    std::string p = path.substr(2);
    for (char& c : p)
      if (c == '\\') c = '/';
    return p;
  }
  // Wine's own mapping for other drives (C: lives in the prefix).
  using Fn = char*(CDECL*)(const wchar_t*);
  // Looked up at run time. Without it the path is returned unchanged. The returned name is freed
  // with HeapFree.
  auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!fn) return path;
  char* name = fn(platform::Widen(path).c_str());
  if (!name) return path;
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

}  // namespace testing_support::os
