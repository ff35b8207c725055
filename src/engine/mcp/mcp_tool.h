// MCPTool: one tool of one connected MCP server offered to the agent as "mcp__<server>__<tool>". A call
// completes the arguments where this application knows better than the model (a reply's hop on the
// orchestrator channel, a bug report's product and images), goes through the connection, and comes back
// as one text capped at 50,000 Unicode scalars; every failure is an output with the error flag.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/tool.h"
#include "engine/mcp/bug_report.h"
#include "engine/mcp/mcp_connection.h"
#include "engine/workgroups/model/workgroup.h"

namespace quv {

class MCPTool final : public Tool {
 public:
  // A refusal text when the call must not be sent, else nothing. Thread-safe.
  using DevGate = std::function<std::optional<std::string>(const MCPCallScope& scope)>;
  // The calling session's workgroups. Thread-safe.
  using Workgroups = std::function<std::expected<std::vector<Workgroup>, MCPFailure>(const MCPCallScope& scope)>;

  // The most Unicode scalars of a result that reach the model.
  static constexpr std::size_t outputCap = 50'000;
  static constexpr std::string_view devSpaceRefusal =
      "not sent — this session is a workgroup member, and in a workgroup only the orchestrator posts to the "
      "development request space. Hand it to the orchestrator with WorkgroupSend (to: orchestrator) and say what "
      "to post";

  MCPTool(std::string server, MCPToolDefinition definition, std::shared_ptr<MCPConnection> connection,
          std::optional<BugReportDefaults> bugReport = std::nullopt, bool isDispatch = false, DevGate devGate = {});

  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;

  const std::string& server() const { return server_; }
  const MCPToolDefinition& definition() const { return definition_; }
  const std::shared_ptr<MCPConnection>& connection() const { return connection_; }
  bool isDispatch() const { return isDispatch_; }
  // A bug board's "bug_report" tool.
  bool isBugReport() const;

  // The text, or its first 50,000 scalars and a notice of how many were left out.
  static std::string cap(std::string_view text);
  // Refuses a session that is a plain member (not the orchestrator) of any of its workgroups; lets the
  // call go when the workgroups cannot be listed.
  static DevGate devSpaceGate(Workgroups workgroups);

 private:
  const std::string server_;
  const MCPToolDefinition definition_;
  const std::shared_ptr<MCPConnection> connection_;
  const std::optional<BugReportDefaults> bugReport_;
  const bool isDispatch_;
  const DevGate devGate_;
};

}  // namespace quv
