// BugSheet: the window-modal sheet of the user's bug reports on the bug board. In list mode it shows the
// reports in a table with the handling note of the selected one; in writing mode the report form takes the
// list's place. Opened from the settings window it is narrower and starts in writing mode; either way it
// loads the list when shown, on Refresh and after each report filed.
#pragma once

#include <QtWidgets/QDialog>

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/model/app_model.h"
#include "app/platform/view_env.h"
#include "engine/dispatch/bug_tools.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QVBoxLayout;

namespace quv::app {

class BugListModel;
class BugReportForm;

class BugSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int wideWidth = 720;
  static constexpr int narrowWidth = 600;
  static constexpr int sheetHeight = 560;

  // `timeZone` is an IANA id for the times of the table; empty: the system's.
  BugSheet(AppModel& model, const ViewEnv& view, bool fromSettings, QWidget* parent = nullptr,
           std::string timeZone = {});

  // Reads the user's reports from the board.
  QCoro::Task<> load();
  // New report: the form, empty.
  void newReport();
  // Escape: in writing mode the form's Cancel, else the sheet closes.
  void reject() override;

  bool writing() const { return writing_; }
  bool busy() const { return busy_; }
  const std::optional<std::vector<BugItem>>& items() const { return items_; }
  const std::optional<std::string>& picked() const { return picked_; }
  const std::optional<std::string>& error() const { return error_; }
  BugReportForm* form() const { return form_; }
  QTableView* table() const { return table_; }
  BugListModel* listModel() const { return list_; }
  QLabel* errorLine() const { return errorLine_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* refreshButton() const { return refresh_; }
  QPushButton* newButton() const { return new_; }

 private:
  QCoro::Task<> sending(BugDraft draft);
  void setError(std::optional<std::string> error);
  void setBusy(bool busy);
  void cancelled();
  void reported(const BugItem& item);
  void pickedChanged();
  void redraw();

  AppModel& model_;
  const ViewEnv& view_;
  const bool fromSettings_;
  std::string timeZone_;
  std::optional<std::vector<BugItem>> items_;
  std::optional<std::string> picked_;
  bool busy_ = false;
  std::optional<std::string> error_;
  std::optional<std::string> note_;
  bool writing_;

  QLabel* titleSymbol_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* count_ = nullptr;
  QVBoxLayout* body_ = nullptr;
  QWidget* listMode_ = nullptr;
  QStackedWidget* listArea_ = nullptr;
  QTableView* table_ = nullptr;
  BugListModel* list_ = nullptr;
  QGroupBox* noteBox_ = nullptr;
  QLabel* noteText_ = nullptr;
  QLabel* noteLine_ = nullptr;
  BugReportForm* form_ = nullptr;
  QLabel* errorLine_ = nullptr;
  QWidget* buttonRow_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* new_ = nullptr;
};

}  // namespace quv::app
