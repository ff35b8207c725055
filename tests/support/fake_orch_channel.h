// The orchestrator channel of the fake dispatch service ("<base>/mcp/orch"): orchestrator sessions register
// under a product (with their workgroup or alone), send requests and replies to another product's registered
// orchestrator, list their unread inbox and read a message (which marks it read), and unregister. A message
// sent is announced on the receiver's orchestrator push stream through the listener. Every call must say
// which session makes it (client kind "quv-mac"); calls are counted per tool and recorded with that session;
// tests script answers in place of the next calls of a tool. Thread-safe.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/mcp/mcp_call_filter.h"

namespace quv::test {

class FakeOrchChannel {
 public:
  static constexpr std::string_view clientKind = "quv-mac";

  struct Call {
    std::string sessionID;
    std::string tool;
    JSONValue arguments;
  };
  // Who stands behind a product.
  struct Registration {
    std::string sessionID;
    std::string workgroupID;
  };
  // Told (outside the lock) of every message stored for a session, with the message's id.
  using Announce = std::function<void(const std::string& sessionID, const std::string& id)>;

  static const std::vector<std::string>& tools();

  // One tool call from the session named by the request headers (either may be empty when missing).
  MCPToolAnswer answer(const std::string& kind, const std::string& sessionID, const std::string& tool,
                       const JSONValue& arguments);
  void onAnnounce(Announce announce);
  // The next calls of `tool` get these answers in place of the channel's own.
  void script(const std::string& tool, MCPToolAnswer answer);
  std::vector<Call> calls() const;
  std::size_t count(const std::string& tool) const;
  std::map<std::string, Registration> registrations() const;
  // A message put straight into the inbox of the session registered under `product`; gives its id.
  std::string deliver(const std::string& product, JSONObject message);

 private:
  struct Stored {
    std::string sessionID;  // the receiver
    JSONObject item;
    bool read = false;
  };
  MCPToolAnswer channelAnswer(const std::string& sessionID, const std::string& tool, const JSONValue& arguments,
                              std::vector<std::pair<std::string, std::string>>& announced);
  std::string store(const std::string& sessionID, JSONObject item);

  mutable std::mutex lock;
  std::map<std::string, Registration> products_;
  std::map<std::string, std::deque<MCPToolAnswer>> scripts_;
  std::vector<Call> calls_;
  std::map<std::string, Stored> messages_;
  std::vector<std::string> order_;
  int lastID_ = 0;
  Announce announce_;
};

}  // namespace quv::test
