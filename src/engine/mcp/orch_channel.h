// The orchestrator channel as the MCP client meets it: how its server setting is recognised, and the reply
// hops remembered for the requests this application answers on it, which complete the model's replies.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "engine/json/json_value.h"
#include "engine/mcp/mcp_server_config.h"

namespace quv::orch_channel {

// The channel's server name and the one tool whose calls get their reply hop filled in.
inline constexpr std::string_view serverName = "dispatch-orch";
inline constexpr std::string_view sendTool = "orch_send";

// The address without trailing "/" ends with "/mcp/orch", "auth" is "org" and it is no dispatch server.
bool isChannel(const MCPServerConfig& config);

// The hop each answered request's reply must carry, by request id. Entries stay for the life of the
// process; recording an id again replaces its hop. Thread-safe.
class Replies {
 public:
  void expect(const std::string& requestID, std::int64_t hop);
  // The arguments of an "orch_send" call with "hop" set to the remembered hop when "reply_to" names a
  // remembered request and no numeric "hop" is given; anything else comes back unchanged.
  JSONValue fill(const JSONValue& arguments) const;

 private:
  mutable std::mutex lock;
  std::map<std::string, std::int64_t, std::less<>> hops_;
};

// The one shared holder, made on first use.
Replies& replies();

}  // namespace quv::orch_channel
