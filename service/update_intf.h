// Access to the update service: the dispatch query, file transfers and the client's account.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/http.h"
#include "platform/report.h"

struct S_UpdateSerivceAddr {
  std::string Host;
  uint16_t Port = 0;
};

struct S_UpdateInfo {
  std::string Host;  // empty: no answer
  uint16_t Port = 0;
};

struct S_AreaInfo_Province {
  std::string ProvinceCode;  // empty when none
};

// The client's account and its province, from "UserConfig.dat" of the application folder.
// The account is key "Account", its province key "ProvinceCode", both of section "Account";
// missing keys give "".
class CQIRAClientIntf_AccountMgr {
 public:
  // Reads the "UserConfig.dat" of appFolder (ending in its separator).
  explicit CQIRAClientIntf_AccountMgr(std::string appFolder);
  bool GetAccount(std::string& account);
  bool GetAreaInfo(const std::string& account, S_AreaInfo_Province& area);

 private:
  std::string folder_;
};

// Asks the dispatch service which update server serves a province.
class CQIRADispatchIntf {
 public:
  void Initialize(const std::string& dispatchUrl);
  // Sends the request text; fills info (empty Host and the reason when there is no usable answer).
  platform::Status GetUpdateInfo(const std::string& request, S_UpdateInfo& info);

 private:
  std::string url_;
};

// Transfers files from the selected update server.
class CQIRAUpdateIntf {
 public:
  CQIRAUpdateIntf();
  CQIRAUpdateIntf(const std::vector<S_UpdateSerivceAddr>& servers, bool useProxy);
  ~CQIRAUpdateIntf();
  CQIRAUpdateIntf(const CQIRAUpdateIntf&) = delete;
  CQIRAUpdateIntf& operator=(const CQIRAUpdateIntf&) = delete;

  int InitServiceAddr(const S_UpdateSerivceAddr& server, bool useProxy);
  // Longest wait for a connection or for the next bytes, in ms (platform::DefaultTransferTimeoutMs).
  void SetTransferTimeout(int ms);
  // The rate and whole-transfer bounds of every transfer (platform::DefaultTransferBounds).
  void SetTransferBounds(const platform::TransferBounds& bounds);

  // Fetches TYPE/NAME to localPath and gives the file's size; the error says why not (the
  // HTTP status, the bound that was broken, the network's or the file system's reason). With
  // a window and a message, sends partial reports (wParam != lParam) and one completion report
  // with wParam = lParam = the file's size. A body over maxBytes (>= 0) is refused: at the
  // head when its Content-Length says so, else when it grows past it.
  // A transfer cut short keeps what arrived as localPath + ".part" (and the server's validator
  // beside it) when the server named a validator; the next call asks only for the rest.
  platform::ErrorOr<int64_t> GetRemoteFile(unsigned updateType, const std::string& remoteName, const std::string& localPath,
                    platform::WindowHandle window, unsigned message, int64_t maxBytes = -1);
  // Where the last whole file's transfer began: 0, or the size of the partial file it resumed.
  int64_t ResumedFrom() const;

  // Another interface to the same server, proxy choice and timeout, with a connection of its
  // own: a lane of a parallel fetch (transfer/lanes.h).
  std::unique_ptr<CQIRAUpdateIntf> NewLane() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
