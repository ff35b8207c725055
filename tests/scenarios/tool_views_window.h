// Tool calls as the chat draws them: blocks of calls folded, unfolded and live with a running shell command;
// a column of tool cards in every state with diffs, previews, notes and exit codes; and the approval sheet for
// a shell command, an edit and a fetch of a private address.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

#include "app/chat/chat_row.h"
#include "app/platform/view_env.h"
#include "engine/base/clock.h"
#include "support/app/test_env.h"

namespace quv::scenarios {

class ToolViewsWindow final : public QWidget {
 public:
  enum class State { groups, cards };
  ToolViewsWindow(app::ViewEnv& view, State state, QWidget* parent = nullptr);
  ~ToolViewsWindow() override;

 private:
  void add(app::ChatRow* row);

  test::RecordingOpener opener_;
  ManualClock clock_{ManualClock::Sleeps::wait};
  std::unique_ptr<app::MainTimers> timers_;
  std::optional<app::ChatRowServices> services_;
  std::vector<std::unique_ptr<app::RowFlags>> flags_;
  int y_ = 16;
};

enum class ApprovalState { bash, editDiff, privateAddress };
std::unique_ptr<QWidget> approvalSheet(app::ViewEnv& view, ApprovalState state);

}  // namespace quv::scenarios
