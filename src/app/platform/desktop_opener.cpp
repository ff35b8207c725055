/*
 * Passes addresses and folders alike to QDesktopServices::openUrl, folders as file URLs, and
 * returns its answer.
 */
#include "app/platform/desktop_opener.h"

#include <QtGui/QDesktopServices>

namespace quv::app {

bool DesktopOpener::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool DesktopOpener::openFolder(const std::filesystem::path& folder) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

}  // namespace quv::app
