// A thread object: Start runs Run on a new thread; Terminate only asks Run to stop.
#pragma once
#include <atomic>
#include <thread>

class CThreadBase {
 public:
  CThreadBase();
  // Waits for a running thread unless it runs auto-free (then the thread itself destroys us).
  virtual ~CThreadBase();
  CThreadBase(const CThreadBase&) = delete;
  CThreadBase& operator=(const CThreadBase&) = delete;

  // Runs Run on a new thread; false when it is already started or no thread can be had.
  // With auto-free set, the object is deleted right after Run returns: the caller must not
  // touch it after Start unless it knows Run is still going (as during a report it handles).
  virtual bool Start();
  // Raises the stop request and returns at once; a transfer in progress runs to its end.
  virtual void Terminate();

  // True: the object deletes itself (it must come from new) once Run has returned. Set before Start.
  void SetAutoFree(bool autoFree);

 protected:
  virtual void Run() = 0;
  bool IsTerminated() const;

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool autoFree_ = false;
  bool started_ = false;
};
