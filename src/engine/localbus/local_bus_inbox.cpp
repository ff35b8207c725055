// The receiving side of the local-bus tools: the inbox listing, reading a message, and read receipts both ways.
#include <algorithm>
#include <thread>
#include <utility>

#include "engine/base/text.h"
#include "engine/json/json_members.h"
#include "engine/localbus/local_bus.h"
#include "engine/localbus/local_bus_texts.h"
#include "engine/localbus/local_bus_tools.h"

namespace quv {

namespace {

namespace texts = local_bus_texts;

// Expects lowercased input, as find() passes it: an uppercase digit fails here. Dashes fail too,
// so an id given with dashes can match as a whole id but not as a start. 32 digits are a whole
// UUID without its dashes.
bool isHexStart(std::string_view text) {
  return text.size() >= 8 && text.size() <= 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

struct Found {
  enum class Kind { none, one, many };
  Kind kind = Kind::none;
  std::string id;
};

// A whole id in any letter case, or the start of exactly one id's hex digits.
Found find(const std::vector<std::string>& ids, std::string_view given) {
  const std::string q = text::lowercased(given);
  const std::string* exact = nullptr;
  int exactCount = 0;
  for (const std::string& id : ids) {
    if (text::lowercased(id) == q) {
      if (exactCount++ == 0) exact = &id;
    }
  }
  if (exactCount == 1) return {Found::Kind::one, *exact};
  if (!isHexStart(q)) return {};
  std::vector<const std::string*> candidates;
  for (const std::string& id : ids) {
    std::string digits = text::lowercased(id);
    // Dashes go so that a start may run past the first group: for "3f2a9c10-77b1-…" the digits are
    // "3f2a9c1077b1…", and a given "3F2A9C1077", lowercased in q, matches.
    std::erase(digits, '-');
    if (digits.starts_with(q)) candidates.push_back(&id);
  }
  if (candidates.size() == 1) return {Found::Kind::one, *candidates[0]};
  if (candidates.size() > 1) return {Found::Kind::many, {}};
  return {};
}

}  // namespace

// Builds the view of a message that inbox() and read() return, on a copy, so the endpoint's
// message stays as stored. A value that is no object passes through unchanged. With an "enc"
// object the envelope is trimmed and the sender's keys are added; any other message loses "body"
// and "links" unless `body` is set.
JSONValue LocalBusTools::shaped(const BusSessionRef& caller, const JSONValue& message, bool body) const {
  if (!message.isObject()) return message;
  JSONValue out = message;
  JSONObject& fields = *out.asObject();
  const auto enc = fields.find("enc");
  if (enc != fields.end() && enc->second.isObject()) {
    JSONObject& envelope = *enc->second.asObject();
    std::string myDevice;
    if (auto session = own(caller)) myDevice = session->deviceId;
    if (auto recipients = envelope.find("recipients"); recipients != envelope.end() && recipients->second.isArray()) {
      // Entries for devices other than the caller's are dropped: with entries for A, B and A and a
      // caller on A, two remain. The array is replaced after the loop because the loop is still
      // reading the old one.
      JSONArray kept;
      for (const JSONValue& recipient : *recipients->second.asArray()) {
        const std::string* device = json_members::string(recipient, "device_id");
        if (recipient.isObject() && device && *device == myDevice) kept.push_back(recipient);
      }
      recipients->second = std::move(kept);
    }
    // A listing leaves out the envelope's "ct" but keeps its other members; read() passes `body`
    // as true and keeps it.
    if (!body) envelope.erase("ct");
    std::string sender;
    if (const auto from = fields.find("from"); from != fields.end()) {
      if (const std::string* device = json_members::string(from->second, "device_id")) sender = *device;
    }
    if (auto keys = keysOf(sender)) fields.insert_or_assign("from_key", std::move(*keys));
    return out;
  }
  if (!body) {
    fields.erase("body");
    fields.erase("links");
  }
  return out;
}

// Lists without marking anything read. "unread" counts every waiting message, while "messages"
// stops at the limit: with 70 unread and a limit of 0 the answer says 70 and lists the first 50.
MCPToolAnswer LocalBusTools::inbox(const std::optional<BusSessionRef>& caller, std::int64_t limit) const {
  const std::shared_ptr<BusEndpoint> endpoint = bus();
  if (!endpoint || !caller || !own(*caller)) return texts::failure(texts::inactiveSession);
  const std::vector<BusMessage> messages = endpoint->unread(*caller);
  const std::size_t n = static_cast<std::size_t>(limit > 0 ? limit : LocalBusTools::inboxLimit);
  JSONArray listed;
  for (std::size_t i = 0; i < messages.size() && i < n; ++i) listed.push_back(shaped(*caller, messages[i].json, false));
  JSONObject result{{"unread", JSONValue(static_cast<long long>(messages.size()))}, {"messages", std::move(listed)}};
  return {JSONValue(std::move(result)).jsonString(), false};
}

// Searches the caller's unread messages first, then the messages sent from here. An id start that
// fits several messages gives a failure answer and marks nothing read.
std::optional<MCPToolAnswer> LocalBusTools::read(const std::optional<BusSessionRef>& caller, std::string_view id) {
  const std::shared_ptr<BusEndpoint> endpoint = bus();
  if (!endpoint || !caller || !own(*caller)) return std::nullopt;

  const std::vector<BusMessage> messages = endpoint->unread(*caller);
  std::vector<std::string> ids;
  for (const BusMessage& message : messages) ids.push_back(message.id);
  const Found found = find(ids, id);
  if (found.kind == Found::Kind::many) return texts::failure(texts::ambiguousId);
  if (found.kind == Found::Kind::one) {
    const auto message = std::find_if(messages.begin(), messages.end(), [&](const auto& m) { return m.id == found.id; });
    // Two reads of one message at once: the one whose removal succeeds has read it; the other finds it gone.
    if (endpoint->markRead(*caller, message->id)) {
      JSONValue shown = shaped(*caller, message->json, true);
      if (shown.isObject()) shown.asObject()->insert_or_assign("status", "read");
      // Receipts go out after the removal has succeeded, so a read that lost the race sends none.
      // tell() waits for its requests, and so does this answer.
      tell(*caller, *message);
      return MCPToolAnswer{shown.jsonString(), false};
    }
  }
  return readSent(id);
}

// Copies the ids under the lock and searches the copy without it, then takes the lock again to
// copy the entry. remember() may drop the entry between the two, which is why a found id can still
// yield nothing.
std::optional<MCPToolAnswer> LocalBusTools::readSent(std::string_view id) const {
  std::vector<std::string> order;
  std::optional<Sent> entry;
  {
    std::lock_guard guard(lock);
    order.assign(sentOrder_.begin(), sentOrder_.end());
  }
  const Found found = find(order, id);
  if (found.kind == Found::Kind::many) return texts::failure(texts::ambiguousId);
  if (found.kind == Found::Kind::none) return std::nullopt;
  {
    std::lock_guard guard(lock);
    if (const auto it = sent_.find(found.id); it != sent_.end()) entry = it->second;
  }
  if (!entry || !entry->message.isObject()) return std::nullopt;
  // One receipt is enough for "read", however many recipients there were. The members copied below
  // leave out title, body and envelope.
  JSONObject result{{"id", found.id},
                    {"status", entry->readBy.empty() ? "unread" : "read"},
                    {"read_by", JSONArray(entry->readBy.begin(), entry->readBy.end())}};
  for (std::string_view key : {"kind", "from", "to", "recipients", "created_at", "reply_to"}) {
    if (const JSONValue* value = entry->message.find(key)) result.insert_or_assign(std::string(key), *value);
  }
  return MCPToolAnswer{JSONValue(std::move(result)).jsonString(), false};
}

void LocalBusTools::tell(const BusSessionRef& caller, const BusMessage& message) {
  const std::shared_ptr<BusEndpoint> endpoint = bus();
  const JSONValue receipt = JSONObject{
      {"client_kind", caller.clientKind}, {"session_id", caller.sessionId}, {"read_at", local_bus::stamp(now_())}};

  std::vector<BusSessionRef> addressees;
  if (message.json.isObject()) {
    if (auto sender = ref(message.json.find("from"))) addressees.push_back(std::move(*sender));
    if (const JSONValue* recipients = message.json.find("recipients"); recipients && recipients->isArray()) {
      for (const JSONValue& recipient : *recipients->asArray()) {
        if (auto one = ref(&recipient)) addressees.push_back(std::move(*one));
      }
    }
  }
  // Without this the reader would be sent a receipt for its own read, since it is among the
  // message's recipients.
  std::erase(addressees, caller);

  const std::vector<BusRegistration> regs = registrations();
  // One request per endpoint, however many addressees it serves: if the sender and a second
  // recipient share an endpoint, it is collected once. The break takes the first registration that
  // serves an addressee.
  std::vector<const BusRegistration*> collected;
  for (const BusSessionRef& addressee : addressees) {
    for (const BusRegistration& registration : regs) {
      const bool serves = std::any_of(registration.sessions.begin(), registration.sessions.end(),
                                      [&](const BusSession& session) { return session.ref() == addressee; });
      if (!serves) continue;
      const bool already = std::any_of(collected.begin(), collected.end(), [&](const BusRegistration* taken) {
        return taken->endpoint == registration.endpoint;
      });
      if (!already) collected.push_back(&registration);
      break;
    }
  }

  // Declared after `regs` and `receipt`, so it is destroyed first: each jthread joins there,
  // before the data its lambda refers to goes away.
  std::vector<std::jthread> workers;
  for (const BusRegistration* registration : collected) {
    if (endpoint && registration->endpoint == endpoint->endpoint()) {
      noteRead(message.id, receipt);
      continue;
    }
    workers.emplace_back([this, registration, &message, &receipt] {
      const std::string line = JSONValue(JSONObject{{"v", 1},
                                                    {"token", registration->token},
                                                    {"op", "read"},
                                                    {"id", message.id},
                                                    {"read_by", receipt}})
                                   .jsonString();
      (void)request_(registration->address, line);  // best effort
    });
  }
}

// Takes the lock itself, so it must be called without it. A receipt lacking one of the three
// strings is ignored, as is an id that was never sent from here or has since been dropped by
// remember().
void LocalBusTools::noteRead(const std::string& id, const JSONValue& receipt) {
  const std::string* kind = json_members::string(receipt, "client_kind");
  const std::string* session = json_members::string(receipt, "session_id");
  const std::string* readAt = json_members::string(receipt, "read_at");
  if (!kind || !session || !readAt) return;
  std::lock_guard guard(lock);
  const auto entry = sent_.find(id);
  if (entry == sent_.end()) return;
  auto& readBy = entry->second.readBy;
  const bool known = std::any_of(readBy.begin(), readBy.end(), [&](const JSONValue& earlier) {
    const std::string* k = json_members::string(earlier, "client_kind");
    const std::string* s = json_members::string(earlier, "session_id");
    return k && s && *k == *kind && *s == *session;
  });
  if (!known) readBy.push_back(JSONObject{{"client_kind", *kind}, {"session_id", *session}, {"read_at", *readAt}});
}

}  // namespace quv

