// WorkflowMenuSheet: the window-modal sheet of the workflow commands, 440 px wide, in two levels. It shows the
// open level's rows (the top level at first, every time it is made), a chevron on each row that opens a level,
// and inside a level a back row to the top. Choosing a row opens its level or hands the pick to the owner's
// handler, which closes the sheet; "닫기" and Escape close it with no pick.
#pragma once

#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/view_env.h"
#include "core/status/workflow_menu.h"

class QLabel;
class QVBoxLayout;

namespace quv::app {

class WorkflowMenuSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int sheetWidth = 440;
  static constexpr int listMinHeight = 260;
  static constexpr int nameMinWidth = 90;
  static constexpr std::string_view symbol = "arrow.triangle.branch";
  static constexpr std::string_view note =
      "고른 동작은 이 세션의 Workflow 도구로 실행합니다. 쓰는 동작은 먼저 미리보기를 보여 주고 확인을 받습니다.";
  static constexpr std::string_view close = "닫기";

  // The owner's handler of a pick: the command's path, and true when it is to be filled into the composer for
  // the user to complete, false when it is to run now.
  using Pick = std::function<void(const std::string& path, bool fill)>;

  WorkflowMenuSheet(const ViewEnv& view, Pick pick, QWidget* parent = nullptr);

  // The path of the open level; nothing at the top level.
  const std::optional<std::string>& level() const { return level_; }
  // The rows shown now, in table order.
  const std::vector<workflow_menu::Item>& rows() const { return rows_; }
  // The heading: the menu's title, with " › <level>" while a level is open.
  QString heading() const;
  // The row of a path among those shown; null when it is not shown.
  QPushButton* row(std::string_view path) const;
  QPushButton* backButton() const { return back_; }
  QPushButton* closeButton() const { return close_; }

  // Acts on the pick of an item: opens its level, or hands the path to the handler (to fill or to run).
  void choose(const workflow_menu::Item& item);
  // Back to the top level.
  void showTop();

 private:
  void fill();

  const ViewEnv& view_;
  Pick pick_;
  std::optional<std::string> level_;
  std::vector<workflow_menu::Item> rows_;
  QLabel* heading_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listColumn_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace quv::app
