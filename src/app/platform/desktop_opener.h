// Opens web addresses and folders with the desktop's handlers (xdg-open and the portal, through Qt).
#pragma once

#include "app/model/runtime/opener.h"

namespace quv::app {

class DesktopOpener final : public Opener {
 public:
  bool openUrl(const QUrl& url) override;
  bool openFolder(const std::filesystem::path& folder) override;
};

}  // namespace quv::app
