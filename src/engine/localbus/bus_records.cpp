/*
 * Turns sessions and registrations into JSON, hashes session addresses for the endpoint's inbox
 * map and renders bus errors. Reading goes the other way through the bus_records decoders, which
 * get a view of the value.
 */
#include "engine/localbus/bus_records.h"

#include <functional>

#include "engine/json/json_dom.h"
#include "engine/json/json_members.h"
#include "engine/localbus/bus_records_decode.h"

namespace quv {

namespace {

// An unset value leaves its key out instead of writing null.
void putOptional(JSONObject& object, const char* key, const std::optional<std::string>& value) {
  if (value) object.emplace(key, *value);
}

}  // namespace

std::size_t BusSessionRefHash::operator()(const BusSessionRef& ref) const {
  const std::size_t a = std::hash<std::string>{}(ref.clientKind);
  const std::size_t b = std::hash<std::string>{}(ref.sessionId);
  // Mixing shifted copies of `a` into `b` makes the order count. A plain xor would give 0 whenever
  // both strings are equal, and the same hash for swapped ones.
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

JSONValue BusSession::toJSON() const {
  JSONArray caps(capabilities.begin(), capabilities.end());
  JSONObject object{{"client_kind", clientKind}, {"session_id", sessionId},     {"capabilities", std::move(caps)},
                    {"device_id", deviceId},     {"active_since", activeSince}, {"last_seen_at", lastSeenAt}};
  putOptional(object, "agent", agent);
  putOptional(object, "persona", persona);
  putOptional(object, "workspace", workspace);
  putOptional(object, "mode", mode);
  // Null keys are left out like unset ones, in line with fromJSON(), which takes null as absent.
  if (e2e && !e2e->isNull()) object.emplace("e2e", e2e->json());
  return object;
}

std::optional<BusSession> BusSession::fromJSON(const JSONValue& value) {
  return bus_records::decodeSession(json::ValueView(value));
}

JSONValue BusRegistration::toJSON() const {
  JSONArray list;
  list.reserve(sessions.size());
  for (const BusSession& session : sessions) list.push_back(session.toJSON());
  return JSONObject{
      {"v", v},         {"endpoint", endpoint},    {"client_kind", clientKind},  {"pid", pid}, {"address", address},
      {"token", token}, {"updated_at", updatedAt}, {"sessions", std::move(list)}};
}

std::optional<BusRegistration> BusRegistration::fromJSON(const JSONValue& value) {
  return bus_records::decodeRegistration(json::ValueView(value));
}

std::string LocalBusError::describe() const {
  std::string out = kind == Kind::notOwned ? "notOwned(\"" : "io(\"";
  // Quotes and backslashes are escaped so the literal's end stays clear: the text a"b gives
  // io("a\"b").
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out += "\")";
  return out;
}

}  // namespace quv
