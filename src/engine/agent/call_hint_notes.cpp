/*
 * Extends tool results in place after one answer's calls, in three steps: notes for shell calls
 * that the hint finds due, at most one workflow note, then one note for the number of calls. The
 * steps append to the same contents, so one result can collect several notes.
 */
#include "engine/agent/call_hint_notes.h"

#include "engine/policy/permissions/bash_command.h"

namespace quv::call_hint_notes {

namespace {

const std::string* commandOf(const ToolCall& call) {
  const JSONValue* command = call.input.find("command");
  return command ? command->asString() : nullptr;
}

bool runsShell(const ToolsByName& tools, const ToolCall& call) {
  const auto found = tools.find(call.name);
  return found != tools.end() && found->second && found->second->target() == CallTarget::shellCommand;
}

}  // namespace

void apply(CallHint& hint, const std::vector<ToolCall>& calls, const ToolsByName& tools,
           std::vector<ToolResultBlock>& results, bool offersWorkflow, const std::vector<Message>& conversation) {
  // Calls and results pair by index, so the shorter list bounds both loops and a call without a
  // result gets no note.
  const std::size_t n = std::min(calls.size(), results.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!runsShell(tools, calls[i])) continue;
    const std::string* command = commandOf(calls[i]);
    if (!command) continue;
    if (auto note = hint.noteBash(bash_command::isFileExploration(*command))) {
      results[i].content = CallHint::append(results[i].content, *note);
    }
  }
  if (offersWorkflow && !CallHint::workflowShown(conversation)) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!runsShell(tools, calls[i])) continue;
      const std::string* command = commandOf(calls[i]);
      if (!CallHint::drivesWorkflow(command ? *command : std::string())) continue;
      results[i].content = CallHint::append(results[i].content, CallHint::workflowText);
      break;
    }
  }
  // hint.note stands first in the condition so that the hint hears of this answer's call count
  // even when no result can carry the text.
  if (hint.note(static_cast<std::int64_t>(calls.size())) && !results.empty() && n > 0) {
    results[n - 1].content = CallHint::append(results[n - 1].content);
  }
}

}  // namespace quv::call_hint_notes
