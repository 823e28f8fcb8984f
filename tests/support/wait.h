// Polling for something another process or thread does.
#pragma once
#include <functional>

namespace testing_support {

// Asks pred every few milliseconds until it holds (true) or timeoutMs has passed (false).
bool WaitUntil(const std::function<bool()>& pred, unsigned timeoutMs);

}  // namespace testing_support
