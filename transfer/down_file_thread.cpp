#include "transfer/down_file_thread.h"

#include <new>
#include <utility>

#include "transfer/fetch.h"
#include "transfer/lanes.h"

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

// A run ends after the last file, at a stop request (tested before each file is started, no
// report) or after the failure report of a file whose two calls both failed. With several lanes
// the files under way run to their end first, so that nothing follows the failure report, and
// the lanes' reports reach the window one at a time. Only the first server is used: the dialog
// counts one completion report per file, so a second pass over another server would fetch into
// a staging folder it is already installing from.
void CDownFileThread::Run() {
  std::lock_guard<std::mutex> hold(lock_);
  // Out of memory on this thread ends the download like a failed file, never the process.
  try {
    CQIRAUpdateIntf transfer;
    if (servers_.empty()) return;
    transfer.InitServiceAddr(servers_.front(), useProxy_);
    transfer.SetTransferBounds(bounds_);
    platform::ReportGate gate(window_);
    std::mutex listening;
    platform::Status result = transfer::RunLanes(
        transfer, lanes_, files_.size(), [&] { return transfer.NewLane(); },
        [&](CQIRAUpdateIntf& lane, size_t i) -> platform::Status {
          auto size = sizes_.find(files_[i]);
          UPD_TRY_ASSIGN(FetchedFile done, FetchOne(lane, updateType_, files_[i], stagingFolder_, 2, window_,
                                                    reportMessage_, size == sizes_.end() ? -1 : size->second));
          std::lock_guard<std::mutex> one(listening);
          if (onFetched_) onFetched_(done);
          return {};
        },
        [this] { return IsTerminated(); });
    if (!result.ok()) failure_ = result.release_error();
  } catch (const std::bad_alloc&) {
    failure_ = platform::MakeError(platform::ErrorCode::Internal, "out of memory");
  }
  // Sent while holding the lock: the dialog answers it with a message box and Terminate.
  if (!failure_.reason.empty()) platform::SendReport(window_, reportMessage_, 0, -1);
}

platform::Error CDownFileThread::Failure() const { return failure_; }
