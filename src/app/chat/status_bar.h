// StatusBar: the one-line strip under the composer. Left to right: the parts of the selected session's status
// line (the model and mode menus, the context and token chips, then plain texts), the goal chip, the dispatch
// chip and the connection badge, with " | " between them; the line is cut at its tail when it runs out of room
// and never wraps. It re-reads the model whenever the model changes, working out the refresh period (an hour
// when idle, a tenth of a second during a run's first minute, a second after that) and restarting its timer;
// every tick redraws the run time at the tick's own time. Without a selected session it is hidden and takes no
// space.
#pragma once

#include <QtWidgets/QWidget>

#include <chrono>
#include <optional>
#include <vector>

#include "app/model/runtime/main_timers.h"
#include "app/platform/view_env.h"
#include "core/status/status_line.h"
#include "engine/base/clock.h"

class QLabel;

namespace quv::app {

class AppModel;
class ConnectionBadgeView;
class DispatchModel;
class ElidedLabel;
class GoalStatusChip;
class ModeMenu;
class ModelMenu;
class RefreshCoalescer;
class StatusChip;
class TailCutRow;

class StatusBar final : public QWidget {
  Q_OBJECT
 public:
  // Timed by the model's timers and clock.
  StatusBar(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);
  StatusBar(AppModel& model, const ViewEnv& view, MainTimers& timers, QWidget* parent = nullptr);
  ~StatusBar() override;

  // The period of redraws for a session (running or not, its run's start) at `now`.
  static std::chrono::milliseconds periodFor(bool running, std::optional<WallTime> runStart, WallTime now);
  // The status line's inputs for the selected session; nothing without one. The run time is left out.
  static std::optional<StatusLine::Input> input(AppModel& model);

  // Works out the period, restarts the timer and redraws (done once per event-loop turn after the model
  // changed).
  void evaluate();
  // Draws the row at `now` from the model as last read: what every tick does.
  void redraw(WallTime now);
  // The period worked out at the last evaluation; nothing while no session is selected.
  std::optional<std::chrono::milliseconds> period() const { return period_; }
  // The line and the time of the last redraw.
  const StatusLine& line() const { return line_; }
  WallTime drawnAt() const { return drawnAt_; }

  // The row's widgets in order, and those that got room at the last layout.
  const std::vector<QWidget*>& row() const { return row_; }
  bool placed(const QWidget* widget) const;
  // The row's own "…" where a part that cannot shorten itself was cut away.
  QLabel* cutMark() const;
  // The widget of a status line part by index.
  QWidget* part(std::size_t index) const;
  StatusChip* goalChip() const;
  StatusChip* dispatchChip() const { return dispatchChip_; }
  ModelMenu* modelMenu() const { return modelMenu_; }
  ModeMenu* modeMenu() const { return modeMenu_; }

 private:
  void tick();
  void recolour();

  AppModel& model_;
  const ViewEnv& view_;
  MainTimers& timers_;
  DispatchModel* dispatch_;
  RefreshCoalescer* coalescer_;
  TailCutRow* layout_;
  std::optional<StatusLine::Input> input_;
  bool running_ = false;
  std::optional<WallTime> runStart_;
  std::optional<std::chrono::milliseconds> period_;
  MainTimer timer_;
  StatusLine line_;
  WallTime drawnAt_{};

  ModelMenu* modelMenu_;
  ModeMenu* modeMenu_;
  StatusChip* contextChip_;
  StatusChip* tokensChip_;
  std::vector<ElidedLabel*> plain_;   // parts 4 and up
  std::vector<QLabel*> separators_;   // before parts 1 and up
  QLabel* goalSeparator_;
  GoalStatusChip* goalChip_;
  QLabel* dispatchSeparator_;
  StatusChip* dispatchChip_;
  ConnectionBadgeView* badge_;
  std::vector<QWidget*> row_;
};

}  // namespace quv::app
