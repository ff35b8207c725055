// The entry of every dispatch tool call on the local bus: answered here, merged with the dispatch server's answer, or
// passed on to it.
#include <initializer_list>
#include <set>
#include <utility>

#include "engine/json/json_members.h"
#include "engine/localbus/local_bus_texts.h"
#include "engine/localbus/local_bus_tools.h"

namespace quv {

namespace {

namespace texts = local_bus_texts;
using Result = std::expected<MCPToolAnswer, MCPFailure>;

MCPToolAnswer answerOf(JSONObject object) { return {JSONValue(std::move(object)).jsonString(), false}; }

// One sealed message whatever id it travels under: its sender device and ciphertext digest.
std::optional<std::string> pairOf(const JSONValue& message) {
  // A message without a complete pair has no identity to compare, so mergeInbox keeps it rather
  // than taking it for a duplicate.
  const JSONValue* enc = message.find("enc");
  if (!enc || !enc->isObject()) return std::nullopt;
  const std::string* device = json_members::string(*enc, "sender_device");
  const std::string* digest = json_members::string(*enc, "ct_sha256");
  if (!device || !digest) return std::nullopt;
  return *device + ":" + *digest;
}

std::optional<std::pair<std::string, std::string>> sessionPair(const JSONValue& entry) {
  const std::string* kind = json_members::string(entry, "client_kind");
  const std::string* id = json_members::string(entry, "session_id");
  if (!kind || !id) return std::nullopt;
  return std::pair{*kind, *id};
}

// The result may refer to `fallback` itself, so callers pass a named array that outlives it, not a
// temporary.
const JSONArray& arrayOr(const JSONObject& object, std::string_view key, const JSONArray& fallback) {
  const auto found = object.find(key);
  return found != object.end() && found->second.isArray() ? *found->second.asArray() : fallback;
}

std::optional<std::int64_t> intOf(const JSONObject& object, std::string_view key) {
  const auto found = object.find(key);
  return found != object.end() ? found->second.intValue() : std::nullopt;
}

// Server entries come first and win over a local entry with the same client kind and session id.
// When the server reports an error, the local sessions hide it, unless there are none; an answer
// that isn't an object is passed on unchanged.
MCPToolAnswer mergeSessions(const std::vector<JSONValue>& local, const MCPToolAnswer& remote) {
  if (remote.isError) return local.empty() ? remote : answerOf({{"sessions", JSONArray(local.begin(), local.end())}});
  std::optional<JSONObject> server = LocalBusTools::object(remote.text);
  if (!server) return remote;
  const JSONArray none;
  JSONArray merged = arrayOr(*server, "sessions", none);
  std::set<std::pair<std::string, std::string>> known;
  for (const JSONValue& entry : merged) {
    if (auto pair = sessionPair(entry)) known.insert(std::move(*pair));
  }
  for (const JSONValue& entry : local) {
    const auto pair = sessionPair(entry);
    // An entry without both fields can't be matched and is added as it is. `known` holds server
    // pairs only, so local entries are not compared with each other.
    if (!pair || !known.contains(*pair)) merged.push_back(entry);
  }
  // Only this key is replaced, so the other fields of the server's answer reach the caller.
  server->insert_or_assign("sessions", std::move(merged));
  return answerOf(std::move(*server));
}

MCPToolAnswer mergeInbox(const MCPToolAnswer& local, const MCPToolAnswer& remote, std::int64_t limit) {
  const std::optional<JSONObject> mine = local.isError ? std::nullopt : LocalBusTools::object(local.text);
  if (!mine) return remote;
  const auto localMessages = mine->find("messages");
  if (localMessages == mine->end() || !localMessages->second.isArray()) return remote;
  const std::optional<std::int64_t> localUnread = intOf(*mine, "unread");
  // The unread count decides, not the list: local messages with a count of 0 or none still let the
  // server's error through.
  if (remote.isError) return localUnread.value_or(0) != 0 ? local : remote;
  std::optional<JSONObject> server = LocalBusTools::object(remote.text);
  if (!server) return local;

  const JSONArray& ours = *localMessages->second.asArray();
  std::set<std::string> keys;
  for (const JSONValue& message : ours) {
    if (auto pair = pairOf(message)) keys.insert(std::move(*pair));
  }
  const JSONArray none;
  // This refers into `server`, so `kept` and the counts must be finished before "messages" is
  // replaced below.
  const JSONArray& theirs = arrayOr(*server, "messages", none);
  JSONArray kept;
  for (const JSONValue& message : theirs) {
    const auto pair = pairOf(message);
    if (!pair || !keys.contains(*pair)) kept.push_back(message);
  }
  const auto dropped = static_cast<std::int64_t>(theirs.size() - kept.size());
  const std::int64_t serverUnread = intOf(*server, "unread").value_or(static_cast<std::int64_t>(kept.size()));
  // Each server message dropped as a duplicate lowers the sum by one: 2 unread here, 5 reported by
  // the server and 1 dropped give 6.
  const std::int64_t unread = localUnread.value_or(0) + serverUnread - dropped;

  // The cut shortens only the list, so `unread` can exceed the number of messages returned. Local
  // messages go in first: with a limit of 3, 2 local and 4 kept server messages, both local ones
  // and the first server one remain.
  const std::size_t cut = static_cast<std::size_t>(limit < 1 ? LocalBusTools::inboxLimit : limit);
  JSONArray merged;
  for (const JSONArray* part : std::initializer_list<const JSONArray*>{&ours, &kept}) {
    for (const JSONValue& message : *part) {
      if (merged.size() < cut) merged.push_back(message);
    }
  }
  server->insert_or_assign("unread", JSONValue(static_cast<long long>(unread)));
  server->insert_or_assign("messages", std::move(merged));
  return answerOf(std::move(*server));
}

}  // namespace

// Each branch decides who answers; `server` may be empty, and then the local side answers alone.
// For the merged tools, a failure of the server call itself is returned even if local results
// exist, unlike an answer marked isError, which the merge functions weigh against them.
std::expected<MCPToolAnswer, MCPFailure> LocalBusTools::call(const std::optional<BusSessionRef>& caller,
                                                             const std::string& tool, const JSONValue& args,
                                                             const Server& server) {
  if (tool == "dispatch_sessions") {
    const std::vector<JSONValue> local = sessions(caller);
    if (!server) return answerOf({{"sessions", JSONArray(local.begin(), local.end())}});
    Result remote = server(tool, args);
    if (!remote) return remote;
    return mergeSessions(local, *remote);
  }
  if (tool == "dispatch_send") {
    // An answer from route ends the call, so a message handled here is not passed to the server as
    // well.
    if (auto routed = route(caller, args)) return *routed;
    if (server) return server(tool, args);
    return texts::failure(texts::noActiveRecipient);
  }
  if (tool == "dispatch_inbox") {
    std::int64_t limit = LocalBusTools::inboxLimit;
    if (const JSONValue* given = args.isObject() ? args.find("limit") : nullptr) {
      // A limit that gives no integer leaves the default in place; the server receives the
      // arguments unchanged either way.
      if (auto value = given->intValue()) limit = *value;
    }
    MCPToolAnswer local = inbox(caller, limit);
    if (!server) return local;
    Result remote = server(tool, args);
    if (!remote) return remote;
    return mergeInbox(local, *remote, limit);
  }
  if (tool == "dispatch_read") {
    const std::string* id = args.isObject() ? json_members::string(args, "id") : nullptr;
    // A missing id is looked up as an empty one, and the server is asked only when the local
    // lookup finds nothing.
    if (auto found = read(caller, id ? *id : std::string())) return *found;
    if (server) return server(tool, args);
    return texts::failure(texts::noSuchMessage);
  }
  if (tool == "dispatch_workgroups") {
    if (server) return server(tool, args);
    // Without a server this is a normal answer with an empty list, not a failure.
    return answerOf({{"workgroups", JSONArray{}}});
  }
  // Unknown names go to the server too, so a tool is refused here only when there is no server to
  // ask.
  if (server) return server(tool, args);
  return texts::notSupported(tool);
}

}  // namespace quv
