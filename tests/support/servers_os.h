// The OS part of the test servers' client: talking HTTP to the control daemon and starting it.
#pragma once
#include <string>

namespace testing_support::os {

struct Reply {
  int status = 0;       // 0: no answer at all
  std::string body;
  std::string error;    // why there was no answer
};

// One request to http://address/pathAndQuery, proxies never used.
Reply Http(const std::string& method, const std::string& address, const std::string& pathAndQuery);

// Starts the native daemon program with these arguments; it ends when this process ends.
bool StartDaemon(const std::string& program, const std::string& args, std::string& error);

// Whatever the started daemon needs to notice this process's end (a ping lease under Wine).
void KeepAlive(const std::string& address);

// The Linux path of a path of this build.
std::string ToLinuxPath(const std::string& path);

}  // namespace testing_support::os
