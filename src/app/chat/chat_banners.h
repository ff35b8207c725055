// The two banners of the chat column above the composer. AgentWaitingBanner shows while the command the agent
// runs in the selected session's Agent tab waits for keyboard input, and jumps to that tab; it follows the
// selection. AttachedRequestBanner shows while a received dispatch request is attached to the next message,
// names it on at most two lines and takes it off again. Each takes no space while it has nothing to show.
#pragma once

#include <QtWidgets/QWidget>

#include <optional>
#include <string>

#include "app/platform/view_env.h"

class QLabel;
class QPushButton;

namespace quv {
struct DispatchMessage;
}

namespace quv::app {

class AppModel;

class AgentWaitingBanner final : public QWidget {
  Q_OBJECT
 public:
  AgentWaitingBanner(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  // The session the banner belongs to: the selected one.
  const std::optional<std::string>& sessionID() const { return sessionID_; }
  QPushButton* jumpButton() const { return jump_; }
  // Reads the selection and its agent terminal's waiting mark.
  void refresh();

 private:
  void recolour();

  AppModel& model_;
  const ViewEnv& view_;
  std::optional<std::string> sessionID_;
  QLabel* icon_;
  QLabel* text_;
  QPushButton* jump_;
};

class AttachedRequestBanner final : public QWidget {
  Q_OBJECT
 public:
  AttachedRequestBanner(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  // The banner's text for a request: the title on one line, "답장: " before it for a reply.
  static std::string text(const DispatchMessage& request);
  QLabel* label() const { return text_; }
  QPushButton* removeButton() const { return remove_; }
  // Reads the attached request.
  void refresh();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void recolour();
  // The text cut to two lines of the label's width.
  void fit();

  AppModel& model_;
  const ViewEnv& view_;
  QString full_;
  QLabel* icon_;
  QLabel* text_;
  QPushButton* remove_;
};

}  // namespace quv::app
