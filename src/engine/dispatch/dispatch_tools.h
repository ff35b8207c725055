// DispatchTools: the typed client of the dispatch service's tools over the dispatch server's MCP connection.
// One operation per tool builds the arguments, calls the tool through the connection (and so through its call
// filter, which seals sends and opens what arrives) and reads the answer into a record; an error answer becomes
// DispatchError::server with its readable text, an unreadable answer DispatchError::unexpected with the tool's
// name, and a failure of the call itself passes on as it is. It also splits a typed message into title and
// body. Holds nothing but the connection: make one right before the calls, through find().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dispatch/dispatch_error.h"
#include "engine/dispatch/dispatch_records.h"
#include "engine/json/json_value.h"
#include "engine/mcp/mcp_connection.h"
#include "engine/mcp/mcp_manager.h"
#include "engine/workgroups/model/workgroup.h"

namespace quv {

class DispatchTools {
 public:
  static constexpr std::size_t titleMax = 200;   // Unicode scalar values of a title
  static constexpr std::size_t bodyMax = 16384;  // UTF-8 bytes of a body

  static constexpr std::string_view inboxTool = "dispatch_inbox";
  static constexpr std::string_view readTool = "dispatch_read";
  static constexpr std::string_view sessionsTool = "dispatch_sessions";
  static constexpr std::string_view sendTool = "dispatch_send";
  static constexpr std::string_view workgroupsTool = "dispatch_workgroups";
  static constexpr std::string_view createTool = "dispatch_workgroup_create";
  static constexpr std::string_view addTool = "dispatch_workgroup_add";
  static constexpr std::string_view removeTool = "dispatch_workgroup_remove";
  static constexpr std::string_view leaveTool = "dispatch_workgroup_leave";

  // What a send gave: the number of recipients and the call filter's notes.
  struct Sent {
    std::int64_t recipients = 0;
    std::string e2e;
    std::string e2eWarning;
    friend bool operator==(const Sent&, const Sent&) = default;
  };

  explicit DispatchTools(std::shared_ptr<MCPConnection> connection) : connection_(std::move(connection)) {}

  const std::shared_ptr<MCPConnection>& connection() const { return connection_; }

  // The client of the first dispatch server that is connected; `connecting` while one is still connecting,
  // else `noServer`.
  static DispatchResult<DispatchTools> find(const MCPManager& manager);
  // The manager's workgroups factory: the calling session's workgroups through the manager's dispatch server.
  static MCPManager::WorkgroupsSource workgroupsSource();

  DispatchResult<DispatchInbox> inbox(std::int64_t limit, const MCPCallScope& scope = {}) const;
  // A message with an empty id is an unreadable answer.
  DispatchResult<DispatchMessage> read(const std::string& id, const MCPCallScope& scope = {}) const;
  DispatchResult<std::vector<DispatchActiveSession>> sessions(const MCPCallScope& scope = {}) const;
  // A request to one session.
  DispatchResult<Sent> send(const DispatchActiveSession& to, const std::string& title, const std::string& body,
                            const MCPCallScope& scope = {}) const;
  // A request to one member of a group, or to the whole group without a member, marked to run automatically
  // (hop 0).
  DispatchResult<Sent> send(const Workgroup& group, const std::optional<WorkgroupMember>& member,
                            const std::string& title, const std::string& body, const MCPCallScope& scope = {}) const;
  // "dispatch_send" with exactly these arguments; the answer text unchanged.
  DispatchResult<std::string> sendMessage(const JSONObject& arguments, const MCPCallScope& scope = {}) const;
  DispatchResult<std::vector<Workgroup>> workgroups(const MCPCallScope& scope = {}) const;
  DispatchResult<Workgroup> createWorkgroup(const std::vector<DispatchActiveSession>& members,
                                            const MCPCallScope& scope = {}) const;
  DispatchResult<Workgroup> addToWorkgroup(const std::string& id, const std::vector<DispatchActiveSession>& members,
                                           const MCPCallScope& scope = {}) const;
  DispatchResult<void> removeFromWorkgroup(const std::string& id, const std::string& alias,
                                           const MCPCallScope& scope = {}) const;
  DispatchResult<void> leaveWorkgroup(const std::string& id, const MCPCallScope& scope = {}) const;

  // The text to report for an error answer: {"error": E, "message": M} gives "M (E)", or E alone when M is
  // missing, empty or no string; any other text comes back unchanged.
  static std::string errorText(std::string_view text);
  // A typed message as (title, body): the first line is the title, the rest the body (the title again for a
  // one-line message); nothing for an empty message; `tooLong` over the limits.
  static std::expected<std::optional<std::pair<std::string, std::string>>, DispatchError> split(std::string_view text);

  // One tool call's answer text; an error answer is DispatchError::server. Shared with the bug board client.
  static DispatchResult<std::string> answer(MCPConnection& connection, std::string_view tool,
                                            const JSONObject& arguments, const MCPCallScope& scope);
  // One tool call read into `Record`; an unreadable answer is DispatchError::unexpected with the tool name.
  template <class Record>
  static DispatchResult<Record> call(MCPConnection& connection, std::string_view tool, const JSONObject& arguments,
                                     const MCPCallScope& scope) {
    auto text = answer(connection, tool, arguments, scope);
    if (!text) return std::unexpected(std::move(text.error()));
    auto record = readDispatchRecord<Record>(*text);
    if (!record) return std::unexpected(DispatchError::unexpected(std::string(tool)));
    return std::move(*record);
  }

 private:
  DispatchResult<Sent> sent(const JSONObject& arguments, const MCPCallScope& scope) const;
  DispatchResult<Workgroup> changed(std::string_view tool, const JSONObject& arguments,
                                    const MCPCallScope& scope) const;

  std::shared_ptr<MCPConnection> connection_;
};

}  // namespace quv
