// MCPManager: the client side of MCP for one scope (the application's own servers, or one project
// folder's). It holds one entry per configured server, connects them all in parallel under their time
// limits, keeps the status rows the views show, offers the servers' tools to the agent after dropping
// names that collide, reconnects after a sign-in and on request, hands out the connections the dispatch,
// orchestrator-channel and bug-board clients use, and closes everything at the end. Its state sits behind
// one lock that is never held while it calls out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/foundation/tool.h"
#include "engine/mcp/bug_report.h"
#include "engine/mcp/mcp_call_filter.h"
#include "engine/mcp/mcp_connection.h"
#include "engine/mcp/mcp_server_config.h"
#include "engine/mcp/mcp_tool.h"
#include "engine/mcp/mcp_transports.h"

namespace quv {

// One status row per server.
struct MCPServerStatus {
  enum class Kind { failed, connecting, connected, notSignedIn };
  struct State {
    Kind kind = Kind::connecting;
    std::string text;  // the failure's text; empty for the other kinds

    static State failed(std::string text) { return {Kind::failed, std::move(text)}; }
    static State connecting() { return {Kind::connecting, {}}; }
    static State connected() { return {Kind::connected, {}}; }
    static State notSignedIn() { return {Kind::notSignedIn, {}}; }
    friend bool operator==(const State&, const State&) = default;
  };

  std::string name;
  MCPServerConfig::Transport transport = MCPServerConfig::Transport::stdio;
  State state;
  std::vector<std::string> tools;  // the model-facing names it contributes; empty unless connected
  friend bool operator==(const MCPServerStatus&, const MCPServerStatus&) = default;
};

class MCPManager final : public std::enable_shared_from_this<MCPManager> {
 public:
  using Open = mcp_transports::Open;
  // Makes the function through which a development space's gate lists the calling session's workgroups,
  // given the manager whose dispatch connection it should ask (the dispatch client plugs in here).
  using WorkgroupsSource = std::function<MCPTool::Workgroups(std::weak_ptr<const MCPManager> manager)>;

  // The time limit the application gives a server's connect, in seconds.
  static constexpr double connectTimeout = 15;
  // The time the application gives remote servers to close at quit, in seconds.
  static constexpr double closeWithin = 2;
  // What the dispatch and bug-board clients say while their server is still connecting.
  static constexpr std::string_view connectingText = "MCP 서버 연결 중입니다. 잠시 뒤 다시 하세요";

  struct Options {
    std::string clientName;
    std::string clientVersion;
    double timeout = connectTimeout;  // seconds; a server's own "timeout" wins
    std::optional<BugReportDefaults> bugReport;
    std::shared_ptr<MCPCallFilter> dispatchFilter = std::make_shared<MCPCallFilter>();
    std::shared_ptr<MCPCallFilter> localFilter = std::make_shared<MCPCallFilter>();
    WorkgroupsSource workgroups;      // empty: development spaces are not gated
    Clock* clock = &Clock::system();  // the connect time limits and the close wait
  };

  // A successful connect of one server.
  struct Connected {
    std::shared_ptr<MCPConnection> connection;
    std::vector<MCPToolDefinition> definitions;
  };

  static std::shared_ptr<MCPManager> create(Options options);
  MCPManager(const MCPManager&) = delete;
  MCPManager& operator=(const MCPManager&) = delete;

  const std::shared_ptr<MCPCallFilter>& dispatchFilter() const { return options_.dispatchFilter; }
  const std::shared_ptr<MCPCallFilter>& localFilter() const { return options_.localFilter; }

  // The texts of the last duplicate check.
  std::vector<std::string> warnings() const;
  // Every server but the local-bus one, in configured order.
  std::vector<MCPServerStatus> statuses() const;
  // Every server's setting, the local-bus one included.
  std::vector<MCPServerConfig> servers() const;

  // Closes every old connection, replaces all servers and connects them; returns when every result of
  // this call is applied (or dropped because a newer connect or close-all started meanwhile). With a
  // ticket, a connect whose ticket is no longer the newest does nothing: connects asked for in one order
  // and run on other threads then end in that order, the last asked for in force.
  void connect(const std::vector<MCPServerConfig>& configs, const Open& open,
               std::optional<std::uint64_t> ticket = std::nullopt);
  // A new ticket for connect(), taken when the connect is asked for.
  std::uint64_t connectTicket();
  // Reconnects every server that uses the account's sign-in.
  void reconnectSignedIn(const Open& open);
  // Reconnects every failed HTTP (and local-bus) server; true when one of them is connected afterwards.
  // A call while another runs returns false at once.
  bool reconnectFailed(const Open& open);
  // The note for the model while the dispatch server is not connected.
  std::optional<std::string> dispatchDownNote() const;

  // One MCPTool per kept tool of every connected server, built afresh.
  std::vector<std::shared_ptr<Tool>> tools() const;
  bool isConnecting(bool dispatchOnly) const;
  std::shared_ptr<MCPConnection> dispatchConnection() const;
  std::shared_ptr<MCPConnection> orchConnection() const;
  bool orchConnecting() const;
  // The first connected server that lists all these tools (by their own names).
  std::shared_ptr<MCPConnection> connection(const std::vector<std::string>& having) const;
  std::shared_ptr<MCPConnection> bugsConnection() const;
  // The bug board failed for a reason other than a rejected token.
  bool bugsUnreachable() const;

  // Closes every connection in parallel. With `remoteWithin`, an HTTP server's close is waited for at most
  // that many seconds and runs on by itself afterwards; every other close is waited for.
  void closeAll(std::optional<double> remoteWithin = std::nullopt);

  // One server's connect: open, handshake and tool list raced against `timeout` seconds on `clock`. A
  // failed connection is closed before its error is given.
  static std::expected<Connected, MCPFailure> connectOne(const MCPServerConfig& config, const Open& open,
                                                         double timeout, std::string_view clientName,
                                                         std::string_view clientVersion,
                                                         std::shared_ptr<MCPCallFilter> filter,
                                                         Clock& clock = Clock::system());
  static std::optional<std::string> dispatchDownNote(const std::vector<MCPServerConfig>& servers,
                                                     const std::vector<MCPServerStatus>& statuses);

 private:
  struct Entry {
    MCPServerConfig config;
    MCPServerStatus status;
    std::shared_ptr<MCPConnection> connection;  // set only while connected
    std::vector<MCPToolDefinition> definitions;
  };

  explicit MCPManager(Options options);
  // Connects the entries at these positions when `generation` is still current, and applies the results
  // unless it has moved by the time they are all in.
  void connectIndices(const std::vector<std::size_t>& positions, const Open& open, std::uint64_t generation);
  std::shared_ptr<MCPCallFilter> filterFor(const MCPServerConfig& config) const;
  void dropDuplicateTools();  // under lock
  template <class Match>
  const Entry* first(Match match) const;  // under lock

  const Options options_;
  mutable std::mutex lock;
  std::vector<Entry> entries_;
  std::vector<std::string> warnings_;
  std::uint64_t generation_ = 0;
  std::uint64_t tickets_ = 0;  // the newest connect ticket handed out
  bool reconnecting_ = false;
};

}  // namespace quv
