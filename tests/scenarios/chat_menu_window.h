// The main window's menu bar with its "대화" menu drawn open below it, signed in with nothing selected: the
// items that need a session are off, the others on, each with its key.
#pragma once

#include <QtWidgets/QMainWindow>

#include <memory>

#include "app/model/app_model.h"
#include "app/updater/app_updater.h"
#include "scenario.h"
#include "support/app/recording_topics.h"

namespace quv::scenarios {

class ChatMenuWindow : public QMainWindow {
 public:
  explicit ChatMenuWindow(Context& context);
  ~ChatMenuWindow() override;

 private:
  test::RecordingTopicsSetup setup_;
  std::unique_ptr<app::AppModel> model_;
  std::unique_ptr<app::AppUpdater> updater_;
};

}  // namespace quv::scenarios
