// An in-memory dispatch service: the tools of the real service ("dispatch_sessions", "dispatch_workgroups",
// "dispatch_workgroup_create", "dispatch_workgroup_leave", "dispatch_send", "dispatch_inbox", "dispatch_read") answered in its JSON shapes, for sessions on devices
// with published end-to-end keys. It stores every message as it arrives, opaque (it never opens an envelope),
// checks that an envelope is sealed for exactly the devices the address reaches ("recipient_mismatch"), and
// records every call. Tests script faults (answers or failures in place of the next calls of a tool), hear
// each call as it arrives, and change stored messages the way a hostile service could. Thread-safe.
#pragma once

#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/clock.h"
#include "engine/json/json_value.h"
#include "engine/mcp/mcp_call_filter.h"

namespace quv::test {

class FakeDispatchService {
 public:
  struct Session {
    std::string clientKind;
    std::string sessionID;
    std::string agent;
    std::string workspace;
    std::string deviceID;
    std::optional<JSONValue> keys;  // the device's published keys as "e2e" lists them; none: a keyless client
  };
  struct Member {
    std::string alias;
    std::string clientKind;
    std::string sessionID;
    std::string persona;
  };
  struct Call {
    std::string clientKind;  // the calling session
    std::string sessionID;
    std::string tool;
    JSONValue arguments;
  };
  // What a scripted call gives in place of the service's own answer: an answer, or a failure of the call
  // itself (a transport failure with this text) when `fails`.
  struct Scripted {
    MCPToolAnswer answer;
    bool fails = false;
  };

  explicit FakeDispatchService(std::shared_ptr<Clock> clock = Clock::systemShared());

  void addSession(Session session);
  // Adds the session, or replaces the one with the same client kind and id (a heartbeat).
  void present(Session session);
  bool isActive(const std::string& clientKind, const std::string& sessionID) const;
  // Messages stored for the session and not yet read.
  std::int64_t unread(const std::string& clientKind, const std::string& sessionID) const;
  // Heard for every message stored for a session, as stored, outside the service's lock.
  using StoredListener =
      std::function<void(const std::string& clientKind, const std::string& sessionID, const JSONObject& message)>;
  void onStored(StoredListener listener);
  void removeSession(const std::string& clientKind, const std::string& sessionID);
  void addWorkgroup(std::string id, std::vector<Member> members);

  // The next calls of `tool` give these, in order, instead of the service's answer (nothing is stored).
  void script(const std::string& tool, Scripted scripted);
  // Heard for every call before it is answered, outside the service's lock.
  void onCall(std::function<void(const Call&)> listener);

  // One tool call made by a session.
  MCPToolAnswer answer(const std::string& clientKind, const std::string& sessionID, const std::string& tool,
                       const JSONValue& arguments);
  // The same as a call filter's forward operation for one session; scripted failures become transport
  // failures.
  MCPCallFilter::Forward forward(const std::string& clientKind, const std::string& sessionID);

  std::vector<Call> calls() const;
  // The calls of one tool, in order.
  std::vector<Call> calls(const std::string& tool) const;
  // Every stored message, as stored.
  std::vector<JSONObject> stored() const;

  // A message put straight into a session's inbox (a service that writes what it likes); gives its id.
  std::string deliver(const std::string& clientKind, const std::string& sessionID, JSONObject message);
  // A stored message delivered again under a new id to the same inbox; gives the new id.
  std::string redeliver(const std::string& id);
  // Changes a stored message in place.
  void edit(const std::string& id, const std::function<void(JSONObject&)>& change);

 private:
  struct Stored {
    std::string owner;  // the receiving session's key
    JSONObject message;
    bool read = false;
  };

  static std::string keyOf(const std::string& clientKind, const std::string& sessionID);
  const Session* sessionOf(const std::string& key) const;
  std::vector<const Session*> reached(const std::string& caller, const JSONValue& to) const;
  MCPToolAnswer sessionsAnswer(const std::string& caller) const;
  MCPToolAnswer workgroupsAnswer(const std::string& caller) const;
  // One group as the caller sees it; nothing when the caller is no member.
  std::optional<JSONObject> groupJSON(const std::string& caller, const std::string& id,
                                      const std::vector<Member>& members) const;
  MCPToolAnswer createAnswer(const std::string& caller, const JSONValue& arguments);
  MCPToolAnswer leaveAnswer(const std::string& caller, const JSONValue& arguments);
  MCPToolAnswer sendAnswer(const std::string& caller, const JSONValue& arguments);
  MCPToolAnswer inboxAnswer(const std::string& caller);
  MCPToolAnswer readAnswer(const std::string& caller, const JSONValue& arguments);
  std::string nextID();
  std::optional<Scripted> scriptedAnswer(const std::string& tool);
  MCPToolAnswer serviceAnswer(const std::string& caller, const std::string& tool, const JSONValue& arguments);
  // Tells the stored-message listener about what was stored since the last time (call without the lock).
  void announceStored();

  const std::shared_ptr<Clock> clock_;
  mutable std::mutex lock;
  std::vector<Session> sessions_;
  std::map<std::string, std::vector<Member>> groups_;
  std::map<std::string, std::deque<Scripted>> scripted_;
  std::function<void(const Call&)> listener_;
  std::vector<Call> calls_;
  std::map<std::string, Stored> messages_;  // by id
  std::vector<std::string> order_;          // ids in arrival order
  StoredListener storedListener_;
  std::vector<std::string> unannounced_;  // ids stored since announceStored() last ran
  int lastID_ = 0;
};

}  // namespace quv::test
