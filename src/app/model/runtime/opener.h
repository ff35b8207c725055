// Opening a web address or a folder with the desktop's handlers (the platform's implementation goes through
// the desktop; tests record the requests).
#pragma once

#include <QtCore/QUrl>

#include <filesystem>

namespace quv::app {

class Opener {
 public:
  virtual ~Opener() = default;
  // Gives whether a handler took the request.
  virtual bool openUrl(const QUrl& url) = 0;
  virtual bool openFolder(const std::filesystem::path& folder) = 0;
};

}  // namespace quv::app
