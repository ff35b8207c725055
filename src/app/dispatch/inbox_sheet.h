// InboxSheet: the window-modal sheet in which the user reads the requests other sessions sent to the selected
// session. It lists the unread requests (the service's order, one selected by id), opens one (which marks it
// read on the service) and then closes or attaches it to the session's next prompt; from the list it can hand
// over to the dispatch sessions sheet. A row whose message came under keys other than the ones pinned for its
// sender's device offers to accept them. Everything another session wrote is shown as plain text in its escaped
// form; links are text and are never opened. Loads retry through the shared driver while the service cannot
// be reached.
#pragma once

#include <QtWidgets/QDialog>
#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

#include "app/dispatch/dispatch_sheet_driver.h"
#include "app/platform/view_env.h"
#include "engine/dispatch/dispatch_records.h"

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace quv::app {

class InboxSheet : public QDialog {
  Q_OBJECT
 public:
  InboxSheet(AppModel& model, const ViewEnv& view, DispatchSheetOptions options = {}, QWidget* parent = nullptr);
  ~InboxSheet() override;

  const std::optional<DispatchInbox>& inbox() const { return inbox_; }
  const std::optional<std::string>& picked() const { return picked_; }
  const std::optional<DispatchMessage>& reading() const { return reading_; }
  const std::optional<std::string>& error() const { return error_; }
  bool busy() const { return driver_->busy(); }
  DispatchSheetDriver& driver() const { return *driver_; }

  // Selects the message with this id in the list, as a click does; none clears the selection.
  void pick(const std::optional<std::string>& id);
  // The list's actions and the detail's.
  void read();
  void toSessions();
  void instruct();
  // The action of a row whose message came under keys other than its sender device's pinned ones: the user
  // accepts them, and the list loads again.
  void acceptKey(const std::string& id);

  void done(int result) override;

 private:
  QCoro::Task<bool> load();
  QCoro::Task<> reading(std::string id);
  QCoro::Task<> accepting(DispatchMessage::NewKey change);
  void redraw();
  void fillList();
  void fillDetail(const DispatchMessage& message);
  QString timeOf(const DispatchMessage& message) const;

  AppModel& model_;
  const ViewEnv& view_;
  DispatchSheetDriver* driver_;
  std::optional<DispatchInbox> inbox_;
  std::optional<std::string> picked_;
  std::optional<DispatchMessage> reading_;
  std::optional<std::string> error_;

  QLabel* title_;
  QLabel* address_;
  QStackedWidget* body_;
  QWidget* loading_;
  QLabel* empty_;
  QListWidget* list_;
  QWidget* detail_;
  QVBoxLayout* detailColumn_;
  QLabel* errorLabel_;
  QPushButton* close_;
  QPushButton* toSessions_;
  QPushButton* read_;
  QPushButton* instruct_;
};

}  // namespace quv::app
