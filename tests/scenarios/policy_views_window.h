// The mode recommendation sheet, the hooks and agents pages and the live runs panel, each in a window of its
// own over an app model with the real account topic in the scenario's temporary home: a recommendation of
// edits mode for a session in plan mode; two hook events under the administrator's hooks only; user and
// project subagent definitions for a trusted session folder; five running subagents of the shown session.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

#include "scenario.h"

namespace quv::app {
class AppModel;
}  // namespace quv::app

namespace quv::scenarios {

class PolicyViewsWindow final : public QWidget {
 public:
  enum class State { modeRecommendation, hooks, agents, liveRuns };
  PolicyViewsWindow(Context& context, State state, QWidget* parent = nullptr);
  ~PolicyViewsWindow() override;

  static std::vector<Scenario> scenarios();

 private:
  std::unique_ptr<app::AppModel> model_;
};

}  // namespace quv::scenarios
