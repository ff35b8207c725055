// TaskControlTool: lets the main model list, inspect and cancel the background subagent tasks of its own
// session. Every read and change goes through the runner's task registry.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/foundation/tool.h"
#include "engine/goals/subagent_runner.h"

namespace quv::goals {

class TaskControlTool final : public Tool {
 public:
  static constexpr std::string_view toolName = "TaskControl";

  TaskControlTool(std::shared_ptr<SubagentRunner> runner, std::string parent)
      : runner(std::move(runner)), parent(std::move(parent)) {}
  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;

  // One task: its fields on one line (the start time in UTC), then the result preview and the transcript.
  static std::string detail(const SubagentTask& task);

  const std::shared_ptr<SubagentRunner> runner;
  const std::string parent;
};

}  // namespace quv::goals
