// AgentTool: the main model's way to delegate a task to a subagent, in the background by default (the
// answer is a task id and the result comes as a notification) or inline with run_in_background false.
#pragma once

#include <memory>
#include <string_view>

#include "engine/foundation/tool.h"
#include "engine/goals/subagent_runner.h"

namespace quv::goals {

class AgentTool final : public Tool {
 public:
  static constexpr std::string_view toolName = "Agent";

  AgentTool(std::shared_ptr<SubagentRunner> runner, SubagentLaunch launch)
      : runner(std::move(runner)), launch(std::move(launch)) {}
  // The description lists the launch's definitions.
  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  bool runsInBackground() const override { return true; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;

  const std::shared_ptr<SubagentRunner> runner;
  const SubagentLaunch launch;
};

}  // namespace quv::goals
