/*
 * Turns JSON values from the dispatch service into typed records, writes some of them back as JSON
 * and compares them. Each read() first requires an object, then fills the record member by member;
 * the first strict member of the wrong kind ends the read, and QUV_READ hands its error up through
 * the enclosing records. Members read leniently fall back to empty or default values instead, so
 * they cannot fail a read. The functions keep no state between calls.
 */
#include "engine/dispatch/dispatch_records.h"

#include <cmath>
#include <utility>

#include "engine/base/text.h"
#include "engine/dispatch/e2e_texts.h"
#include "engine/json/json_members.h"

namespace quv {

namespace {

using json_members::Reader;

// Byte-equal texts skip the canonical comparison. Records that compare equal through this may
// still differ in their bytes, so a hash or an ordering over the raw bytes would not agree with
// their operator==.
bool same(const std::string& a, const std::string& b) { return a == b || text::canonicallyEqual(a, b); }

// The pointer leads into `value` and nothing is copied, so `value` must outlive its use. The error
// names no key because the value itself has the wrong kind.
DispatchRead<const JSONObject*> objectOf(const JSONValue& value) {
  if (const JSONObject* object = value.asObject()) return object;
  return std::unexpected(DecodeError::wrongKind("", "an object"));
}

// A text member: empty when absent or null; another kind fails.
DispatchRead<std::string> textMember(const Reader& reader, std::string_view key) {
  auto value = reader.optionalString(key);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::move(*value).value_or(std::string());
}

// A whole number that fits a signed 64-bit integer; a fraction or a number beyond the range fails.
DispatchRead<std::optional<std::int64_t>> integer(const JSONObject& object, std::string_view key) {
  const JSONValue* value = json_members::present(object, key);
  if (!value) return std::optional<std::int64_t>();
  const double* number = value->asNumber();
  // The bounds differ on purpose: -2^63 fits the integer and is a exact double, while 2^63 is one
  // too large and the largest integer has no exact double, so the upper test is >=. Without these
  // tests the cast below would be undefined for large values. 12.0 gives 12; 12.5 and 2^63 fail.
  if (!number || !std::isfinite(*number) || std::trunc(*number) != *number || *number < -0x1p63 || *number >= 0x1p63) {
    return std::unexpected(DecodeError::wrongKind(key, "a whole number"));
  }
  return std::optional<std::int64_t>(static_cast<std::int64_t>(*number));
}

// An array member read element by element; absent or null gives nothing.
template <class Element, class ReadOne>
DispatchRead<std::optional<std::vector<Element>>> list(const JSONObject& object, std::string_view key,
                                                       ReadOne readOne) {
  const JSONValue* value = json_members::present(object, key);
  // Nothing here differs from an empty array, which gives an empty vector; callers choose whether
  // to keep the two apart.
  if (!value) return std::optional<std::vector<Element>>();
  const JSONArray* array = value->asArray();
  if (!array) return std::unexpected(DecodeError::wrongKind(key, "an array"));
  std::vector<Element> out;
  out.reserve(array->size());
  for (const JSONValue& element : *array) {
    auto one = readOne(element);
    // One bad element fails the whole list. Its error goes up as it is, without the list's key or
    // the element's position.
    if (!one) return std::unexpected(std::move(one.error()));
    out.push_back(std::move(*one));
  }
  return std::optional<std::vector<Element>>(std::move(out));
}

// The lenient text of a member of a value that may be no object at all.
std::string lenientText(const JSONValue* object, std::string_view key) {
  // A null pointer is allowed, so callers can pass the result of find() without a check.
  if (!object) return {};
  return std::string(json_members::stringOrEmpty(*object, key));
}

template <class T>
JSONArray arrayOf(const std::vector<T>& items) {
  JSONArray out;
  out.reserve(items.size());
  for (const T& item : items) out.push_back(item.json());
  return out;
}

}  // namespace

// Stores the value of `expression` in `target`, or returns its error from the enclosing function,
// which must therefore return a DispatchRead. The do/while makes it one statement, so it can
// follow an `if` without braces. Commas in `expression` must stand inside parentheses, or the
// preprocessor takes them for further arguments.
#define QUV_READ(target, expression)                                \
  do {                                                              \
    auto read_ = (expression);                                      \
    if (!read_) return std::unexpected(std::move(read_.error()));   \
    target = std::move(*read_);                                     \
  } while (false)

// Absent or null members read as empty text, so an empty object gives an empty sender. A member of
// another kind fails this read, and with it the message that holds the sender.
DispatchRead<DispatchMessage::From> DispatchMessage::From::read(const JSONValue& value) {
  auto object = objectOf(value);
  if (!object) return std::unexpected(std::move(object.error()));
  const Reader reader(**object);
  From from;
  QUV_READ(from.clientKind, textMember(reader, "client_kind"));
  QUV_READ(from.sessionID, textMember(reader, "session_id"));
  QUV_READ(from.agent, textMember(reader, "agent"));
  QUV_READ(from.workspace, textMember(reader, "workspace"));
  return from;
}

JSONValue DispatchMessage::From::json() const {
  return JSONObject{{"client_kind", clientKind}, {"session_id", sessionID}, {"agent", agent}, {"workspace", workspace}};
}

bool operator==(const DispatchMessage::From& a, const DispatchMessage::From& b) {
  return same(a.clientKind, b.clientKind) && same(a.sessionID, b.sessionID) && same(a.agent, b.agent) &&
         same(a.workspace, b.workspace);
}

DispatchRead<DispatchMessage::Link> DispatchMessage::Link::read(const JSONValue& value) {
  auto object = objectOf(value);
  if (!object) return std::unexpected(std::move(object.error()));
  const Reader reader(**object);
  Link link;
  QUV_READ(link.url, textMember(reader, "url"));
  QUV_READ(link.label, textMember(reader, "label"));
  return link;
}

JSONValue DispatchMessage::Link::json() const { return JSONObject{{"url", url}, {"label", label}}; }

bool operator==(const DispatchMessage::Link& a, const DispatchMessage::Link& b) {
  return same(a.url, b.url) && same(a.label, b.label);
}

// Only the workgroup id is compared as text that may differ in bytes; the flag and the hop count
// must match exactly.
bool operator==(const DispatchMessage::Execution& a, const DispatchMessage::Execution& b) {
  return a.automatic == b.automatic && same(a.workgroupID, b.workgroupID) && a.hop == b.hop;
}

// Two conditions must hold: the status equals the expected text byte for byte, without same(), and
// the warning contains the key-change text nowhere, not just at its start.
bool DispatchMessage::verified() const {
  // The filter never marks a message under changed keys verified; a warning of one counts against it all the same.
  return e2e == e2e_texts::verified && e2eWarning.find(e2e_texts::keyChangedHead) == std::string::npos;
}

// The members up to the warning are strict, so a wrong kind in one of them fails the message. The
// addressee, the execution details and the new key after them are lenient: if malformed, they stay
// empty or at their defaults and the message is still read.
DispatchRead<DispatchMessage> DispatchMessage::read(const JSONValue& value) {
  auto object = objectOf(value);
  if (!object) return std::unexpected(std::move(object.error()));
  const JSONObject& members = **object;
  const Reader reader(members);
  DispatchMessage m;
  QUV_READ(m.id, textMember(reader, "id"));
  QUV_READ(m.kind, textMember(reader, "kind"));
  QUV_READ(m.replyTo, textMember(reader, "reply_to"));
  // Without a sender the default one stays, with empty texts; a sender that is present but no
  // object fails the message.
  if (const JSONValue* from = json_members::present(members, "from")) QUV_READ(m.from, From::read(*from));
  QUV_READ(m.title, textMember(reader, "title"));
  QUV_READ(m.body, textMember(reader, "body"));
  std::optional<std::vector<Link>> links;
  QUV_READ(links, list<Link>(members, "links", [](const JSONValue& v) { return Link::read(v); }));
  // Absent links and an empty array both become an empty vector here.
  m.links = std::move(links).value_or(std::vector<Link>());
  QUV_READ(m.createdAt, textMember(reader, "created_at"));
  QUV_READ(m.e2e, textMember(reader, "quv_e2e"));
  QUV_READ(m.e2eWarning, textMember(reader, "quv_e2e_warning"));

  const JSONValue* to = value.find("to");
  m.toKind = lenientText(to, "kind");
  m.toWorkgroupID = lenientText(to, "workgroup_id");

  const JSONValue* extensions = value.find("extensions");
  const JSONValue* execution = extensions ? extensions->find("execution") : nullptr;
  // An execution is set only when the member is an object, so its presence tells something even
  // when all its values are defaults. An object holding just "hop": 2 gives automatic false, an
  // empty workgroup id and hop 2.
  if (execution && execution->isObject()) {
    m.execution = Execution{
        .automatic = json_members::boolMember(*execution, "auto").value_or(false),
        .workgroupID = lenientText(execution, "workgroup_id"),
        .hop = json_members::intMember(*execution, "hop").value_or(0),
    };
  }
  if (const JSONValue* change = value.find("quv_e2e_new_key"); change && change->isObject()) {
    const std::string device = lenientText(change, "device_id");
    auto keys = DispatchE2EPublicKeys::fromJSON(change->find("keys"));
    // The key is kept only when both the device id and the keys could be read; half of the pair is
    // dropped without an error.
    if (!device.empty() && keys) m.newKey = NewKey{device, std::move(*keys)};
  }
  return m;
}

// The addressee and the execution details are not written, so a message read back from this JSON
// has them empty and, if they were set before, does not compare equal to the first one.
JSONValue DispatchMessage::json() const {
  JSONValue out = JSONObject{{"id", id},
                    {"kind", kind},
                    {"reply_to", replyTo},
                    {"from", from.json()},
                    {"title", title},
                    {"body", body},
                    {"links", arrayOf(links)},
                    {"created_at", createdAt},
                    {"quv_e2e", e2e},
                    {"quv_e2e_warning", e2eWarning}};
  if (newKey) {
    // `out` was built as an object just above, so asObject() is not null here. The member is left
    // out altogether when there is no new key.
    out.asObject()->emplace("quv_e2e_new_key",
                            JSONObject{{"device_id", newKey->device}, {"keys", newKey->keys.json()}});
  }
  return out;
}

// Links must match in number and order. Two messages without an execution are equal in that
// respect, but none differs from one whose values are all defaults.
bool operator==(const DispatchMessage& a, const DispatchMessage& b) {
  return same(a.id, b.id) && same(a.kind, b.kind) && same(a.replyTo, b.replyTo) && a.from == b.from &&
         same(a.title, b.title) && same(a.body, b.body) && a.links == b.links && same(a.createdAt, b.createdAt) &&
         same(a.e2e, b.e2e) && same(a.e2eWarning, b.e2eWarning) && same(a.toKind, b.toKind) &&
         same(a.toWorkgroupID, b.toWorkgroupID) && a.execution == b.execution && a.newKey == b.newKey;
}

DispatchRead<DispatchInbox> DispatchInbox::read(const JSONValue& value) {
  auto object = objectOf(value);
  if (!object) return std::unexpected(std::move(object.error()));
  DispatchInbox inbox;
  std::optional<std::int64_t> unread;
  QUV_READ(unread, integer(**object, "unread"));
  // The count is the service's own and is not checked against the messages, so the two can differ.
  // Absent gives 0, while 3.5 or a text fails the inbox.
  inbox.unread = unread.value_or(0);
  std::optional<std::vector<DispatchMessage>> messages;
  // A single message that cannot be read fails the whole inbox rather than being left out.
  QUV_READ(messages,
           list<DispatchMessage>(**object, "messages", [](const JSONValue& v) { return DispatchMessage::read(v); }));
  inbox.messages = std::move(messages).value_or(std::vector<DispatchMessage>());
  return inbox;
}

JSONValue DispatchInbox::json() const { return JSONObject{{"unread", unread}, {"messages", arrayOf(messages)}}; }

bool operator==(const DispatchInbox& a, const DispatchInbox& b) {
  return a.unread == b.unread && a.messages == b.messages;
}

DispatchRead<DispatchActiveSession> DispatchActiveSession::read(const JSONValue& value) {
  auto object = objectOf(value);
  if (!object) return std::unexpected(std::move(object.error()));
  const Reader reader(**object);
  DispatchActiveSession s;
  QUV_READ(s.clientKind, textMember(reader, "client_kind"));
  QUV_READ(s.sessionID, textMember(reader, "session_id"));
  QUV_READ(s.agent, textMember(reader, "agent"));
  QUV_READ(s.workspace, textMember(reader, "workspace"));
  QUV_READ(s.mode, textMember(reader, "mode"));
  QUV_READ(s.activeSince, textMember(reader, "active_since"));
  std::optional<bool> self;
  QUV_READ(self, reader.optionalBool("self"));
  s.isSelf = self.value_or(false);
  // Unlike the members above, a persona of the wrong kind reads as empty and does not cost the
  // session, nor the list it stands in.
  s.persona = lenientText(&value, "persona");
  return s;
}

JSONValue DispatchActiveSession::json() const {
  return JSONObject{{"client_kind", clientKind}, {"session_id", sessionID}, {"agent", agent},
                    {"workspace", workspace},    {"mode", mode},             {"active_since", activeSince},
                    {"self", isSelf},            {"persona", persona}};
}

bool operator==(const DispatchActiveSession& a, const DispatchActiveSession& b) {
  return same(a.clientKind, b.clientKind) && same(a.sessionID, b.sessionID) && same(a.agent, b.agent) &&
         same(a.workspace, b.workspace) && same(a.mode, b.mode) && same(a.activeSince, b.activeSince) &&
         a.isSelf == b.isSelf && same(a.persona, b.persona);
}

DispatchRead<DispatchSessionList> DispatchSessionList::read(const JSONValue& value) {
  auto object = objectOf(value);
  if (!object) return std::unexpected(std::move(object.error()));
  DispatchSessionList answer;
  // The optional is stored as it comes, so a missing "sessions" stays distinct from an empty list,
  // unlike the links and messages above.
  QUV_READ(answer.sessions, list<DispatchActiveSession>(**object, "sessions", [](const JSONValue& v) {
             return DispatchActiveSession::read(v);
           }));
  return answer;
}

DispatchRead<DispatchSendAnswer> DispatchSendAnswer::read(const JSONValue& value) {
  auto object = objectOf(value);
  if (!object) return std::unexpected(std::move(object.error()));
  const Reader reader(**object);
  DispatchSendAnswer answer;
  if (const JSONValue* recipients = json_members::present(**object, "recipients")) {
    if (!recipients->isArray()) return std::unexpected(DecodeError::wrongKind("recipients", "an array"));
    // The elements are copied as raw JSON and not checked; only the array itself is required to be
    // one. Absent recipients leave the default.
    answer.recipients = *recipients->asArray();
  }
  // These two stay optional, so a caller can tell an absent text from an empty one, which
  // textMember() would merge.
  QUV_READ(answer.e2e, reader.optionalString("quv_e2e"));
  QUV_READ(answer.warning, reader.optionalString("quv_e2e_warning"));
  return answer;
}

#undef QUV_READ

}  // namespace quv
