/*
 * Copies the installed version, the new version and the website into the notify dialog, runs it
 * modally and returns its end code.
 */
#include "ui/notice.h"

#include "ui/dlg_notify.h"

namespace ui {

int ShowNewVersionNotice(const std::string& currentVersion, const std::string& newVersion,
                         const std::string& website) {
  CDlgNotify notice;
  notice.m_strCurrentVersion = currentVersion;
  notice.m_strNewVersion = newVersion;
  notice.m_strWebsite = website;
  return static_cast<int>(notice.DoModal());
}

}  // namespace ui
