// The sending side of the local-bus tools: the session list and "dispatch_send".
#include <algorithm>
#include <set>
#include <thread>
#include <utility>

#include "engine/base/ids.h"
#include "engine/json/json_members.h"
#include "engine/localbus/local_bus.h"
#include "engine/localbus/local_bus_texts.h"
#include "engine/localbus/local_bus_tools.h"

namespace quv {

namespace {

namespace texts = local_bus_texts;

JSONValue refJSON(const BusSessionRef& ref) {
  return JSONObject{{"client_kind", ref.clientKind}, {"session_id", ref.sessionId}};
}

JSONArray refsJSON(const std::vector<BusSessionRef>& refs) {
  JSONArray out;
  for (const BusSessionRef& ref : refs) out.push_back(refJSON(ref));
  return out;
}

bool isLocalAddress(std::string_view kind) {
  const auto& kinds = LocalBusTools::localAddresses;
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool isNonEmptyString(const JSONValue* value) { return value && value->isString() && !value->asString()->empty(); }

// An agent or workspace address: the session names one, and the address the same.
bool namedAlike(const std::optional<std::string>& name, const JSONValue& to, std::string_view key) {
  // Without this test a session with an empty name would match an address with an empty name.
  if (!name || name->empty()) return false;
  const std::string* wanted = json_members::string(to, key);
  return wanted && *wanted == *name;
}

// The device ids an envelope lists in its "recipients".
std::set<std::string> envelopeDevices(const JSONValue& enc) {
  // An envelope without a "recipients" array gives an empty set, and route() then counts every
  // target's device as missing.
  std::set<std::string> out;
  const JSONValue* recipients = enc.find("recipients");
  if (!recipients || !recipients->isArray()) return out;
  for (const JSONValue& recipient : *recipients->asArray()) {
    if (const std::string* device = json_members::string(recipient, "device_id")) out.insert(*device);
  }
  return out;
}

}  // namespace

// Names and ids must match exactly, including letter case. "user" fits every session, the caller's
// too; route() is what leaves the caller out. An unknown kind fits none.
bool LocalBusTools::matches(const BusSession& session, const JSONValue& to) {
  const std::string_view kind = json_members::stringOrEmpty(to, "kind");
  if (kind == "user") return true;
  if (kind == "agent") return namedAlike(session.agent, to, "agent");
  if (kind == "workspace") return namedAlike(session.workspace, to, "workspace");
  if (kind == "session") {
    const std::string* client = json_members::string(to, "client_kind");
    const std::string* id = json_members::string(to, "session_id");
    return client && id && *client == session.clientKind && *id == session.sessionId;
  }
  return false;
}

std::vector<JSONValue> LocalBusTools::sessions(const std::optional<BusSessionRef>& caller) const {
  std::vector<JSONValue> out;
  // A session published by two registrations is listed once, from the first. registrations() puts
  // this process's endpoint first, so its entry wins.
  std::set<std::pair<std::string, std::string>> taken;
  for (const BusRegistration& registration : registrations()) {
    for (const BusSession& session : registration.sessions) {
      if (!taken.emplace(session.clientKind, session.sessionId).second) continue;
      JSONValue entry = session.toJSON();
      if (!entry.isObject()) entry = JSONObject{};
      entry.asObject()->insert_or_assign("self", caller.has_value() && *caller == session.ref());
      out.push_back(std::move(entry));
    }
  }
  return out;
}

// Empty results and failure answers differ here: nothing means the bus does not take the call, a
// failure means that it does but the arguments are wrong. So the address and the targets are
// settled before the other arguments are checked, and a message without a title to an address that
// fits no session gives nothing rather than a failure.
std::optional<MCPToolAnswer> LocalBusTools::route(const std::optional<BusSessionRef>& caller, const JSONValue& args) {
  const JSONValue* to = args.isObject() ? args.find("to") : nullptr;
  if (!to || !to->isObject() || to->asObject()->empty()) return std::nullopt;
  const std::string* kind = json_members::string(*to, "kind");
  if (!kind || !isLocalAddress(*kind) || !caller) return std::nullopt;

  const std::vector<BusRegistration> regs = registrations();
  const BusSession* self = nullptr;
  for (const BusRegistration& registration : regs) {
    for (const BusSession& session : registration.sessions) {
      if (!self && session.ref() == *caller) self = &session;
    }
  }
  if (!self) return std::nullopt;

  std::vector<Target> targets;
  std::set<std::pair<std::string, std::string>> taken;
  for (std::size_t index = 0; index < regs.size(); ++index) {
    for (const BusSession& session : regs[index].sessions) {
      // The caller is left out, so "user" reaches every other session, and a session named by two
      // registrations becomes one target, reached through the first.
      if (session.ref() == *caller || !matches(session, *to)) continue;
      if (!taken.emplace(session.clientKind, session.sessionId).second) continue;
      targets.push_back({index, session.ref(), session.deviceId});
    }
  }
  if (targets.empty()) return std::nullopt;

  const JSONValue* kindArg = args.find("kind");
  const std::string messageKind = isNonEmptyString(kindArg) ? *kindArg->asString() : "request";
  const JSONValue* enc = args.find("enc");
  // A null "enc" counts as absent; any other value that is no object is refused. Without an
  // envelope the title must be non-empty, while the body may be an empty string.
  const bool sealed = enc && enc->isObject();
  if (enc && !enc->isNull() && !sealed) return texts::failure(texts::encNotObject);
  const JSONValue* title = args.find("title");
  const JSONValue* body = args.find("body");
  if (!sealed && (!isNonEmptyString(title) || !body || !body->isString())) {
    return texts::failure(texts::needsTitleAndBody);
  }
  if (sealed) {
    // Devices are compared, not sessions. For targets on devices A, A and B and an envelope
    // listing A and C, `missing` holds B alone and the answer reports 1; the extra C is ignored.
    const std::set<std::string> listed = envelopeDevices(*enc);
    std::set<std::string> missing;
    for (const Target& target : targets) {
      if (!listed.contains(target.deviceId)) missing.insert(target.deviceId);
    }
    if (!missing.empty()) return texts::recipientMismatch(missing.size());
  }

  std::vector<BusSessionRef> recipients;
  for (const Target& target : targets) recipients.push_back(target.ref);
  JSONObject from{{"client_kind", caller->clientKind}, {"session_id", caller->sessionId}, {"device_id", self->deviceId}};
  if (self->agent && !self->agent->empty()) from.emplace("agent", *self->agent);
  if (self->workspace && !self->workspace->empty()) from.emplace("workspace", *self->workspace);
  const std::string id = ids::uuidLower();
  const std::string createdAt = local_bus::stamp(now_());
  JSONObject message{{"schema_version", "1"},
                     {"id", id},
                     {"kind", messageKind},
                     {"from", std::move(from)},
                     {"to", *to},
                     {"recipients", refsJSON(recipients)},
                     {"status", "unread"},
                     {"created_at", createdAt}};
  // A sealed message carries the envelope alone: a title, body or links given beside it are not
  // copied.
  if (sealed) {
    message.emplace("enc", *enc);
  } else {
    message.emplace("title", *title);
    message.emplace("body", *body);
    if (const JSONValue* links = args.find("links"); links && !links->isNull()) message.emplace("links", *links);
  }
  if (const JSONValue* replyTo = args.find("reply_to"); isNonEmptyString(replyTo)) message.emplace("reply_to", *replyTo);
  if (const JSONValue* extensions = args.find("extensions"); extensions && extensions->isObject()) {
    message.emplace("extensions", *extensions);
  }

  // One group per receiving endpoint, in the order the targets first name it.
  std::vector<Group> groups;
  // regs.size() stands for no group yet, as a group index is always smaller. With three
  // registrations and targets on 2, 0 and 2, groupOf goes from 3, 3, 3 to 1, 3, 0, and the first
  // group holds two refs.
  std::vector<std::size_t> groupOf(regs.size(), regs.size());
  for (const Target& target : targets) {
    if (groupOf[target.registration] == regs.size()) {
      groupOf[target.registration] = groups.size();
      groups.push_back({&regs[target.registration], {}});
    }
    groups[groupOf[target.registration]].refs.push_back(target.ref);
  }

  const JSONValue sent(std::move(message));
  auto [delivered, notDelivered] = deliver(groups, sent);
  // A message that no endpoint took is not remembered. One taken by some is kept with all its
  // targets under "recipients", while the answer splits them into "recipients" and
  // "not_delivered".
  if (delivered.empty()) return std::nullopt;
  remember(sent, id);

  JSONObject result{{"id", id}, {"kind", messageKind}, {"created_at", createdAt}, {"recipients", refsJSON(delivered)}};
  if (!notDelivered.empty()) result.emplace("not_delivered", refsJSON(notDelivered));
  return MCPToolAnswer{JSONValue(std::move(result)).jsonString(), false};
}

std::pair<std::vector<BusSessionRef>, std::vector<BusSessionRef>> LocalBusTools::deliver(
    const std::vector<Group>& groups, const JSONValue& message) const {
  // Each worker writes its own element, which needs char: vector<bool> packs its elements into
  // shared bytes, and writing them from several threads would be a data race.
  std::vector<char> accepted(groups.size(), 0);
  {
    // The inner block ends the jthreads' lifetime and so joins them before `accepted` is read.
    std::vector<std::jthread> workers;
    workers.reserve(groups.size());
    for (std::size_t index = 0; index < groups.size(); ++index) {
      workers.emplace_back([&, index] {
        const BusRegistration& registration = *groups[index].registration;
        const std::string line = JSONValue(JSONObject{{"v", 1},
                                                      {"token", registration.token},
                                                      {"op", "deliver"},
                                                      {"message", message}})
                                     .jsonString();
        auto answer = request_(registration.address, line);
        // A failed request and an answer without "ok" set to true count alike, and the whole group
        // is then not delivered.
        accepted[index] = answer && json_members::boolMember(*answer, "ok") == true;
      });
    }
  }
  std::pair<std::vector<BusSessionRef>, std::vector<BusSessionRef>> out;
  for (std::size_t index = 0; index < groups.size(); ++index) {
    auto& into = accepted[index] ? out.first : out.second;
    into.insert(into.end(), groups[index].refs.begin(), groups[index].refs.end());
  }
  return out;
}

// sent_ and sentOrder_ change together under one lock and hold the same ids. Each call adds one
// id, so dropping one keeps the limit: the 501st message pushes out the first, which readSent()
// and noteRead() then no longer find.
void LocalBusTools::remember(const JSONValue& message, const std::string& id) {
  std::lock_guard guard(lock);
  sent_.insert_or_assign(id, Sent{message, {}});
  sentOrder_.push_back(id);
  if (sentOrder_.size() > sentMax) {
    sent_.erase(sentOrder_.front());
    sentOrder_.pop_front();
  }
}

}  // namespace quv
