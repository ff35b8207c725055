// The three tools that give the model the session goal: propose_goal asks the user to arm a goal, get_goal
// reads its state and evidence catalogue, update_goal files a terminal proposal for the verifier. Each calls
// one controller operation; a refusal comes back as plain text without the error flag.
#pragma once

#include <memory>
#include <stop_token>
#include <vector>

#include "engine/foundation/tool.h"
#include "engine/goals/goal_controller.h"

namespace quv::goals {

class ProposeGoalTool final : public Tool {
 public:
  explicit ProposeGoalTool(std::shared_ptr<GoalController> goal) : goal(std::move(goal)) {}
  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;

  std::shared_ptr<GoalController> goal;
};

class GetGoalTool final : public Tool {
 public:
  explicit GetGoalTool(std::shared_ptr<GoalController> goal) : goal(std::move(goal)) {}
  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;

  std::shared_ptr<GoalController> goal;
};

class UpdateGoalTool final : public Tool {
 public:
  explicit UpdateGoalTool(std::shared_ptr<GoalController> goal) : goal(std::move(goal)) {}
  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;

  std::shared_ptr<GoalController> goal;
};

namespace goal_tools {
// propose_goal, get_goal and update_goal, in that order, all bound to `goal`.
std::vector<std::shared_ptr<Tool>> all(const std::shared_ptr<GoalController>& goal);
}  // namespace goal_tools

}  // namespace quv::goals
