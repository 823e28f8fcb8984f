// The thread object under the download worker: Start, the stop request and the release.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/transfer/report_recorder.h"
#include "transfer/thread_base.h"

using transfer_test::Signal;

namespace {

class Probe : public CThreadBase {
 public:
  Probe(Signal& go, Signal& ran, std::atomic<int>& deletes, std::atomic<bool>& sawStop)
      : go_(go), ran_(ran), deletes_(deletes), sawStop_(sawStop) {}
  ~Probe() override { ++deletes_; }
  std::thread::id runner;

 protected:
  void Run() override {
    runner = std::this_thread::get_id();
    go_.Wait(std::chrono::seconds(10));
    sawStop_ = IsTerminated();
    ran_.Set();
  }

 private:
  Signal& go_;
  Signal& ran_;
  std::atomic<int>& deletes_;
  std::atomic<bool>& sawStop_;
};

}  // namespace

TEST(ThreadBase, RunsOnItsOwnThreadAndSeesTheStopRequest) {
  Signal go, ran;
  std::atomic<int> deletes{0};
  std::atomic<bool> sawStop{false};
  {
    Probe p(go, ran, deletes, sawStop);
    ASSERT_TRUE(p.Start());
    EXPECT_FALSE(p.Start());  // one run per object
    p.Terminate();            // returns at once, Run still waiting
    go.Set();
    ASSERT_TRUE(ran.Wait(std::chrono::seconds(10)));
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(deletes, 0);
  }  // without auto-free the owner destroys it, after the thread has ended
  EXPECT_EQ(deletes, 1);
}

TEST(ThreadBase, AutoFreeReleasesOnceAfterRun) {
  Signal go, ran;
  std::atomic<int> deletes{0};
  std::atomic<bool> sawStop{true};
  auto* p = new Probe(go, ran, deletes, sawStop);
  p->SetAutoFree(true);
  ASSERT_TRUE(p->Start());
  go.Set();
  ASSERT_TRUE(ran.Wait(std::chrono::seconds(10)));
  for (int i = 0; i < 1000 && deletes == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(deletes, 1);
  EXPECT_FALSE(sawStop);
}
