// LiveRunsPanel: above the composer, one line per running subagent of the shown session (the first four, then
// "… N개 더"), each drawn from its live record and redrawn every second so the time counts up; a background
// run's line has a stop button that cancels its task. The panel is hidden, taking no room, while nothing runs,
// and its timer runs only while it shows. Lines are kept by run id, so a redraw never makes new buttons.
#pragma once

#include <QtWidgets/QWidget>

#include <map>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "app/model/runtime/main_timers.h"
#include "app/platform/view_env.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quv::app {

class ElidedLabel;

class LiveRunsPanel : public QWidget {
  Q_OBJECT
 public:
  LiveRunsPanel(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  // One run's line.
  class Line : public QWidget {
   public:
    Line(const ViewEnv& view, const std::string& id, QWidget* parent);
    ElidedLabel* text() const { return text_; }
    // Nothing for a run in the foreground.
    QToolButton* stopButton() const { return stop_; }
    void setBackground(bool background, const QIcon& icon);

   private:
    std::string id_;
    ElidedLabel* text_;
    QToolButton* stop_ = nullptr;
    friend class LiveRunsPanel;
  };

  // The lines shown, in order.
  std::vector<Line*> lines() const;
  Line* line(const std::string& id) const;
  // The further line; hidden while four runs or fewer go.
  QLabel* moreLabel() const { return more_; }
  bool ticking() const { return timer_.active(); }

 private:
  // The runs changed: lines made for new ones and dropped for ended ones, then everything drawn.
  void reconcile();
  // Draws every line's text at the clock's time.
  void redraw();
  void stopRun(const std::string& id);

  AppModel& model_;
  const ViewEnv& view_;
  QVBoxLayout* column_;
  std::map<std::string, Line*> lines_;
  std::vector<std::string> order_;
  QLabel* more_;
  MainTimer timer_;
};

}  // namespace quv::app
