/*
 * Checks each file: request by turning the root and the requested path into canonical text and
 * comparing the two. A root that is empty or cannot be resolved is stored as empty, which refuses
 * every file.
 */
#include "app/panes/browser/file_scope.h"

#include <filesystem>
#include <system_error>

namespace quv::app {

namespace {

std::string canonical(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? std::string() : resolved.string();
}

}  // namespace

void FileScope::setRoot(const std::string& folder) { root_ = folder.empty() ? std::string() : canonical(folder); }

bool FileScope::allows(const std::string& path) const {
  if (root_.empty()) return false;
  const std::string resolved = canonical(path);
  if (resolved.empty()) return false;
  if (resolved == root_) return true;
  // The trailing slash keeps siblings out: with root /a/b, /a/bc does not match "/a/b/". The root
  // "/" already ends in one.
  const std::string prefix = root_ == "/" ? root_ : root_ + "/";
  return resolved.starts_with(prefix);
}

void FileScope::interceptRequest(QWebEngineUrlRequestInfo& info) {
  const QUrl url = info.requestUrl();
  if (url.scheme().compare(u"file", Qt::CaseInsensitive) != 0) return;
  if (url.host().isEmpty() && allows(url.toLocalFile().toStdString())) return;
  info.block(true);
  blocked_.push_back(url.toString().toStdString());
}

}  // namespace quv::app
