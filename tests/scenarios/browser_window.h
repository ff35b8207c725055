// The browser pane's states for the screenshots: a session's pane with nothing loaded, a loaded page from the
// session's folder, a failed load, and the chat's page offer banner for an HTML file and for a local server.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "app/controls/pane_layout.h"
#include "scenario.h"

namespace quv::app {
class AppModel;
class BrowserStore;
}  // namespace quv::app

namespace quv::scenarios {

enum class BrowserScene { placeholder, loaded, failure, offerFile, offerServer };

class BrowserWindow final : public QWidget {
 public:
  BrowserWindow(Context& context, BrowserScene scene, QWidget* parent = nullptr);
  ~BrowserWindow() override;

 private:
  app::PaneLayout layout_;
  std::unique_ptr<app::BrowserStore> store_;
  std::unique_ptr<app::AppModel> model_;
};

}  // namespace quv::scenarios
