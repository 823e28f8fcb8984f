/*
 * Hands indexes 0..count-1 out in order to up to n lanes: lane 0 on the caller's thread with its
 * transfer, the rest on threads of their own, each opening a transfer on its first file. One mutex
 * guards next, done, over and the first failure; the condition variable wakes waiting lanes after
 * each file.
 */
#include "transfer/lanes.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "service/update_intf.h"

namespace transfer {

namespace {

// Files that must have gone through before each further lane opens.
constexpr size_t kFilesPerLane = 2;

}  // namespace

int ClampLanes(int lanes) { return std::clamp(lanes, 1, kMaxLanes); }

platform::Status RunLanes(CQIRAUpdateIntf& first, int lanes, size_t count,
                          const std::function<std::unique_ptr<CQIRAUpdateIntf>()>& open, const LaneWork& work,
                          const std::function<bool()>& stopped) {
  // Never more lanes than files, and at least one: lanes 3 with count 1 gives 1, and count 0 gives
  // 1, whose first take ends it.
  const size_t n = std::min(static_cast<size_t>(ClampLanes(lanes)), std::max<size_t>(count, 1));
  std::mutex lock;
  std::condition_variable changed;
  size_t next = 0, done = 0;
  bool over = false;  // a stop or a failure: no file starts any more
  std::optional<platform::Error> failure;

  // The next index for lane k, or false when the lane ends.
  auto take = [&](size_t k, size_t& index) {
    std::unique_lock<std::mutex> hold(lock);
    // Lane k waits until k*kFilesPerLane files have succeeded: lane 2 starts after 4, and lane 0
    // never waits.
    changed.wait(hold, [&] { return over || next >= count || done >= k * kFilesPerLane; });
    if (!over && next < count && stopped && stopped()) over = true;
    if (over || next >= count) {
      changed.notify_all();
      return false;
    }
    index = next++;
    return true;
  };
  auto lane = [&](size_t k, CQIRAUpdateIntf* transfer) {
    std::unique_ptr<CQIRAUpdateIntf> own;
    for (size_t index = 0; take(k, index);) {
      if (!transfer) {
        own = open();
        transfer = own.get();
      }
      platform::Status result = work(*transfer, index);
      std::lock_guard<std::mutex> hold(lock);
      if (result.ok()) {
        ++done;
      } else {
        if (!failure) failure = result.release_error();
        over = true;
      }
      changed.notify_all();
    }
  };

  std::vector<std::thread> others;
  for (size_t k = 1; k < n; ++k) others.emplace_back(lane, k, nullptr);
  lane(0, &first);
  // Every lane must end before returning, since the lanes refer to this function's locals.
  for (auto& t : others) t.join();
  if (failure) return *failure;
  return {};
}

}  // namespace transfer
