// The dialog's workers: the check, the download and the installation, off the window's thread.
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "transfer/down_file_thread.h"
#include "update/run_guard.h"
#include "ui/update_model.h"

namespace ui {

namespace {

// Lets the dialog stop the download worker only while the worker exists: the worker clears
// the link as the first step of its release, under the same lock the dialog holds while it
// asks for the stop.
struct WorkerLink {
  std::mutex lock;
  CDownFileThread* worker = nullptr;
};

class DialogWorker : public CDownFileThread {
 public:
  DialogWorker(std::shared_ptr<WorkerLink> link, std::vector<S_UpdateSerivceAddr> servers, bool proxy,
               platform::WindowHandle window)
      : CDownFileThread(std::move(servers), proxy, window, platform::kReportMessage), link_(std::move(link)) {
    std::lock_guard<std::mutex> hold(link_->lock);
    link_->worker = this;
  }
  ~DialogWorker() override {
    std::lock_guard<std::mutex> hold(link_->lock);
    link_->worker = nullptr;
  }

 private:
  std::shared_ptr<WorkerLink> link_;
};

// A worker thread that is never waited for: it owns what it needs through the shared job.
template <typename Work>
bool StartDetached(Work work) {
  try {
    std::thread([work = std::move(work)]() mutable {
      // Out of memory on a worker ends the process with a line in the log, never a crash dialog.
      try {
        work();
      } catch (const std::bad_alloc&) {
        update::OutOfMemory();
      }
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

// What the dialog and its workers share.
struct UpdateDialogWork::Job {
  Job(update::RunEnvironment env, Post post)
      : engine(update::PolicyOf(update::Mode::Dialog), std::move(env)), post(std::move(post)) {}
  update::UpdateEngine engine;  // each step runs on one thread at a time, one after the other
  const Post post;
  mutable std::mutex lock;  // guards what follows
  update::Release release;
  platform::Status installed;
  std::string outcome;
  std::shared_ptr<WorkerLink> worker;  // the download worker's link while it may run
};

UpdateDialogWork::UpdateDialogWork(update::RunEnvironment env, Post post)
    : job_(std::make_shared<Job>(std::move(env), std::move(post))) {}

UpdateDialogWork::~UpdateDialogWork() { StopDownload(); }

bool UpdateDialogWork::StartCheck() {
  return StartDetached([job = job_] {
    job->engine.Discover();
    auto checked = job->engine.Check();
    {
      std::lock_guard<std::mutex> hold(job->lock);
      if (!checked.ok()) {
        job->outcome = "failed: " + checked.error().reason;
      } else {
        job->release = checked.release_value();
        if (job->release.installList.empty()) job->engine.Log("nothing to update");
        job->outcome = job->release.installList.empty() ? "nothing to update" : "closed with the update offered";
      }
    }
    job->post(platform::kCheckDoneMessage);
  });
}

update::Release UpdateDialogWork::OnCheckDone() const {
  std::lock_guard<std::mutex> hold(job_->lock);
  return job_->release;
}

bool UpdateDialogWork::StartDownload(platform::WindowHandle window) {
  std::lock_guard<std::mutex> hold(job_->lock);
  if (job_->worker || job_->release.downloadList.empty() || !progress_.Finished()) return false;
  progress_.Start(job_->release.installList, job_->release.downloadList.size());
  job_->engine.Log("download of " + std::to_string(job_->release.downloadList.size()) + " files started by the user");
  auto link = std::make_shared<WorkerLink>();
  const DiscoveryResult& found = job_->engine.discovery();
  auto* worker = new DialogWorker(link, found.Servers, found.ProxyEnabled, window);
  worker->SetStagingFolder(job_->engine.folders().staging);
  worker->SetFileList(job_->release.downloadList);
  worker->SetUpdateType(static_cast<unsigned>(job_->engine.environment().updateType));
  worker->SetLanes(job_->engine.environment().parallelDownloads);
  worker->SetFileSizes(ListedSizes(job_->release.installList));
  worker->SetTransferBounds(job_->engine.environment().transferBounds);
  worker->SetFetchListener([job = job_](const FetchedFile& f) { job->engine.LogFetched(f); });
  worker->SetAutoFree(true);
  job_->worker = link;
  if (!worker->Start()) {
    job_->worker.reset();
    delete worker;
    progress_.Start({}, 0);
    job_->engine.Log("error: no thread for the download");
    job_->outcome = "failed: no thread for the download";
    return false;
  }
  job_->outcome = "closed during the download";
  return true;
}

void UpdateDialogWork::Fail(const std::string& reason) {
  job_->engine.Log("error: " + reason);
  std::lock_guard<std::mutex> hold(job_->lock);
  job_->outcome = "failed: " + reason;
}

ReportOutcome UpdateDialogWork::OnReport(uintptr_t wParam, intptr_t lParam) {
  ReportOutcome outcome = progress_.OnReport(wParam, lParam);
  switch (outcome) {
    case ReportOutcome::NetworkFailure: {
      // The worker waits for this report to be handled, so it is still there to be asked.
      std::string why = "unknown reason";
      if (auto link = job_->worker) {
        std::lock_guard<std::mutex> hold(link->lock);
        if (link->worker) why = link->worker->Failure().reason;
      }
      Fail("download failed: " + why);
      break;
    }
    case ReportOutcome::SizeMismatch:
      Fail("download failed: a file's size differs from the listed one");
      break;
    case ReportOutcome::Complete: {
      installing_ = true;
      bool started = StartDetached([job = job_] {
        update::Release release;
        {
          std::lock_guard<std::mutex> hold(job->lock);
          release = job->release;
        }
        platform::Status installed = job->engine.Install(release);
        {
          std::lock_guard<std::mutex> hold(job->lock);
          job->installed = installed;
          job->outcome = job->engine.outcome();
        }
        job->post(platform::kInstallDoneMessage);
      });
      if (!started) {
        {
          std::lock_guard<std::mutex> hold(job_->lock);
          job_->installed = platform::MakeError(platform::ErrorCode::Internal, "no thread for the installation");
        }
        Fail("no thread for the installation");
        job_->post(platform::kInstallDoneMessage);
      }
      break;
    }
    case ReportOutcome::Ignored:
    case ReportOutcome::Progress:
      break;
  }
  return outcome;
}

InstallEnd UpdateDialogWork::OnInstallDone() {
  installing_ = false;
  std::lock_guard<std::mutex> hold(job_->lock);
  return job_->installed.ok() ? InstallEnd::Installed : InstallEnd::Failed;
}

void UpdateDialogWork::StopDownload() {
  std::shared_ptr<WorkerLink> link;
  {
    std::lock_guard<std::mutex> hold(job_->lock);
    link = std::move(job_->worker);
  }
  if (!link) return;
  std::lock_guard<std::mutex> hold(link->lock);
  if (link->worker) link->worker->Terminate();
}

void UpdateDialogWork::RecordFailure() {
  update::Release release;
  {
    std::lock_guard<std::mutex> hold(job_->lock);
    release = job_->release;
  }
  job_->engine.RecordFailure(release);
}

std::string UpdateDialogWork::Outcome() const {
  std::lock_guard<std::mutex> hold(job_->lock);
  return job_->outcome.empty() ? "closed during the check" : job_->outcome;
}

}  // namespace ui
