#include "ui/update_model.h"

#include "platform/fs.h"
#include "platform/strings.h"
#include "settings/config_file.h"
#include "settings/layout.h"

namespace ui {

namespace {

// Which of kStateControls each state shows:
//                 close start dlbar status newver busy  pct   back  close2 notes
constexpr StateRow kStates[] = {
    {DialogState::Checking, kBackChecking, kCheckingText,
     {false, false, false, true, false, true, false, false, false, false}},
    {DialogState::NoUpdate, kBackDone, kNoUpdateText,
     {true, false, false, true, false, false, false, false, false, false}},
    {DialogState::UpdateAvailable, kBackNotes, "",
     {false, true, false, false, true, false, false, false, true, true}},
    {DialogState::Downloading, kBackDownload, "",
     {false, false, true, false, false, false, true, true, true, false}},
};

}  // namespace

const StateRow& StateOf(DialogState state) {
  for (const StateRow& row : kStates)
    if (row.state == state) return row;
  return kStates[0];
}

std::vector<std::pair<int, bool>> Visibility(DialogState state) {
  const StateRow& row = StateOf(state);
  std::vector<std::pair<int, bool>> out;
  for (size_t i = 0; i < kStateControls.size(); ++i) out.emplace_back(kStateControls[i], row.shown[i]);
  return out;
}

std::string NewVersionText(const std::string& version) { return "发现新版本：" + version; }

std::string PercentText(int completed, int total) {
  long long percent = total > 0 ? static_cast<long long>(completed) * 100 / total : 0;
  return "已下载 " + std::to_string(percent) + "%";
}

void DownloadProgress::Start(const InstallList& installList, size_t downloadCount) {
  installList_ = installList;
  counted_.assign(installList_.size(), false);
  firstOpen_ = 0;
  downloadCount_ = downloadCount;
  completed_ = 0;
  finished_ = downloadCount == 0;
}

ReportOutcome DownloadProgress::OnReport(uintptr_t wParam, intptr_t lParam) {
  if (finished_) return ReportOutcome::Ignored;
  if (lParam == -1) {
    finished_ = true;
    return ReportOutcome::NetworkFailure;
  }
  if (static_cast<intptr_t>(wParam) != lParam) return ReportOutcome::Ignored;
  // The worker fetches several files at once, so files may complete out of list order: the
  // size must be that of an entry not yet completed, the earliest such entry first. One report
  // more than there are entries cannot be checked against a size: a mismatch.
  while (firstOpen_ < counted_.size() && counted_[firstOpen_]) ++firstOpen_;
  size_t match = firstOpen_;
  while (match < installList_.size() &&
         (counted_[match] ||
          static_cast<long long>(wParam) != platform::ReadLeadingInt(installList_[match].Size).value_or(0)))
    ++match;
  if (match >= installList_.size()) {
    finished_ = true;
    return ReportOutcome::SizeMismatch;
  }
  counted_[match] = true;
  ++completed_;
  if (static_cast<size_t>(completed_) == downloadCount_) {
    finished_ = true;
    return ReportOutcome::Complete;
  }
  return ReportOutcome::Progress;
}

SkinColour ReadSkinColour(const std::string& appFolder) {
  SkinColour c;
  const std::string path = appFolder + settings::kSkinFile;
  if (!platform::PathExists(path)) return c;
  CCryptConfigFile skin(path, settings::SettingsKeyText());
  std::string name;
  skin.ReadString("SKIN", "SKININDEX", "default", name);
  c.r = skin.ReadInteger(name, "R", 0);
  c.g = skin.ReadInteger(name, "G", 101);
  c.b = skin.ReadInteger(name, "B", 178);
  return c;
}

WindowRect ShadowRect(const WindowRect& d) { return {d.left - 4, d.top - 4, d.right + 4, d.bottom + 4}; }

}  // namespace ui
