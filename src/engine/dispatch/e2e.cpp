/*
 * Writes addresses and execution marks as canonical texts, which the send path puts into the
 * metadata it seals with. Input that has no such text is refused with a reason, and notSent()
 * wraps a reason for a message that stays unsent.
 */
#include "engine/dispatch/e2e.h"

#include <cmath>

#include "engine/base/base64.h"
#include "engine/base/text.h"
#include "engine/json/json_members.h"

namespace quv::dispatch_e2e {

namespace {

std::string textOf(const JSONValue& object, std::string_view name) {
  return std::string(json_members::stringOrEmpty(object, name));
}

std::unexpected<DispatchE2EError> refuse(std::string_view text) { return std::unexpected(DispatchE2EError(text)); }

}  // namespace

std::string b64(std::string_view bytes) { return base64::encodeURL(bytes); }

std::optional<std::string> unb64(std::string_view text) { return base64::decodeURL(text); }

DispatchE2EResult<std::string> toString(const JSONValue* address) {
  const JSONValue* kindValue = address && address->isObject() ? address->find("kind") : nullptr;
  const std::string* kind = kindValue ? kindValue->asString() : nullptr;
  if (!kind) return refuse(e2e_texts::unknownAddressKind(""));
  // A missing member becomes empty text instead of an error: a session address with only
  // "client_kind" set to "cli" gives "session:cli:". The checks above make the dereference valid.
  const auto m = [&](std::string_view name) { return textOf(*address, name); };
  if (*kind == "user") return std::string("user");
  if (*kind == "agent") return "agent:" + m("agent");
  if (*kind == "workspace") return "workspace:" + m("workspace");
  if (*kind == "session") return "session:" + m("client_kind") + ":" + m("session_id");
  if (*kind == "workgroup") return "workgroup:" + m("workgroup_id");
  if (*kind == "workgroup_member") return "workgroup_member:" + m("workgroup_id") + ":" + m("alias");
  return refuse(e2e_texts::unknownAddressKind(*kind));
}

DispatchE2EResult<std::string> execString(const JSONValue* mark) {
  if (!mark || mark->isNull()) return std::string();
  if (!mark->isObject()) return refuse(e2e_texts::executionNotObject);
  const JSONValue* autoValue = mark->find("auto");
  if (!autoValue || !autoValue->isBool()) return refuse(e2e_texts::executionAuto);
  const JSONValue* group = mark->find("workgroup_id");
  if (!group || !group->asString() || group->asString()->empty()) return refuse(e2e_texts::executionWorkgroup);
  long long hop = 0;
  // "hop" is optional: absent or null counts as 0, so {"auto": true, "workgroup_id": "AB1"} gives
  // "auto=1;wg=ab1;hop=0".
  if (const JSONValue* hopValue = mark->find("hop"); hopValue && !hopValue->isNull()) {
    const double* n = hopValue->asNumber();
    if (!n) return refuse(e2e_texts::executionHopNotNumber);
    // The negated comparison also catches NaN, which compares false with everything. Below 1e15 a
    // double holds whole numbers exactly and the cast is in range; 2.5 fails here, -1 on the next
    // line.
    if (!(std::fabs(*n) < 1e15) || std::trunc(*n) != *n) return refuse(e2e_texts::executionHopNotWhole);
    if (*n < 0) return refuse(e2e_texts::executionHopNegative);
    hop = static_cast<long long>(*n);
  }
  // The id is lowercased so that spellings differing only in case give one text.
  return std::string("auto=") + (*autoValue->asBool() ? "1" : "0") + ";wg=" + text::lowercased(*group->asString()) +
         ";hop=" + std::to_string(hop);
}

DispatchE2EError notSent(std::string_view reason) { return DispatchE2EError(e2e_texts::notSent(reason)); }

bool hasContent(const JSONValue& arguments) {
  // Presence counts, not the value, so even an empty title makes this a message.
  return arguments.isObject() && (arguments.find("title") != nullptr || arguments.find("body") != nullptr ||
                                  arguments.find("links") != nullptr);
}

}  // namespace quv::dispatch_e2e
