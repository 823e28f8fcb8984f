// Fetching several files at once: a list is handed out in order to up to N lanes, each with its
// own transfer interface (its own kept-alive connection), so that a far server's round trips
// overlap. With one lane everything runs on the caller's thread, as a plain loop would.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/error.h"
#include "settings/run_limits.h"

class CQIRAUpdateIntf;

namespace transfer {

inline constexpr int kMaxLanes = settings::kMaxParallelDownloads;

// Within 1..kMaxLanes.
int ClampLanes(int lanes);

// Does work(lane's transfer, index) for the indexes 0..count-1, started in order. The first lane
// is first (on the caller's thread); open makes each further lane's transfer when it starts.
// Lane k opens only after 2k files went through: a short list, or a server that fails its
// first files, costs one connection and keeps today's order. A failure or stopped() (asked
// before each file) starts no further file; files under way run to their end. Returns once
// every lane has ended: the first failure, or success.
using LaneWork = std::function<platform::Status(CQIRAUpdateIntf&, size_t)>;
platform::Status RunLanes(CQIRAUpdateIntf& first, int lanes, size_t count,
                          const std::function<std::unique_ptr<CQIRAUpdateIntf>()>& open, const LaneWork& work,
                          const std::function<bool()>& stopped = {});

}  // namespace transfer
