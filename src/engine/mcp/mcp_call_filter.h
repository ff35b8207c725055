// MCPCallFilter: two hooks that the application hangs in front of the connections of the dispatch service
// and of its own local-bus server. Every tool call of those connections passes through the run hook (which
// may rewrite, repeat or answer the call itself); the inactive hook hears when the server reports the
// calling session inactive, before the call is made once more. One filter is shared by every connection
// that uses it: a hook set now applies to every call that starts afterwards.
#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/json/json_value.h"
#include "engine/mcp/mcp_error.h"

namespace quv {

// A tool call's answer: its text blocks joined and whether the server marked it an error.
struct MCPToolAnswer {
  std::string text;
  bool isError = false;
  friend bool operator==(const MCPToolAnswer&, const MCPToolAnswer&) = default;
};

// On whose behalf a tool call runs, and what stops it.
struct MCPCallScope {
  std::optional<std::string> callingSession;  // the session that makes the call, when known
  std::stop_token stop;
};

class MCPCallFilter {
 public:
  using Result = std::expected<MCPToolAnswer, MCPFailure>;
  // Performs the real call on the connection (under the scope of the call being filtered).
  using Forward = std::function<Result(const std::string& tool, const JSONValue& arguments)>;
  // Thread-safe; may change the name or the arguments before forwarding, forward more than once, answer
  // without forwarding, or change the answer.
  using RunHook = std::function<Result(const std::string& tool, const JSONValue& arguments, const Forward& forward,
                                       const MCPCallScope& scope)>;
  // Thread-safe; told the calling session (none when unknown) and waited for.
  using InactiveHook = std::function<void(const std::optional<std::string>& callingSession, std::stop_token stop)>;

  explicit MCPCallFilter(RunHook run = {});

  void set(RunHook run);
  RunHook current() const;
  void setInactive(InactiveHook inactive);
  InactiveHook onInactive() const;

 private:
  mutable std::mutex lock;
  RunHook run_;
  InactiveHook inactive_;
};

}  // namespace quv
