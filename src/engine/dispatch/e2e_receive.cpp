// The call filter's receiving half: sealed messages in inbox and read answers opened and marked.
#include <string>
#include <utility>
#include <vector>

#include "engine/base/text.h"
#include "engine/dispatch/e2e_keys.h"
#include "engine/json/json_members.h"

namespace quv {

namespace {

std::unexpected<DispatchE2EError> refuse(std::string_view text) { return std::unexpected(DispatchE2EError(text)); }

// A member that is absent and one that is not a string both come out as "", so callers cannot tell
// either from an empty text.
std::string textOf(const JSONObject& object, std::string_view key) {
  const auto it = object.find(key);
  const std::string* text = it == object.end() ? nullptr : it->second.asString();
  return text ? *text : std::string();
}

// The pointer aims into `object` itself and holds only while that member stays in place. An absent
// member gives nullptr, but a JSON null gives a pointer to a null value, which callers test for
// separately.
const JSONValue* memberOf(const JSONObject& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &it->second;
}

// Only the filter writes the verdict marks: a service (or anyone on the way) may not hand a message this
// device did not open to the caller as verified. Gives whether a mark was there.
bool dropMarks(JSONObject& message) {
  bool dropped = false;
  for (const std::string_view mark : {dispatch_e2e::note, dispatch_e2e::warning, dispatch_e2e::newKey}) {
    // The erase stands left of the || so that it runs for each mark; the other way round, the
    // first mark found would leave the later ones in the message. receive() keeps the same order
    // for `changed`.
    dropped = message.erase(std::string(mark)) > 0 || dropped;
  }
  return dropped;
}

}  // namespace

// Works from refusals that change nothing to steps that leave a trace: the envelope, the sender
// and the metadata are checked and the seal is opened before the replay cache and the pins are
// asked, so a message that does not open is neither recorded nor pinned. `message` stays
// untouched, and the result is a changed copy. `read` demands a body, which list answers may lack.
DispatchE2EResult<JSONObject> DispatchE2EKeys::openMessage(const JSONObject& message, bool read) const {
  const auto env = DispatchE2EEnvelope::fromJSON(memberOf(message, "enc"));
  if (!env) return refuse(e2e_texts::badEnvelope);
  // The service names the sender's keys "from_keys"; the local bus, which copies them from its registrations,
  // "from_key".
  const JSONValue* senderKeys = memberOf(message, "from_keys");
  // Only an absent "from_keys" leads to "from_key". A "from_keys" of null is present, so it goes
  // to fromJSON and the message is refused for missing keys.
  if (!senderKeys) senderKeys = memberOf(message, "from_key");
  const auto sender = DispatchE2EPublicKeys::fromJSON(senderKeys);
  if (!sender) return refuse(e2e_texts::senderKeysMissing);
  const JSONValue* from = memberOf(message, "from");
  if ((from ? std::string(json_members::stringOrEmpty(*from, "device_id")) : std::string()) != env->senderDevice) {
    return refuse(e2e_texts::senderDeviceMismatch);
  }
  // A message in this device's name is checked against this device's own keys, never against the ones it
  // brings along: anyone can sign with keys of their own.
  if (env->senderDevice == device_ && *sender != publicKeys()) return refuse(e2e_texts::ownIDForeignKeys);
  auto to = dispatch_e2e::toString(memberOf(message, "to"));
  if (!to) return std::unexpected(std::move(to.error()));
  if (read && env->ct.empty()) return refuse(e2e_texts::bodyMissing);

  const JSONValue* extensions = memberOf(message, "extensions");
  const JSONValue* mark = extensions && extensions->isObject() ? extensions->find("execution") : nullptr;
  // Sender and time come from the envelope, but kind, address and reply_to come from the message
  // around it, so changing one of these gives ctx() other bytes than the sender bound. The values
  // are matched to the fields by position, and as nearly all are strings, a swapped pair would
  // still compile.
  DispatchE2EMeta meta{env->senderDevice, textOf(message, "kind"), std::move(*to), textOf(message, "reply_to"),
                       env->sentAt,       env->v,                  std::string()};
  // Only version 2 binds the execution mark. In the other case `meta.execution` stays empty and
  // the mark is taken out of the result further down.
  if (env->v == 2) {
    auto execution = dispatch_e2e::execString(mark);
    if (!execution) return std::unexpected(std::move(execution.error()));
    meta.execution = std::move(*execution);
  }

  auto opened = open(*env, meta, *sender);
  if (!opened) return std::unexpected(std::move(opened.error()));

  std::optional<std::string> replayWarning;
  // The replay check comes before the pin check because it can refuse: a refused replay then never
  // pins its sender's keys.
  if (seen_) {
    auto checked =
        seen_->check(env->senderDevice, env->ctSHA256, textOf(message, "id"), env->sentAt, textOf(message, "created_at"));
    if (!checked) return std::unexpected(std::move(checked.error()));
    replayWarning = std::move(*checked);
  }
  std::vector<std::string> warnings;
  bool pinned = true;
  // Messages from this device were already compared with its own keys above, so they need no pin.
  if (env->senderDevice != device_ && peers_) {
    if (auto warning = peers_->check(env->senderDevice, *sender)) {
      warnings.push_back(std::move(*warning));
      pinned = false;
    }
  }
  if (replayWarning) warnings.push_back(std::move(*replayWarning));

  JSONObject out = message;
  // Marks that came with the message go before this method writes its own; done later, this would
  // erase the warning set on the next line.
  dropMarks(out);
  if (!warnings.empty()) out.insert_or_assign(std::string(dispatch_e2e::warning), JSONValue(e2e_texts::warnings(warnings)));
  // The seal does not cover this mark, so the caller must not see it. Extensions of {"execution":
  // {...}, "a": 1} keep "a", while extensions holding nothing but the mark disappear whole. `mark`
  // and `extensions` point into `message`, so the edits to `out` leave them valid.
  if (env->v != 2 && mark && !mark->isNull()) {
    JSONObject reduced = *extensions->asObject();
    reduced.erase("execution");
    if (reduced.empty()) {
      out.erase("extensions");
    } else {
      out.insert_or_assign("extensions", JSONValue(std::move(reduced)));
    }
  }
  out.erase("enc");
  out.erase("from_keys");
  out.erase("from_key");
  out.insert_or_assign("title", JSONValue(std::move(opened->title)));
  // The opened body is itself JSON text, such as {"body": "hi", "links": [...]}. The "body" string
  // is required, and "links" is copied only when present and not null.
  if (opened->body) {
    const auto part = JSONValue::parse(text::repairUTF8(*opened->body));
    const std::string* body = part ? json_members::string(*part, "body") : nullptr;
    if (!body) return refuse(e2e_texts::badBodyPart);
    out.insert_or_assign("body", JSONValue(*body));
    if (const JSONValue* links = part->find("links"); links && !links->isNull()) {
      out.insert_or_assign("links", *links);
    }
  }
  if (pinned) {
    out.insert_or_assign(std::string(dispatch_e2e::note), JSONValue(e2e_texts::verified));
  } else {
    // Not verified until the user accepts the new keys; the keys it came under go along for that.
    out.insert_or_assign(std::string(dispatch_e2e::note), JSONValue(e2e_texts::keyNotPinned));
    out.insert_or_assign(std::string(dispatch_e2e::newKey),
                         JSONValue(JSONObject{{"device_id", env->senderDevice}, {"keys", sender->json()}}));
  }
  return out;
}

// Text that is no JSON object passes through unchanged, and so does an answer in which nothing was
// altered, which keeps its exact bytes instead of being written anew. The flag in the result is
// true only for a single read that did not open.
MCPToolAnswer DispatchE2EKeys::receive(std::string_view tool, std::string_view text) const {
  auto parsed = JSONValue::parse(text);
  if (!parsed || !parsed->isObject()) return {std::string(text), false};
  JSONObject& answer = *parsed->asObject();

  if (tool == "dispatch_read") {
    // Presence alone decides here: an "enc" of null goes to openMessage and is refused as a bad
    // envelope, whereas the list below takes null as no envelope.
    if (!answer.contains("enc")) {
      if (!dropMarks(answer)) return {std::string(text), false};
      return {parsed->jsonString(), false};
    }
    auto opened = openMessage(answer, true);
    if (!opened) return {e2e_texts::readNotOpened(opened.error().description), true};
    return {JSONValue(std::move(*opened)).jsonString(), false};
  }

  const auto list = answer.find("messages");
  if (list == answer.end() || !list->second.isArray()) return {std::string(text), false};
  bool changed = false;
  for (JSONValue& element : *list->second.asArray()) {
    JSONObject* message = element.asObject();
    if (!message || message->empty()) continue;
    const JSONValue* enc = memberOf(*message, "enc");
    if (!enc || enc->isNull()) {
      changed = dropMarks(*message) || changed;
      continue;
    }
    auto opened = openMessage(*message, false);
    if (opened) {
      *message = std::move(*opened);
    } else {
      // One message that fails must not cost the caller the rest of the list, so it keeps its
      // place with a fixed title and the reason. openMessage left it as it came, so its sealed and
      // readable content is taken out here.
      for (const std::string_view member : {"enc", "from_keys", "from_key", "title", "body", "links"}) message->erase(std::string(member));
      dropMarks(*message);
      message->insert_or_assign("title", JSONValue(dispatch_e2e::notOpened));
      message->insert_or_assign(std::string(dispatch_e2e::note), JSONValue(e2e_texts::rejected(opened.error().description)));
    }
    changed = true;
  }
  if (!changed) return {std::string(text), false};
  return {parsed->jsonString(), false};
}

}  // namespace quv
