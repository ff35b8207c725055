// ClaudeSession: the installed Claude CLI as the model of one conversation. One long-lived child in stream-JSON mode
// keeps its context across the conversation's inputs; its own tools are off and the only tools it sees are the
// workbench's, offered by a private loopback MCP bridge. A bridge call is held until the workbench, which received the
// same call as a tool-use block, has authorised and run it and hands the result back through answer(): every tool call
// passes the workbench's approval and runs once, there.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/agentcli/bridge_calls.h"
#include "engine/agentcli/claude_launch.h"
#include "engine/agentcli/claude_lines.h"
#include "engine/agentcli/claude_turn.h"
#include "engine/agentcli/mcp_bridge.h"
#include "engine/agentcli/wrapper_agent.h"
#include "engine/agentcli/wrapper_process.h"
#include "engine/foundation/model_request.h"

namespace quv {

class ClaudeSession final : public WrapperAgent {
 public:
  // Variables added to the CLI's environment (over the launch's), so a held tool call never times out.
  static const std::map<std::string, std::string, std::less<>>& cliEnv();
  // The CLI's MCP configuration: the bridge alone, with its bearer token.
  static std::string mcpConfig(std::uint16_t port, std::string_view token);

  // Starts the bridge and the CLI for a conversation whose first request is `request` (its system text, tools and
  // reasoning are used). On failure nothing is left behind.
  static std::expected<std::shared_ptr<ClaudeSession>, WrapperError> start(const ClaudeLaunch& launch,
                                                                           const ModelRequest& request,
                                                                           WrapperOptions options = {});
  // Destroying the session stops nothing (call kill() first); bridge calls still held end without a result.
  ~ClaudeSession() override;

  std::expected<void, WrapperError> sendText(const std::string& text) override;
  void answer(const std::vector<WrapperToolResult>& results) override;
  std::expected<WrapperStep, WrapperError> turn(const WrapperEvents& onEvent, std::stop_token stop) override;
  bool setTools(const std::vector<ToolSpec>& tools) override;
  std::expected<void, WrapperError> interrupt(std::stop_token stop) override;
  void kill() override;
  bool isDead() const override;

  // The bridge's handler: blocks until the workbench answers the call; nothing once the session is killed.
  std::optional<MCPBridge::ToolAnswer> handle(const std::string& name, const JSONValue& arguments);

  // Bridge calls held for an answer.
  std::size_t heldCalls() const { return calls_.held(); }
  // The private folder (holding "mcp.json" and "system.md") and the child.
  const std::filesystem::path& folder() const { return dir_; }
  const WrapperProcess& process() const { return *proc_; }

 private:
  struct Box;

  ClaudeSession(std::filesystem::path dir, std::shared_ptr<MCPBridge> bridge);
  WrapperError exitError() const;
  // The step's cost from the CLI's cumulative cost, which only grows.
  std::optional<double> costDelta(std::optional<double> total);

  const std::filesystem::path dir_;
  const std::shared_ptr<MCPBridge> bridge_;
  std::shared_ptr<WrapperProcess> proc_;
  std::unique_ptr<ClaudeLines> lines_;  // the reader's parser; used by one turn or interrupt at a time
  BridgeCalls calls_;

  mutable std::mutex lock;  // every field below
  bool killed_ = false;
  std::optional<ClaudeTurn> carry_;  // the decoding state the next step continues from
  double cost_ = 0;
  std::int64_t interrupts_ = 0;
};

}  // namespace quv
