#include "transfer/down_file_thread.h"

#include <utility>

#include "transfer/fetch.h"

CDownFileThread::CDownFileThread(std::vector<S_UpdateSerivceAddr> servers, bool useProxy,
                                 platform::WindowHandle window, unsigned reportMessage)
    : window_(window), reportMessage_(reportMessage), servers_(std::move(servers)), useProxy_(useProxy) {}

CDownFileThread::~CDownFileThread() = default;

void CDownFileThread::SetStagingFolder(std::string folder) {
  if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
  stagingFolder_ = std::move(folder);
}

void CDownFileThread::SetFileList(const DownloadList& names) {
  std::lock_guard<std::mutex> hold(lock_);
  files_ = names;
}

void CDownFileThread::SetUpdateType(unsigned updateType) { updateType_ = updateType; }

// A run ends after the last file, at a stop request (tested before each file, no report) or
// after the failure report of a file whose two calls both failed. Only the first server is used:
// the dialog counts one completion report per file, so a second pass over another server would
// fetch into a staging folder it is already installing from.
void CDownFileThread::Run() {
  std::lock_guard<std::mutex> hold(lock_);
  CQIRAUpdateIntf transfer;
  if (servers_.empty()) return;
  transfer.InitServiceAddr(servers_.front(), useProxy_);
  for (const auto& name : files_) {
    if (IsTerminated()) return;
    auto fetched = FetchOne(transfer, updateType_, name, stagingFolder_, 2, window_, reportMessage_);
    if (!fetched.ok()) {
      failure_ = fetched.release_error();
      // Sent while holding the lock: the dialog answers it with a message box and Terminate.
      platform::SendReport(window_, reportMessage_, 0, -1);
      return;
    }
    if (onFetched_) onFetched_(fetched.value());
  }
}

platform::Error CDownFileThread::Failure() const { return failure_; }
