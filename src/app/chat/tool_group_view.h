// ToolGroupView: a run of consecutive tool calls as one foldable block. The header is a button: a chevron, a
// gear and the block's summary, or while the run goes on its live line (redrawn every second, cut in the
// middle) beside a small busy bar. While the agent's shell command runs, its command lines and newest output
// show under the header (redrawn every half second). Unfolded (the user's flag or the expand-all switch), each
// item of the block follows as an ordinary row, indented. Both timers run only while the block is live and
// its widget exists; the rows the block makes keep their own folds in the row's flags.
#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/chat/chat_row.h"
#include "app/chat/label_sizes.h"
#include "app/model/runtime/main_timers.h"

class QAbstractButton;
class QLabel;
class QProgressBar;

namespace quv::app {

class ElidedLabel;

class ToolGroupView final : public ChatRow {
  Q_OBJECT
 public:
  static constexpr int kGap = 10;
  static constexpr int kHeaderGap = 6;
  static constexpr int kItemIndent = 14;
  static constexpr int kShellIndent = 22;
  static constexpr int kShellLift = 6;
  static constexpr int kShellLineGap = 1;
  static constexpr auto kLinePeriod = std::chrono::milliseconds(1000);
  static constexpr auto kShellPeriod = std::chrono::milliseconds(500);

  ToolGroupView(const ChatRowServices& services, RowFlags& flags, QWidget* parent = nullptr);
  void setValue(const ChatRowValue& value) override;
  int rowHeight(int width) const override;

  bool unfolded() const { return flags().open || row_.detailsExpanded; }
  // The live shell block's command (the six conditions hold), nothing otherwise.
  std::optional<std::string> shellCommand() const;
  // The shell block's lines as last drawn.
  const std::vector<std::string>& shellLines() const { return shellLines_; }

  QAbstractButton* header() const { return header_; }
  QString chevronSymbol() const;
  ElidedLabel* liveLabel() const { return live_; }
  QLabel* summaryLabel() const { return summary_; }
  QProgressBar* busy() const { return busy_; }
  QWidget* shellBlock() const { return shell_; }
  // The item rows, in order (none while folded).
  std::vector<ChatRow*> itemRows() const;
  bool lineTimerActive() const { return lineTimer_.active(); }
  bool shellTimerActive() const { return shellTimer_.active(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void segmentChanged() override;

 private:
  void toggle();
  void present();
  void refreshLine();
  void refreshShell();
  void syncItems();
  void relayout();
  int place(int width, bool apply) const;

  ToolGroup group_;
  std::vector<std::pair<std::int64_t, double>> seconds_;
  ChatRowContext row_;

  QAbstractButton* header_;
  QLabel* chevron_;
  QLabel* gear_;
  ElidedLabel* live_;
  QLabel* summary_;
  mutable LabelHeight summaryHeight_;  // asked on every placing
  QProgressBar* busy_;
  QWidget* shell_;
  std::vector<ElidedLabel*> shellLabels_;
  std::vector<std::string> shellLines_;
  struct ItemRow {
    std::int64_t id;
    std::size_t kind;
    ChatRow* row;
  };
  std::vector<ItemRow> items_;
  MainTimer lineTimer_;
  MainTimer shellTimer_;
};

}  // namespace quv::app
