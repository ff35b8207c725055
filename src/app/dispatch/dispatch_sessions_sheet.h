// DispatchSessionsSheet: the window-modal sheet with the account's sessions active on the dispatch service.
// Here the user renames how this session is shown to the others, picks one other session (this one is shown
// but never picked) and sends it one typed message: the first line is the title, the rest the body. Names,
// labels and errors from the service are plain text in their escaped form. Loads retry through the shared
// driver; "보내기" waits until no load or send runs.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

#include "app/dispatch/dispatch_message_sheet.h"
#include "engine/dispatch/dispatch_records.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace quv::app {

class DispatchSessionsSheet : public DispatchMessageSheet {
  Q_OBJECT
 public:
  DispatchSessionsSheet(AppModel& model, const ViewEnv& view, DispatchSheetOptions options = {},
                        QWidget* parent = nullptr);
  ~DispatchSessionsSheet() override;

  // "clientKind/sessionID".
  static std::string keyOf(const DispatchActiveSession& session);

  const std::optional<std::vector<DispatchActiveSession>>& sessions() const { return sessions_; }
  const std::vector<std::string>& labels() const { return labels_; }
  const std::optional<std::string>& picked() const { return picked_; }
  bool hasOthers() const;

  // Picks the session with this key, as a click on its row does (this session's row does nothing).
  void pick(const std::string& key);
  void rename();
  void send() override;

  QLineEdit* nameField() const { return name_; }
  // The rows as last built, in the list's order.
  const std::vector<QPushButton*>& rows() const { return rows_; }

 private:
  QCoro::Task<bool> load();
  QCoro::Task<> sending(DispatchActiveSession to, std::string title, std::string body);
  void redraw() override;
  void fillList();

  std::optional<std::vector<DispatchActiveSession>> sessions_;
  std::vector<std::string> labels_;
  std::optional<std::string> picked_;

  QLabel* address_;
  QLineEdit* name_;
  QStackedWidget* list_;
  QWidget* loading_;
  QLabel* empty_;
  QVBoxLayout* rowsColumn_;
  std::vector<QPushButton*> rows_;
  QLabel* hint_;
};

}  // namespace quv::app
