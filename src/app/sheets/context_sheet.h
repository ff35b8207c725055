// ContextSheet: the window-modal sheet that tells how full the selected session's conversation is and what it
// has cost, as the context and usage rows of its report, with three actions: close, open the session's
// memory folder, and go on to the compact sheet. It follows the model while it is open.
#pragma once

#include <QtWidgets/QDialog>

#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quv::app {

class ContextSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int sheetWidth = 560;

  ContextSheet(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  // Reads the report, the memory folder and whether compaction is possible again.
  void refresh();

  QPushButton* closeButton() const { return close_; }
  QPushButton* memoryButton() const { return memory_; }
  QPushButton* compactButton() const { return compact_; }

  // A section: its title over a grid of the rows' labels (right-aligned) and values (wrapping, selectable).
  static QWidget* section(const ViewEnv& view, const char* name, std::string_view title,
                          const std::vector<ContextReport::Row>& rows);

 private:
  void openMemory();
  void goCompact();
  void recolour();

  AppModel& model_;
  const ViewEnv& view_;
  RefreshCoalescer coalescer_;
  QVBoxLayout* body_ = nullptr;
  QWidget* content_ = nullptr;
  QPushButton* close_ = nullptr;
  QPushButton* memory_ = nullptr;
  QPushButton* compact_ = nullptr;
  std::optional<std::filesystem::path> memoryDir_;
};

}  // namespace quv::app
