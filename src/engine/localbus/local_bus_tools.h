// LocalBusTools: the dispatch tool set for partners on this machine, without the dispatch service. It lists the
// sessions on the local bus, sends a message to one or more of them by address, lists and reads the caller's unread
// messages on this process's own endpoint with read receipts back to the sender, and keeps the messages its sessions
// sent so their receipts can be recorded. One instance serves every session of the app; any thread may call it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/clock.h"
#include "engine/dispatch/dispatch_headers.h"
#include "engine/json/json_value.h"
#include "engine/localbus/bus_client.h"
#include "engine/localbus/bus_endpoint.h"
#include "engine/localbus/bus_records.h"
#include "engine/mcp/mcp_call_filter.h"
#include "engine/mcp/mcp_connection.h"
#include "engine/mcp/mcp_error.h"

namespace quv {

class LocalBusTools final {
 public:
  // One request line to another endpoint's socket and its decoded answer line.
  using Request = std::function<std::expected<JSONValue, BusClientError>(const std::string& address,
                                                                         const std::string& line)>;
  // The same tool call made to the dispatch server.
  using Server = std::function<std::expected<MCPToolAnswer, MCPFailure>(const std::string& tool, const JSONValue& args)>;

  // A message sent from here that some endpoint accepted, with the receipts recorded for it.
  struct Sent {
    JSONValue message;
    std::vector<JSONValue> readBy;  // {"client_kind","read_at","session_id"}, in order of arrival
  };

  static constexpr std::string_view clientKind = "quv-mac";  // the tools act only for sessions of this app
  static constexpr std::size_t sentMax = 500;
  static constexpr Duration requestTimeout = std::chrono::seconds(3);
  static constexpr std::array<std::string_view, 4> localAddresses{"user", "agent", "workspace", "session"};

  // Touches no file or socket. Without a request function, socketRequest is used.
  LocalBusTools(std::string runDir, std::function<WallTime()> now, Request request = {});
  LocalBusTools(const LocalBusTools&) = delete;
  LocalBusTools& operator=(const LocalBusTools&) = delete;

  // This process's running endpoint; nothing detaches it.
  void attach(std::shared_ptr<BusEndpoint> bus);
  bool isActive() const;

  // The calling session: `callingSession` when the call is made for one, else the holder's session id, else its local
  // id.
  static std::optional<BusSessionRef> caller(const DispatchHeaders& headers,
                                             const std::optional<std::string>& callingSession = {});
  // The five tools, in the order the model sees them.
  static const std::vector<MCPToolDefinition>& tools();
  // bus_client::request with a 3-second time-out, on the calling thread.
  static std::expected<JSONValue, BusClientError> socketRequest(const std::string& address, const std::string& line);
  // The members of a JSON object text; nothing for any other text.
  static std::optional<JSONObject> object(std::string_view text);
  // {"client_kind": string, "session_id": string} as a reference.
  static std::optional<BusSessionRef> ref(const JSONValue* value);
  // Whether a published session answers to the address ("to" of "dispatch_send").
  static bool matches(const BusSession& session, const JSONValue& to);

  // "dispatch_sessions": every session on the bus once, this process's first, the caller's marked "self".
  std::vector<JSONValue> sessions(const std::optional<BusSessionRef>& caller) const;
  // "dispatch_send"; nothing when the bus does not take the message (no local address, caller or recipient, or no
  // endpoint accepted it).
  std::optional<MCPToolAnswer> route(const std::optional<BusSessionRef>& caller, const JSONValue& args);
  // How many messages "dispatch_inbox" lists when the call gives no limit or one below 1.
  static constexpr std::int64_t inboxLimit = 50;
  // "dispatch_inbox": the caller's unread messages without bodies, oldest first; a limit below 1 means
  // `inboxLimit`.
  MCPToolAnswer inbox(const std::optional<BusSessionRef>& caller, std::int64_t limit) const;
  // "dispatch_read" of an inbox message (which becomes read and sends receipts) or of a message sent from here;
  // nothing when the bus knows no such message for the caller.
  std::optional<MCPToolAnswer> read(const std::optional<BusSessionRef>& caller, std::string_view id);
  // Records a receipt for a message sent from here; the first receipt of each session counts.
  void noteRead(const std::string& id, const JSONValue& receipt);
  // One dispatch tool call: answered here, merged with the server's answer, or passed to the server. Fails only
  // with what the server fails with.
  std::expected<MCPToolAnswer, MCPFailure> call(const std::optional<BusSessionRef>& caller, const std::string& tool,
                                                const JSONValue& args, const Server& server = {});

 private:
  struct Target {
    std::size_t registration;  // index into the registrations read for this send
    BusSessionRef ref;
    std::string deviceId;
  };
  struct Group {
    const BusRegistration* registration;
    std::vector<BusSessionRef> refs;
  };

  std::shared_ptr<BusEndpoint> bus() const;
  std::vector<BusRegistration> registrations() const;
  std::optional<BusSession> own(const BusSessionRef& ref) const;
  std::optional<JSONValue> keysOf(std::string_view device) const;
  std::pair<std::vector<BusSessionRef>, std::vector<BusSessionRef>> deliver(const std::vector<Group>& groups,
                                                                            const JSONValue& message) const;
  void remember(const JSONValue& message, const std::string& id);
  JSONValue shaped(const BusSessionRef& caller, const JSONValue& message, bool body) const;
  void tell(const BusSessionRef& caller, const BusMessage& message);
  std::optional<MCPToolAnswer> readSent(std::string_view id) const;

  const std::string runDir_;
  const std::function<WallTime()> now_;
  const Request request_;

  mutable std::mutex lock;  // guards the fields below; never held with the endpoint's own lock or across a request
  std::shared_ptr<BusEndpoint> bus_;
  std::unordered_map<std::string, Sent> sent_;
  std::deque<std::string> sentOrder_;  // the keys of sent_, oldest first
};

}  // namespace quv
