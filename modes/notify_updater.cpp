#include "modes/notify_updater.h"

CNotifyUpdater::CNotifyUpdater(int32_t updateType, std::string folderOption)
    : updateType_(updateType), folderOption_(std::move(folderOption)) {}

CNotifyUpdater::~CNotifyUpdater() = default;

bool CNotifyUpdater::Run() { return false; }
