// The download worker of the update dialog: fetches the download list on its own thread and
// reports a file that fails twice to the dialog's window.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "description/file_entry.h"
#include "platform/report.h"
#include "service/update_intf.h"
#include "transfer/fetch.h"
#include "transfer/thread_base.h"

class CDownFileThread : public CThreadBase {
 public:
  // The update type starts as 1, the staging folder and the file list empty.
  CDownFileThread(std::vector<S_UpdateSerivceAddr> servers, bool useProxy, platform::WindowHandle window,
                  unsigned reportMessage);
  ~CDownFileThread() override;

  // The folder that receives the files; a final "\" is appended when missing.
  void SetStagingFolder(std::string folder);
  // Replaces the file list under the lock; call before Start only.
  void SetFileList(const DownloadList& names);
  void SetUpdateType(unsigned updateType);
  // How many files are fetched at once (transfer/lanes.h); 1 at first. Set before Start.
  void SetLanes(int lanes) { lanes_ = lanes; }
  // The listed size of each name, the most its body may hold; set before Start.
  void SetFileSizes(SizeBounds sizes) { sizes_ = std::move(sizes); }
  // The rate and whole-transfer bounds of each transfer; set before Start.
  void SetTransferBounds(const platform::TransferBounds& bounds) { bounds_ = bounds; }
  // Called on the worker's thread for each file that arrived whole; set before Start.
  void SetFetchListener(FetchListener listener) { onFetched_ = std::move(listener); }
  // Why the run ended with a failure report; read it while handling that report.
  platform::Error Failure() const;

 protected:
  // One pass over the file list with the first server; see the .cpp for how a run ends.
  void Run() override;

 private:
  platform::WindowHandle window_;
  unsigned reportMessage_;
  std::vector<S_UpdateSerivceAddr> servers_;
  bool useProxy_;
  std::string stagingFolder_;
  DownloadList files_;
  std::mutex lock_;  // guards files_; Run holds it for its whole run
  unsigned updateType_ = 1;
  int lanes_ = 1;
  SizeBounds sizes_;
  platform::TransferBounds bounds_ = platform::DefaultTransferBounds();
  FetchListener onFetched_;
  platform::Error failure_;
};
