#include "modes/background_updater.h"

CBackgroundUpdater::CBackgroundUpdater(int32_t updateType, std::string folderName)
    : updateType_(updateType), folderName_(std::move(folderName)) {}

CBackgroundUpdater::~CBackgroundUpdater() = default;

bool CBackgroundUpdater::Run() { return false; }
