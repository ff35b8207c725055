/*
 * Answers dispatch tool calls from in-memory tables of sessions, workgroups and messages. A call
 * enters through forward(), which records it, tells the call listener, then takes either the next
 * scripted answer or the one serviceAnswer() picks by tool name. Tool handlers name the caller by
 * the key keyOf() builds, and stored messages carry the same key as their owner. One non-recursive
 * mutex guards the state: public methods take it, while the private helpers except
 * announceStored() expect it to be held already. Newly sent or delivered ids queue up until
 * announceStored() passes them on after the lock is released.
 */
#include "support/fake_dispatch_service.h"

#include <set>
#include <utility>

#include "engine/base/isotime.h"

namespace quv::test {

namespace {

// A missing member and one that is not a string both give an empty string, so callers cannot tell
// these from a field that is really empty.
std::string textOf(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  const std::string* text = member ? member->asString() : nullptr;
  return text ? *text : std::string();
}

// The body is a JSON object with "error" and "message", and the true flag marks the answer as a
// tool error. The call itself still succeeds, unlike a scripted failure, which comes back from
// forward() as an unexpected value.
MCPToolAnswer errorAnswer(std::string code, std::string message) {
  return {JSONValue(JSONObject{{"error", std::move(code)}, {"message", std::move(message)}}).jsonString(), true};
}

}  // namespace

FakeDispatchService::FakeDispatchService(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

// The NUL byte keeps the two parts apart: "ab" with "c" and "a" with "bc" give different keys.
// announceStored() splits at the first NUL to get the parts back, so a client kind must not
// contain one.
std::string FakeDispatchService::keyOf(const std::string& clientKind, const std::string& sessionID) {
  return clientKind + '\0' + sessionID;
}

// Appends without looking for an existing row. With duplicates sessionOf() finds the first one,
// and removeSession() erases them all.
void FakeDispatchService::addSession(Session session) {
  std::lock_guard guard(lock);
  sessions_.push_back(std::move(session));
}

// A match is overwritten whole, so fields the new session leaves empty are lost, but the row keeps
// its place in the list.
void FakeDispatchService::present(Session session) {
  std::lock_guard guard(lock);
  for (Session& known : sessions_) {
    if (known.clientKind == session.clientKind && known.sessionID == session.sessionID) {
      known = std::move(session);
      return;
    }
  }
  sessions_.push_back(std::move(session));
}

bool FakeDispatchService::isActive(const std::string& clientKind, const std::string& sessionID) const {
  std::lock_guard guard(lock);
  return sessionOf(keyOf(clientKind, sessionID)) != nullptr;
}

// Needs no active session: messages outlive removeSession() and still count for their owner key.
std::int64_t FakeDispatchService::unread(const std::string& clientKind, const std::string& sessionID) const {
  std::lock_guard guard(lock);
  const std::string owner = keyOf(clientKind, sessionID);
  std::int64_t count = 0;
  for (const auto& [id, stored] : messages_) count += stored.owner == owner && !stored.read ? 1 : 0;
  return count;
}

void FakeDispatchService::onStored(StoredListener listener) {
  std::lock_guard guard(lock);
  storedListener_ = std::move(listener);
}

// Takes the lock itself, so calling it with the lock held would deadlock. Notices are copied out
// first because the listener runs unlocked and may call back into the service, which could change
// the stored messages meanwhile.
void FakeDispatchService::announceStored() {
  struct Notice {
    std::string clientKind;
    std::string sessionID;
    JSONObject message;
  };
  std::vector<Notice> notices;
  StoredListener listener;
  {
    std::lock_guard guard(lock);
    listener = storedListener_;
    for (const std::string& id : unannounced_) {
      const Stored& stored = messages_.at(id);
      const auto split = stored.owner.find('\0');
      notices.push_back({stored.owner.substr(0, split), stored.owner.substr(split + 1), stored.message});
    }
    // Cleared even when no listener is set, so a listener registered later does not hear about
    // earlier messages. Clearing under the same lock as the copying also means two threads never
    // announce the same queued id twice.
    unannounced_.clear();
  }
  if (!listener) return;
  for (const Notice& notice : notices) listener(notice.clientKind, notice.sessionID, notice.message);
}

// Removes only the session rows. Its messages and workgroup memberships stay, and reached() skips
// members that have no active session.
void FakeDispatchService::removeSession(const std::string& clientKind, const std::string& sessionID) {
  std::lock_guard guard(lock);
  std::erase_if(sessions_, [&](const Session& s) { return s.clientKind == clientKind && s.sessionID == sessionID; });
}

void FakeDispatchService::addWorkgroup(std::string id, std::vector<Member> members) {
  std::lock_guard guard(lock);
  groups_[std::move(id)] = std::move(members);
}

void FakeDispatchService::script(const std::string& tool, Scripted scripted) {
  std::lock_guard guard(lock);
  scripted_[tool].push_back(std::move(scripted));
}

void FakeDispatchService::onCall(std::function<void(const Call&)> listener) {
  std::lock_guard guard(lock);
  listener_ = std::move(listener);
}

// The pointer leads into sessions_, so it holds only while the lock is kept and the vector is not
// changed.
const FakeDispatchService::Session* FakeDispatchService::sessionOf(const std::string& key) const {
  for (const Session& session : sessions_) {
    if (keyOf(session.clientKind, session.sessionID) == key) return &session;
  }
  return nullptr;
}

// Resolves an address to active sessions. The caller is left out for "user" and both workgroup
// kinds, but "agent", "workspace" and "session" can reach the caller itself. An unknown kind or
// workgroup gives an empty list, which sendAnswer() turns into "no_recipients". The pointers are
// subject to the same lifetime limit as those of sessionOf().
std::vector<const FakeDispatchService::Session*> FakeDispatchService::reached(const std::string& caller,
                                                                             const JSONValue& to) const {
  const std::string kind = textOf(to, "kind");
  std::vector<const Session*> out;
  if (kind == "workgroup" || kind == "workgroup_member") {
    const auto group = groups_.find(textOf(to, "workgroup_id"));
    if (group == groups_.end()) return out;
    for (const Member& member : group->second) {
      const std::string key = keyOf(member.clientKind, member.sessionID);
      // The alias narrows the result only for "workgroup_member"; a "workgroup" address goes to
      // every other member that is active.
      if (key == caller || (kind == "workgroup_member" && member.alias != textOf(to, "alias"))) continue;
      if (const Session* session = sessionOf(key)) out.push_back(session);
    }
    return out;
  }
  for (const Session& session : sessions_) {
    const bool self = keyOf(session.clientKind, session.sessionID) == caller;
    if ((kind == "user" && !self) || (kind == "agent" && session.agent == textOf(to, "agent")) ||
        (kind == "workspace" && session.workspace == textOf(to, "workspace")) ||
        (kind == "session" && session.clientKind == textOf(to, "client_kind") &&
         session.sessionID == textOf(to, "session_id"))) {
      out.push_back(&session);
    }
  }
  return out;
}

MCPToolAnswer FakeDispatchService::sessionsAnswer(const std::string& caller) const {
  JSONArray rows;
  for (const Session& session : sessions_) {
    JSONObject row{{"client_kind", session.clientKind},
                   {"session_id", session.sessionID},
                   {"agent", session.agent},
                   {"workspace", session.workspace},
                   {"device_id", session.deviceID},
                   {"mode", "default"},
                   {"active_since", "2026-01-01T00:00:00Z"},
                   {"self", keyOf(session.clientKind, session.sessionID) == caller}};
    // A session without keys has no "e2e" field at all, rather than a null one.
    if (session.keys) row.emplace("e2e", *session.keys);
    rows.emplace_back(std::move(row));
  }
  return {JSONValue(JSONObject{{"sessions", std::move(rows)}}).jsonString(), false};
}

// The membership test and the "self" marks come from one pass, so the member list is built even
// for an outsider and then dropped.
std::optional<JSONObject> FakeDispatchService::groupJSON(const std::string& caller, const std::string& id,
                                                        const std::vector<Member>& members) const {
  JSONArray entries;
  std::string myAlias;
  bool inGroup = false;
  for (const Member& member : members) {
    const bool self = keyOf(member.clientKind, member.sessionID) == caller;
    if (self) {
      inGroup = true;
      myAlias = member.alias;
    }
    entries.emplace_back(JSONObject{{"alias", member.alias},
                                    {"client_kind", member.clientKind},
                                    {"session_id", member.sessionID},
                                    {"persona", member.persona},
                                    {"self", self}});
  }
  if (!inGroup) return std::nullopt;
  return JSONObject{{"workgroup_id", id}, {"my_alias", myAlias}, {"members", std::move(entries)}};
}

MCPToolAnswer FakeDispatchService::workgroupsAnswer(const std::string& caller) const {
  JSONArray list;
  for (const auto& [id, members] : groups_) {
    if (auto group = groupJSON(caller, id, members)) list.emplace_back(std::move(*group));
  }
  return {JSONValue(JSONObject{{"workgroups", std::move(list)}}).jsonString(), false};
}

// Every listed member must be active, and one that is not refuses the whole request before an id
// is used or a group stored.
MCPToolAnswer FakeDispatchService::createAnswer(const std::string& caller, const JSONValue& arguments) {
  const Session* creator = sessionOf(caller);
  const JSONValue* listed = arguments.find("members");
  if (!creator) return errorAnswer("inactive_session", "the calling session is not active");
  if (!listed || !listed->isArray() || listed->asArray()->empty()) {
    return errorAnswer("bad_request", "members is required");
  }
  // Each member's alias is its session's agent name, else its session id.
  const auto memberOf = [&](const Session& session) {
    return Member{session.agent.empty() ? session.sessionID : session.agent, session.clientKind, session.sessionID, ""};
  };
  // The creator goes in first, which guarantees that groupJSON() below finds the caller and its
  // result can be dereferenced.
  std::vector<Member> members{memberOf(*creator)};
  for (const JSONValue& entry : *listed->asArray()) {
    const Session* session = sessionOf(keyOf(textOf(entry, "client_kind"), textOf(entry, "session_id")));
    if (!session) return errorAnswer("inactive_session", "a member is not active");
    members.push_back(memberOf(*session));
  }
  // Workgroups and messages draw on the same counter: if the first group is "wg-1", the next
  // message is "msg-2".
  const std::string id = "wg-" + std::to_string(++lastID_);
  groups_[id] = members;
  return {JSONValue(*groupJSON(caller, id, members)).jsonString(), false};
}

// A caller that is not a member of an existing group gets the same success answer. The group stays
// in the table even when its last member leaves.
MCPToolAnswer FakeDispatchService::leaveAnswer(const std::string& caller, const JSONValue& arguments) {
  const auto group = groups_.find(textOf(arguments, "workgroup_id"));
  if (group == groups_.end()) return errorAnswer("not_found", "no workgroup has that id");
  std::erase_if(group->second, [&](const Member& m) { return keyOf(m.clientKind, m.sessionID) == caller; });
  return {R"({"left": true})", false};
}

std::string FakeDispatchService::nextID() { return "msg-" + std::to_string(++lastID_); }

// All checks come before the first write, so a refused send stores nothing and uses no id.
MCPToolAnswer FakeDispatchService::sendAnswer(const std::string& caller, const JSONValue& arguments) {
  const Session* sender = sessionOf(caller);
  const JSONValue* to = arguments.find("to");
  if (!sender) return errorAnswer("inactive_session", "the calling session is not active");
  if (!to || !to->isObject()) return errorAnswer("bad_request", "to is required");
  const std::vector<const Session*> receivers = reached(caller, *to);
  if (receivers.empty()) return errorAnswer("no_recipients", "no active session has that address");

  const JSONValue* enc = arguments.find("enc");
  if (enc && enc->isObject()) {
    // Sets are compared because sealing is per device, not per session: receivers on devices A, A
    // and B need an envelope for exactly A and B. A missing device fails, and so does an extra
    // one.
    std::set<std::string> addressed;
    for (const Session* session : receivers) addressed.insert(session->deviceID);
    std::set<std::string> sealedFor;
    if (const JSONValue* list = enc->find("recipients"); list && list->isArray()) {
      for (const JSONValue& recipient : *list->asArray()) sealedFor.insert(textOf(recipient, "device_id"));
    }
    if (addressed != sealedFor) {
      return errorAnswer("recipient_mismatch", "the envelope is not sealed for the devices the address reaches");
    }
  }

  JSONObject from{{"client_kind", sender->clientKind},
                  {"session_id", sender->sessionID},
                  {"agent", sender->agent},
                  {"workspace", sender->workspace},
                  {"device_id", sender->deviceID}};
  JSONArray delivered;
  std::string firstID;
  // Each receiver gets its own copy with its own id and read flag. A send to three sessions on a
  // fresh service stores "msg-1" to "msg-3", and the answer carries "msg-1" with all three
  // recipients.
  for (const Session* receiver : receivers) {
    JSONObject message = arguments.asObject() ? *arguments.asObject() : JSONObject{};
    const std::string id = nextID();
    if (firstID.empty()) firstID = id;
    // The service's fields are written over the copied arguments, so a sender cannot choose its
    // own "id", "from" or "created_at".
    message["id"] = id;
    message["from"] = from;
    message["created_at"] = isotime::formatSeconds(clock_->now());
    if (enc && enc->isObject() && sender->keys) message["from_keys"] = *sender->keys;
    messages_[id] = Stored{keyOf(receiver->clientKind, receiver->sessionID), std::move(message), false};
    order_.push_back(id);
    unannounced_.push_back(id);
    delivered.emplace_back(JSONObject{{"client_kind", receiver->clientKind}, {"session_id", receiver->sessionID}});
  }
  return {JSONValue(JSONObject{{"id", firstID}, {"recipients", std::move(delivered)}}).jsonString(), false};
}

// Lists every message of the caller in arrival order, including those already read. "unread"
// counts the state before this call: with three messages, one of them read, it says 2, and the
// next call says 0 if nothing new arrives.
MCPToolAnswer FakeDispatchService::inboxAnswer(const std::string& caller) {
  JSONArray list;
  long long unread = 0;
  for (const std::string& id : order_) {
    Stored& stored = messages_.at(id);
    if (stored.owner != caller) continue;
    if (!stored.read) ++unread;
    stored.read = true;
    list.emplace_back(stored.message);
  }
  return {JSONValue(JSONObject{{"messages", std::move(list)}, {"unread", unread}}).jsonString(), false};
}

// Another session's message gets the same "not_found" as an unknown id, so the answer does not
// reveal that it exists.
MCPToolAnswer FakeDispatchService::readAnswer(const std::string& caller, const JSONValue& arguments) {
  const auto found = messages_.find(textOf(arguments, "id"));
  if (found == messages_.end() || found->second.owner != caller) return errorAnswer("not_found", "no such message");
  found->second.read = true;
  return {JSONValue(found->second.message).jsonString(), false};
}

// Flattens a failed call into an error answer carrying the failure's text, for callers that do not
// need to tell the two apart.
MCPToolAnswer FakeDispatchService::answer(const std::string& clientKind, const std::string& sessionID,
                                          const std::string& tool, const JSONValue& arguments) {
  auto answered = forward(clientKind, sessionID)(tool, arguments);
  if (answered) return *answered;
  const MCPError* error = answered.error().mcp();
  const auto* closed = error ? std::get_if<MCPError::Closed>(&error->value) : nullptr;
  return {closed ? closed->text : std::string("failed"), true};
}

// The returned function keeps a plain pointer to this service, so the service must outlive it.
MCPCallFilter::Forward FakeDispatchService::forward(const std::string& clientKind, const std::string& sessionID) {
  return [this, clientKind, sessionID](const std::string& tool, const JSONValue& arguments) -> MCPCallFilter::Result {
    const Call call{clientKind, sessionID, tool, arguments};
    std::function<void(const Call&)> listener;
    {
      std::lock_guard guard(lock);
      calls_.push_back(call);
      listener = listener_;
    }
    // Runs between the two locked sections, so the listener may use the service. A script() it
    // adds for this tool can already decide this very call.
    if (listener) listener(call);
    MCPToolAnswer answer;
    {
      std::lock_guard guard(lock);
      auto scripted = scriptedAnswer(tool);
      // Scripted results come before any check by the service, so they apply even when the calling
      // session is not active.
      if (scripted && scripted->fails) return std::unexpected(MCPFailure(MCPError::closed(scripted->answer.text)));
      answer = scripted ? std::move(scripted->answer) : serviceAnswer(keyOf(clientKind, sessionID), tool, arguments);
    }
    announceStored();
    return answer;
  };
}

// Each scripted entry is used once. When the queue runs dry, the service answers for itself again.
std::optional<FakeDispatchService::Scripted> FakeDispatchService::scriptedAnswer(const std::string& tool) {
  if (auto queue = scripted_.find(tool); queue != scripted_.end() && !queue->second.empty()) {
    Scripted next = std::move(queue->second.front());
    queue->second.pop_front();
    return next;
  }
  return std::nullopt;
}

MCPToolAnswer FakeDispatchService::serviceAnswer(const std::string& caller, const std::string& tool,
                                                 const JSONValue& arguments) {
  if (tool == "dispatch_sessions") return sessionsAnswer(caller);
  if (tool == "dispatch_workgroups") return workgroupsAnswer(caller);
  if (tool == "dispatch_workgroup_create") return createAnswer(caller, arguments);
  if (tool == "dispatch_workgroup_leave") return leaveAnswer(caller, arguments);
  if (tool == "dispatch_send") return sendAnswer(caller, arguments);
  if (tool == "dispatch_inbox") return inboxAnswer(caller);
  if (tool == "dispatch_read") return readAnswer(caller, arguments);
  return errorAnswer("unknown_tool", "no tool " + tool);
}

std::vector<FakeDispatchService::Call> FakeDispatchService::calls() const {
  std::lock_guard guard(lock);
  return calls_;
}

// Works on the copy that calls() returns, so moving entries out leaves the record intact. It must
// not lock, since calls() does.
std::vector<FakeDispatchService::Call> FakeDispatchService::calls(const std::string& tool) const {
  std::vector<Call> out;
  for (Call& call : calls()) {
    if (call.tool == tool) out.push_back(std::move(call));
  }
  return out;
}

std::vector<JSONObject> FakeDispatchService::stored() const {
  std::lock_guard guard(lock);
  std::vector<JSONObject> out;
  for (const std::string& id : order_) out.push_back(messages_.at(id).message);
  return out;
}

// Skips the checks of sendAnswer(): the session need not be active, and only "id" is set, so
// "from" and "created_at" are whatever the test supplied.
std::string FakeDispatchService::deliver(const std::string& clientKind, const std::string& sessionID,
                                         JSONObject message) {
  std::string id;
  {
    std::lock_guard guard(lock);
    id = nextID();
    message["id"] = id;
    messages_[id] = Stored{keyOf(clientKind, sessionID), std::move(message), false};
    order_.push_back(id);
    unannounced_.push_back(id);
  }
  // The inner scope has released the lock by now, as announceStored() requires.
  announceStored();
  return id;
}

// The id must exist, since at() throws otherwise. The copy keeps its owner and content but starts
// unread, and the original is left as it was.
std::string FakeDispatchService::redeliver(const std::string& id) {
  std::lock_guard guard(lock);
  Stored copy = messages_.at(id);
  const std::string fresh = nextID();
  copy.message["id"] = fresh;
  copy.read = false;
  messages_[fresh] = std::move(copy);
  order_.push_back(fresh);
  return fresh;
}

// The change runs under the lock, so it must not call back into the service. An unknown id throws
// before it runs.
void FakeDispatchService::edit(const std::string& id, const std::function<void(JSONObject&)>& change) {
  std::lock_guard guard(lock);
  change(messages_.at(id).message);
}

}  // namespace quv::test
