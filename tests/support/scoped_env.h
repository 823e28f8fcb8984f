// An environment variable set for one test and put back afterwards.
#pragma once
#include <string>

namespace testing_support {

class ScopedEnv {
 public:
  // An empty value removes the variable.
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

}  // namespace testing_support
