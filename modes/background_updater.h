// The silent background update of one component (-silent with an update type other than 1).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "service/update_intf.h"

class CBackgroundUpdater {
 public:
  // Finds the update server (client type "Client", default province "35") and forms the folders.
  CBackgroundUpdater(int32_t updateType, std::string folderName);
  ~CBackgroundUpdater();
  CBackgroundUpdater(const CBackgroundUpdater&) = delete;
  CBackgroundUpdater& operator=(const CBackgroundUpdater&) = delete;

  // One update pass per server; the result of the last pass, false when there was none.
  bool Run();
  // One complete update against the server selected last; false only when the component list
  // could not be fetched.
  bool UpdatePass();

 private:
  int32_t updateType_;
  std::string folderName_;
  bool proxyEnabled_ = true;
  std::vector<S_UpdateSerivceAddr> servers_;
  std::unique_ptr<CQIRAUpdateIntf> transfer_;
  std::string targetFolder_;
  std::string stagingFolder_;
  std::string appFolder_;
  std::string componentListName_;
};
