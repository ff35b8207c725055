/*
 * Carries out one WorkgroupSend call in a fixed order: check the title, list the groups, let
 * WorkgroupReplies build the arguments, send them, then record the request. The listing and the
 * sending are injected functions, and make supplies the ones that reach the dispatch server. Each
 * failure on the way returns an error output and skips the steps after it.
 */
#include "engine/workgroups/workgroup_send_tool.h"

#include <utility>

#include "engine/base/text.h"
#include "engine/dispatch/dispatch_tools.h"
#include "engine/json/json_members.h"
#include "engine/workgroups/send_texts.h"

namespace quv {

namespace {

JSONValue property(std::string_view description) {
  return JSONObject{{"type", "string"}, {"description", description}};
}

}  // namespace

WorkgroupSendTool::WorkgroupSendTool(Groups groups, Send send, std::shared_ptr<WorkgroupReplies> replies)
    : groups_(std::move(groups)), send_(std::move(send)), replies_(std::move(replies)) {}

std::shared_ptr<WorkgroupSendTool> WorkgroupSendTool::make(std::weak_ptr<const MCPManager> mcp,
                                                           std::shared_ptr<WorkgroupReplies> replies) {
  // Holds the manager weakly, so the tool does not keep it alive; once it is gone, a call ends in
  // the noServer error. Both functions below run this lookup afresh, so one run looks the server
  // up twice.
  auto find = [mcp]() -> DispatchResult<DispatchTools> {
    auto manager = mcp.lock();
    if (!manager) return std::unexpected(DispatchError::noServer());
    return DispatchTools::find(*manager);
  };
  Groups groups = [find](const MCPCallScope& scope) -> std::expected<std::vector<Workgroup>, std::string> {
    auto tools = find();
    if (!tools) return std::unexpected(tools.error().describe());
    auto listed = tools->workgroups(scope);
    if (!listed) return std::unexpected(listed.error().describe());
    return std::move(*listed);
  };
  Send send = [find](const JSONObject& arguments, const MCPCallScope& scope) -> std::expected<std::string, std::string> {
    auto tools = find();
    if (!tools) return std::unexpected(tools.error().describe());
    auto answer = tools->sendMessage(arguments, scope);
    if (!answer) return std::unexpected(answer.error().describe());
    return std::move(*answer);
  };
  return std::make_shared<WorkgroupSendTool>(std::move(groups), std::move(send), std::move(replies));
}

ToolSpec WorkgroupSendTool::spec() const {
  JSONObject properties{{"to", property(send_texts::toProperty)},
                        {"title", property(send_texts::titleProperty)},
                        {"body", property(send_texts::bodyProperty)},
                        {"reply_to", property(send_texts::replyToProperty)},
                        {"group", property(send_texts::groupProperty)}};
  return {std::string(send_texts::toolName), std::string(send_texts::description),
          JSONObject{{"type", "object"}, {"properties", std::move(properties)}, {"required", JSONArray{"title", "body"}}}};
}

ToolOutput WorkgroupSendTool::run(const JSONValue& input, const ToolContext& context, std::stop_token stop) {
  const std::string_view title = text::trim(json_members::stringOrEmpty(input, "title"), text::TrimSet::spacesAndTabs);
  // Tested before anything is asked of the service, so a title of only spaces or tabs costs no
  // call. The trimmed text serves this test alone; build reads the title from the input again.
  if (title.empty()) return ToolOutput::error(std::string(send_texts::titleEmpty));
  const MCPCallScope scope{context.callingSession, stop};
  auto groups = groups_(scope);
  if (!groups) return ToolOutput::error(std::string(send_texts::prefix) + groups.error());
  auto arguments = replies_->build(input, *groups);
  if (!arguments) return ToolOutput::error(arguments.error().description);
  auto answer = send_(*arguments, scope);
  if (!answer) return ToolOutput::error(Workgroup::sendFailure(answer.error()));
  // Recording comes after a successful send, so a failed one leaves the list of open requests as
  // it was. The text it returns is appended to the service's answer.
  return ToolOutput{*answer + replies_->sent()->sent(*arguments, *answer), false, {}};
}

}  // namespace quv
