// The tool phase of a turn: the model's tool calls are announced, authorized one at a time and run
// under the run guard; consecutive read-only lookups run side by side, subagent launches in the
// background while later calls go on. Outputs pass the post-tool hooks and come back, one slot per
// call, for the next user message.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "engine/agent/tool_authorization.h"
#include "engine/agent/tool_run_guard.h"
#include "engine/foundation/resume.h"

namespace quv {

// One tool-use block of an assistant message.
struct ToolCall {
  std::string id;
  std::string name;
  JSONValue input;
};

namespace tool_execution {

inline constexpr std::string_view interruptedText = resume::interruptedResult;

// [from, end): the calls from `from` up to the first whose tool may not run side by side (`safe[i]`
// tells whether call i's tool may).
std::pair<std::size_t, std::size_t> parallelBatch(const std::vector<bool>& safe, std::size_t from);

// The context of one allowed call: sandbox by mode, the call's id, the write target and the private-
// address policy (an approval the user gave for this id is used up here).
ToolContext callContext(const AgentConfig& agent, const ToolContext& base, const std::string& id,
                        const Authorization::Allowed& allowed);
// The output after the post-tool hooks: a block replaces it, hook contexts are appended to it.
ToolOutput afterPostToolHook(const FireToolHook& hooks, const ToolCall& call, const std::string& hookContext,
                             ToolOutput output, std::stop_token stop);
// The tool_result blocks (an empty slot answers "interrupted before completion"), one per call in order,
// and after them the images of the outputs in order.
std::pair<std::vector<ToolResultBlock>, std::vector<ImageBlock>> results(
    const std::vector<ToolCall>& calls, const std::vector<std::optional<ToolOutput>>& outputs);

// What the phase needs of the run.
struct Phase {
  const AgentConfig& agent;
  const ToolCallServices& services;
  std::function<void(EngineEvent)> emit;
  std::stop_token stop;
  tool_run_guard::StuckCallback stuck;  // none: no stuck reports
  double grace = tool_run_guard::stopGrace;
};

// Runs the calls. On return `outputs` holds one slot per call (empty for calls never run) and
// `interrupted` tells whether the phase stopped early because the run was stopped.
void runToolCalls(const Phase& phase, const std::vector<ToolCall>& calls, const ToolsByName& byName,
                  PermissionGate& gate, SessionMeta& meta, const ToolContext& base,
                  std::vector<std::optional<ToolOutput>>& outputs, bool& interrupted);

}  // namespace tool_execution

}  // namespace quv
