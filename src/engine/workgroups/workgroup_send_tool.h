// WorkgroupSendTool: the agent tool "WorkgroupSend", through which a session in workgroups talks to the other
// members by alias, role or all. It fills in the group, the address, the reply routing and the automatic-run
// mark from the session's WorkgroupReplies, sends through the dispatch server's "dispatch_send" (which seals
// the message), and adds what the session's WorkgroupSent knows of the member's earlier requests.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tool.h"
#include "engine/mcp/mcp_call_filter.h"
#include "engine/mcp/mcp_manager.h"
#include "engine/workgroups/model/workgroup.h"
#include "engine/workgroups/workgroup_replies.h"

namespace quv {

class WorkgroupSendTool final : public Tool {
 public:
  // The session's workgroups as the service lists them now; a failure is its text.
  using Groups = std::function<std::expected<std::vector<Workgroup>, std::string>(const MCPCallScope& scope)>;
  // One dispatch_send with these arguments: the service's answer text, or the failure's text.
  using Send = std::function<std::expected<std::string, std::string>(const JSONObject& arguments,
                                                                     const MCPCallScope& scope)>;

  WorkgroupSendTool(Groups groups, Send send, std::shared_ptr<WorkgroupReplies> replies);
  // Over the manager's dispatch server, looked up at each call.
  static std::shared_ptr<WorkgroupSendTool> make(std::weak_ptr<const MCPManager> mcp,
                                                 std::shared_ptr<WorkgroupReplies> replies);

  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;

 private:
  const Groups groups_;
  const Send send_;
  const std::shared_ptr<WorkgroupReplies> replies_;
};

}  // namespace quv
