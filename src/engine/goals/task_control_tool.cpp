/*
 * Answers list, status and cancel requests about background tasks with plain text. run reads the
 * action and the task id, asks the runner's registry on behalf of the parent, and formats the
 * tasks it gets back through detail, so a task reads the same in a list as on its own. Bad input
 * and failed lookups come back as error outputs.
 */
#include "engine/goals/task_control_tool.h"

#include <ctime>

#include "engine/base/text.h"
#include "engine/json/json_members.h"

namespace quv::goals {
namespace {

constexpr std::size_t previewLength = 300;

ToolOutput answer(std::string text) { return ToolOutput{std::move(text), false, {}}; }

// "14:03:07" in UTC.
std::string utcClock(WallTime at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm parts{};
  // gmtime_r fills the local parts, where gmtime would share one static buffer between threads.
  gmtime_r(&seconds, &parts);
  char out[16];
  std::strftime(out, sizeof out, "%H:%M:%S", &parts);
  return out;
}

std::string inQuotes(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Backslashes are escaped as well as quotes, so that an escaped quote stays distinct from a
    // backslash before the closing one: a"b becomes "a\"b".
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

ToolSpec TaskControlTool::spec() const {
  return {std::string(toolName),
          "Manage background subagent tasks. action=list shows every task with status and result preview; "
          "action=status shows one task; action=cancel requests cancellation of a running task (cooperative: the "
          "task finishes as cancelled and its partial result is preserved in the sub transcript). Input: action "
          "(list|status|cancel), task_id (required for status and cancel).",
          JSONObject{{"type", "object"},
                     {"properties",
                      JSONObject{{"action", JSONObject{{"type", "string"},
                                                       {"enum", JSONArray{"list", "status", "cancel"}},
                                                       {"description", "the operation"}}},
                                 {"task_id", JSONObject{{"type", "string"},
                                                        {"description", "task id (required for status and cancel)"}}}}},
                     {"required", JSONArray{"action"}}}};
}

std::string TaskControlTool::detail(const SubagentTask& task) {
  std::string out =
      "task_id=" + task.id + " subagent=" + task.subagent + " status=" + std::string(taskStatusText(task.status));
  // Optional fields are left out when unset or empty, so a task without them shows just its id,
  // subagent, status, turns and start time.
  if (task.stopReason) out += " stop_reason=" + *task.stopReason;
  out += " turns=" + std::to_string(task.turns) + " started=" + utcClock(task.started);
  if (!task.description.empty()) out += " description=" + inQuotes(task.description);
  if (!task.result.empty()) {
    out += "\nresult: ";
    const std::string_view preview = text::graphemePrefix(task.result, previewLength);
    out += preview;
    // Both sizes are in bytes, so a shorter preview means that text was cut; a result that fits
    // whole gets no ellipsis.
    if (preview.size() < task.result.size()) out += "\u2026";
  }
  if (!task.transcript.empty()) out += "\ntranscript: " + task.transcript;
  return out;
}

ToolOutput TaskControlTool::run(const JSONValue& input, const ToolContext&, std::stop_token) {
  // An empty action matches no branch below and ends in the unknown action error.
  const std::string action(json_members::stringOrEmpty(input, "action"));
  const std::string id(json_members::stringOrEmpty(input, "task_id"));
  SubagentTasks& tasks = runner->tasks();
  if (action == "list") {
    const auto listed = tasks.list(parent);
    if (listed.empty()) return answer("no background tasks");
    std::string out;
    // The separator goes before each task but the first, which leaves no trailing newline.
    for (const SubagentTask& task : listed) out += (out.empty() ? "" : "\n") + detail(task);
    return answer(std::move(out));
  }
  if (action == "status") {
    if (id.empty()) return ToolOutput::error("taskcontrol: task_id is required for status");
    const auto task = tasks.get(id, parent);
    if (!task) return ToolOutput::error("taskcontrol: unknown task \"" + id + "\"");
    return answer(detail(*task));
  }
  if (action == "cancel") {
    if (id.empty()) return ToolOutput::error("taskcontrol: task_id is required for cancel");
    const auto cancelled = tasks.cancel(id, parent);
    // Two separate tests: cancelled itself says whether the request could be handled, and the bool
    // inside it whether the task was still running. A finished task is therefore a normal answer,
    // not an error.
    if (!cancelled) return ToolOutput::error(cancelled.error().message);
    if (*cancelled) return answer("cancel requested for task " + id + "; it will finish as cancelled");
    return answer("task " + id + " is not running (already finished)");
  }
  return ToolOutput::error("taskcontrol: unknown action \"" + action + "\" (want list|status|cancel)");
}

}  // namespace quv::goals
