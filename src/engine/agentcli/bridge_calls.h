// The meeting point of a wrapped CLI's bridge calls and the tool uses of its answers: each call is held until
// the workbench, which received the same call as a tool-use block, gives that use's result. A call takes the
// first free use of its name whose input equals its arguments, else the first free use of its name; the
// matching is worked out afresh whenever something arrives, so a call always ends up with its exact twin.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/agentcli/mcp_bridge.h"
#include "engine/json/json_value.h"

namespace quv {

class BridgeCalls final {
 public:
  // One held bridge call.
  class Wait {
   public:
    // Blocks until the call is answered (a result), dropped (an error result) or closed (nothing).
    std::optional<MCPBridge::ToolAnswer> wait();
    // Whether it has ended, and how (for callers that must not block).
    bool ended() const;
    std::optional<MCPBridge::ToolAnswer> outcome() const;

   private:
    friend class BridgeCalls;
    Wait(std::string name, JSONValue input) : name_(std::move(name)), input_(std::move(input)) {}
    void resume(std::optional<MCPBridge::ToolAnswer> answer);

    const std::string name_;  // the tool's name as the workbench knows it
    const JSONValue input_;
    std::string id_;  // the tool-use id it is matched to; empty while unmatched (under the owner's lock)
    mutable std::mutex lock;
    std::condition_variable changed_;
    bool done_ = false;
    std::optional<MCPBridge::ToolAnswer> answer_;
  };

  // Holds a bridge call; nothing once closed.
  std::shared_ptr<Wait> call(const std::string& name, const JSONValue& arguments);
  // A tool use the model produced.
  void announce(const std::string& id, const std::string& name, const JSONValue& input);
  // Results by tool-use id, replacing earlier ones of the same id.
  void answer(const std::vector<std::pair<std::string, MCPBridge::ToolAnswer>>& results);
  // Ends every held call with `answer` and forgets every use and result.
  void drop(const MCPBridge::ToolAnswer& answer);
  // Ends every held call without a result and refuses new ones.
  void close();

  std::size_t held() const;

 private:
  struct Use {
    std::string id;
    std::string name;
    JSONValue input;
    bool claimed = false;
  };
  void settleLocked();

  mutable std::mutex lock;
  bool closed_ = false;
  std::vector<Use> uses_;                     // uses whose call has not been answered, in order
  std::vector<std::shared_ptr<Wait>> waits_;  // held calls, in order of arrival
  std::map<std::string, MCPBridge::ToolAnswer, std::less<>> results_;  // given and not yet handed over
};

}  // namespace quv
