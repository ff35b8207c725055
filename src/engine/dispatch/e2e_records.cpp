/*
 * Turns key records and envelopes into JSON and back, and metadata into the byte strings a seal is
 * bound to. openMessage reads the envelope and the sender's keys through the two fromJSON
 * functions and builds its DispatchE2EMeta from the results and the message. Sender and receiver
 * must arrive at the same bytes, so a change to the field order, the separators or the version
 * test alters what seals are bound to. No state is kept here.
 */
#include "engine/dispatch/e2e_records.h"

#include "engine/dispatch/e2e_labels.h"
#include "engine/json/json_members.h"

namespace quv {

namespace {

std::string textOf(const JSONValue& object, std::string_view name) {
  return std::string(json_members::stringOrEmpty(object, name));
}

}  // namespace

JSONValue DispatchE2EPublicKeys::json() const {
  return JSONObject{{"suite", suite}, {"kem_public", kemPublic}, {"sign_public", signPublic}};
}

std::optional<DispatchE2EPublicKeys> DispatchE2EPublicKeys::fromJSON(const JSONValue* value) {
  if (!value || !value->isObject()) return std::nullopt;
  return DispatchE2EPublicKeys{textOf(*value, "suite"), textOf(*value, "kem_public"), textOf(*value, "sign_public")};
}

std::string DispatchE2EMeta::join(const std::vector<std::string_view>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The zero byte keeps the borders visible: "ab", "c" and "a", "bc" give different bytes, and
    // an empty text still holds its place, as in "a", "", "b" with two zero bytes in a row.
    if (i > 0) out += '\0';
    out += texts[i];
  }
  return out;
}

std::string_view DispatchE2EMeta::versionLabel() const { return v == 2 ? e2e_labels::version2 : e2e_labels::version1; }

std::string DispatchE2EMeta::ctx() const {
  std::string out = join({senderDevice, kind, to, replyTo, sentAt});
  // The separator is added even when the execution text is empty, so a version 2 context always
  // differs from the version 1 context of the same fields.
  if (v == 2) {
    out += '\0';
    out += execution;
  }
  return out;
}

std::string DispatchE2EMeta::label(std::string_view part, std::string_view data) const {
  const std::string_view version = versionLabel();
  std::string out;
  out.reserve(version.size() + 1 + part.size() + 1 + data.size());
  // The zero byte is appended by count because append("\0") would add nothing. For the part
  // "title" the data starts after 18 + 1 + 5 + 1 = 25 bytes.
  out.append(version).append("/").append(part).append(1, '\0').append(data);
  return out;
}

JSONValue DispatchE2EEnvelope::json() const {
  JSONArray list;
  list.reserve(recipients.size());
  for (const auto& r : recipients) {
    list.emplace_back(JSONObject{{"device_id", r.deviceID}, {"enc", r.enc}, {"wrapped_key", r.wrappedKey}});
  }
  JSONObject out{{"v", v},
                 {"suite", suite},
                 {"sender_device", senderDevice},
                 {"sent_at", sentAt},
                 {"title_ct", titleCT},
                 {"ct_sha256", ctSHA256},
                 {"recipients", std::move(list)},
                 {"sig", sig}};
  if (!ct.empty()) out.emplace("ct", ct);
  return out;
}

std::optional<DispatchE2EEnvelope> DispatchE2EEnvelope::fromJSON(const JSONValue* value) {
  if (!value || !value->isObject()) return std::nullopt;
  DispatchE2EEnvelope out;
  if (const JSONValue* v = value->find("v")) out.v = v->intValue().value_or(0);
  out.suite = textOf(*value, "suite");
  out.senderDevice = textOf(*value, "sender_device");
  out.sentAt = textOf(*value, "sent_at");
  out.titleCT = textOf(*value, "title_ct");
  out.ct = textOf(*value, "ct");
  out.ctSHA256 = textOf(*value, "ct_sha256");
  out.sig = textOf(*value, "sig");
  if (const JSONValue* list = value->find("recipients"); list && list->isArray()) {
    for (const JSONValue& element : *list->asArray()) {
      if (!element.isObject()) {
        out.recipients.emplace_back();
        continue;
      }
      out.recipients.push_back({textOf(element, "device_id"), textOf(element, "enc"), textOf(element, "wrapped_key")});
    }
  }
  return out;
}

}  // namespace quv
