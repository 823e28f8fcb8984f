// The silent background update of one component (-silent with an update type other than 1).
#pragma once
#include <cstdint>
#include <string>

class CBackgroundUpdater {
 public:
  CBackgroundUpdater(int32_t updateType, std::string folderName);
  ~CBackgroundUpdater();
  CBackgroundUpdater(const CBackgroundUpdater&) = delete;
  CBackgroundUpdater& operator=(const CBackgroundUpdater&) = delete;

  // One update pass per server; the result of the last pass, false when there was none.
  bool Run();

 private:
  int32_t updateType_;
  std::string folderName_;
};
