// The silent check-and-notify run of the client itself (-silent with update type 1).
#pragma once
#include <cstdint>
#include <string>

class CNotifyUpdater {
 public:
  CNotifyUpdater(int32_t updateType, std::string folderOption);
  ~CNotifyUpdater();
  CNotifyUpdater(const CNotifyUpdater&) = delete;
  CNotifyUpdater& operator=(const CNotifyUpdater&) = delete;

  // False when the update description could not be fetched, true otherwise.
  bool Run();

 private:
  int32_t updateType_;
  std::string folderOption_;
};
