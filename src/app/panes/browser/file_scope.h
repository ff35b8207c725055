// FileScope: the request filter of a browser page's profile. A page reads local files only inside the one
// folder its last load granted: every file: request, the page itself, an image, a fetch or an XHR, whose
// path with links resolved is not inside that folder (or does not exist) is blocked. Runs on the GUI thread.
#pragma once

#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>

#include <string>
#include <vector>

namespace quv::app {

class FileScope final : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
 public:
  explicit FileScope(QObject* parent = nullptr) : QWebEngineUrlRequestInterceptor(parent) {}

  // The folder file requests may read from now on (links resolved here); empty: none.
  void setRoot(const std::string& folder);
  const std::string& root() const { return root_; }
  // Whether `path` (links resolved; a missing file is outside) lies in the root or is the root.
  bool allows(const std::string& path) const;
  // The file URLs blocked so far, oldest first.
  const std::vector<std::string>& blocked() const { return blocked_; }

  void interceptRequest(QWebEngineUrlRequestInfo& info) override;

 private:
  std::string root_;
  std::vector<std::string> blocked_;
};

}  // namespace quv::app
