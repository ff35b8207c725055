// SessionPreviewBar: in place of the composer while a closed session is selected: it says the transcript is
// read-only and offers "열기", the window's default action (Return), unless another instance of the app
// holds the session, which the hint then says instead.
#pragma once

#include <QtWidgets/QWidget>

#include <string>

#include "app/platform/view_env.h"

class QLabel;
class QShortcut;

namespace quv::app {

class AppModel;
class QuvButton;

class SessionPreviewBar final : public QWidget {
  Q_OBJECT
 public:
  SessionPreviewBar(AppModel& model, const ViewEnv& view, std::string sessionID, QWidget* parent = nullptr);

  // Reads whether the session is in use.
  void refresh();
  const std::string& sessionID() const { return id_; }
  QuvButton* openButton() const { return open_; }
  QLabel* hint() const { return hint_; }

 private:
  void open();

  AppModel& model_;
  std::string id_;
  QLabel* hint_;
  QuvButton* open_;
  QShortcut* returnKey_;
  QShortcut* enterKey_;
};

}  // namespace quv::app
