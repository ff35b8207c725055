// StatusSheet: the window-modal sheet "상태와 진단" that shows, in one scrolling column, the selected
// session's status rows, the diagnosis checks and the instruction and memory rows, and lets the user check
// again, copy the three as plain text and open the session's memory folder. The checks and memory rows are
// read at once; the status rows follow when the session's transcript has been read on a worker.
#pragma once

#include <QtWidgets/QDialog>

#include <vector>

#include <qcoro/qcorotask.h>

#include "app/model/app_model.h"
#include "app/platform/view_env.h"
#include "core/status/status_report.h"

class QPushButton;
class QVBoxLayout;

namespace quv::app {

class StatusSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int sheetWidth = 620;
  static constexpr int scrollMaxHeight = 520;

  StatusSheet(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  // Reads the checks and the memory rows again and starts reading the status rows.
  void load();
  // Puts the report's plain text on the clipboard.
  void copy();

  const std::vector<StatusReport::Row>& status() const { return status_; }
  const std::vector<StatusReport::Check>& doctor() const { return doctor_; }
  const std::vector<StatusReport::Row>& memory() const { return memory_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* memoryButton() const { return memoryFolder_; }
  QPushButton* refreshButton() const { return refresh_; }
  QPushButton* copyButton() const { return copy_; }

 private:
  QCoro::Task<> readStatus();
  void redraw();
  QWidget* section(const char* name, std::string_view title, QWidget* content);
  QWidget* rowsOrPlaceholder(const std::vector<StatusReport::Row>& rows, std::string_view placeholder);
  QWidget* checks();
  void openMemory();

  AppModel& model_;
  const ViewEnv& view_;
  std::vector<StatusReport::Row> status_;
  std::vector<StatusReport::Check> doctor_;
  std::vector<StatusReport::Row> memory_;
  bool copied_ = false;
  QVBoxLayout* sections_ = nullptr;
  QWidget* content_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* memoryFolder_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* copy_ = nullptr;
};

}  // namespace quv::app
