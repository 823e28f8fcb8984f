/*
 * Sets an environment variable for the life of a ScopedEnv and puts the previous state back in the
 * destructor. Both platforms treat an empty value as removing the variable.
 */
#include "tests/support/scoped_env.h"

#include <cstdlib>

namespace testing_support {
namespace {

void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());  // an empty value removes it
#else
  // POSIX setenv would store an empty value, so the variable is unset here to match the Windows
  // branch.
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  const char* old = std::getenv(name);
  // had_ records whether the variable existed, so one that was absent is removed again on
  // destruction.
  had_ = old != nullptr;
  old_ = old ? old : "";
  SetEnv(name, value);
}

ScopedEnv::~ScopedEnv() { SetEnv(name_, had_ ? old_ : std::string()); }

}  // namespace testing_support
