/*
 * Turns one server tool into something the agent can list and call. spec() builds the listing from
 * members fixed at construction, while run() takes a call through a fixed order: gate, argument
 * completion, bug-report conversion, connection, capping. A gate refusal or a failed conversion
 * ends the call before anything reaches the connection.
 */
#include "engine/mcp/mcp_tool.h"

#include <utility>

#include "engine/base/text.h"
#include "engine/mcp/mcp_config.h"
#include "engine/mcp/orch_channel.h"

namespace quv {

MCPTool::MCPTool(std::string server, MCPToolDefinition definition, std::shared_ptr<MCPConnection> connection,
                 std::optional<BugReportDefaults> bugReport, bool isDispatch, DevGate devGate)
    : server_(std::move(server)),
      definition_(std::move(definition)),
      connection_(std::move(connection)),
      bugReport_(std::move(bugReport)),
      isDispatch_(isDispatch),
      devGate_(std::move(devGate)) {}

// True only when bugReport_ is set, which is what lets run() dereference it under this check
// alone.
bool MCPTool::isBugReport() const { return bugReport_ && definition_.name == bug_report_call::tool; }

ToolSpec MCPTool::spec() const {
  // A schema that is not an object is replaced by a bare object schema, so the listing still
  // carries one.
  JSONValue schema = definition_.inputSchema.isObject() ? definition_.inputSchema : JSONObject{{"type", "object"}};
  if (isBugReport()) schema = bug_report_call::schema(schema);
  std::string description = definition_.description.empty() ? "MCP tool " + definition_.name + " on server " + server_
                                                            : definition_.description;
  return ToolSpec{
      .name = mcp_config::toolName(server_, definition_.name),
      .description = bug_routing_note::description(definition_.name, description, isBugReport(), isDispatch_),
      .inputSchema = std::move(schema),
  };
}

ToolOutput MCPTool::run(const JSONValue& input, const ToolContext& context, std::stop_token stop) {
  const MCPCallScope scope{context.callingSession, stop};
  if (devGate_) {
    if (auto refusal = devGate_(scope)) return ToolOutput::error(std::move(*refusal));
  }
  // Input that is not an object, null included, is sent as an empty object.
  JSONValue arguments = input.isObject() ? input : JSONObject{};
  // Both names must match, so a tool with the same name on another server keeps its arguments
  // untouched.
  if (server_ == orch_channel::serverName && definition_.name == orch_channel::sendTool) {
    arguments = orch_channel::replies().fill(arguments);
  }
  if (isBugReport()) {
    // Defaults are filled in before the conversion, so convert() works on the completed arguments.
    auto converted = bug_report_call::convert(bug_report_call::fill(arguments, *bugReport_), context);
    if (!converted) return ToolOutput::error(converted.error().describe());
    arguments = std::move(*converted);
  }
  auto answer = connection_->callTool(definition_.name, arguments, scope);
  if (!answer) {
    if (answer.error().isCancellation()) return ToolOutput::error("cancelled");
    return ToolOutput::error("mcp: " + answer.error().describe());
  }
  // A call can be delivered and still fail: isError is the tool's own report, whereas the branch
  // above handles calls that got no answer.
  if (!answer->isError) return ToolOutput{cap(answer->text), false, {}};
  return ToolOutput::error("MCP tool " + definition_.name +
                           " error: " + cap(answer->text.empty() ? "unknown error" : answer->text));
}

std::string MCPTool::cap(std::string_view text) {
  // Counting scalars rather than bytes keeps a multi-byte character from being cut. A text of
  // 50,003 scalars gives its first 50,000 and a notice saying 3 more; the notice comes on top of
  // the cap.
  const std::size_t count = text::scalarCount(text);
  if (count <= outputCap) return std::string(text);
  std::string out(text::scalarPrefix(text, outputCap));
  out += "\n\n[truncated: " + std::to_string(count - outputCap) +
         " more characters — the MCP tool result exceeded the " + std::to_string(outputCap) + "-character output cap]";
  return out;
}

MCPTool::DevGate MCPTool::devSpaceGate(Workgroups workgroups) {
  return [workgroups = std::move(workgroups)](const MCPCallScope& scope) -> std::optional<std::string> {
    auto groups = workgroups(scope);
    if (!groups) return std::nullopt;
    for (const Workgroup& group : *groups) {
      for (const WorkgroupMember& member : group.members) {
        // One group where the session itself holds another persona is enough to refuse, even if it
        // is orchestrator elsewhere. Case is ignored, so "Orchestrator" passes.
        if (member.isSelf && text::lowercased(member.persona) != "orchestrator") return std::string(devSpaceRefusal);
      }
    }
    return std::nullopt;
  };
}

}  // namespace quv
