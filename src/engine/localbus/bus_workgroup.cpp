/*
 * Turns workgroup records into JSON and builds the store's own failures. Each named failure pairs
 * a kind with a fixed message through one helper, and code() maps the kind to the text that
 * callers see. describe() accepts either alternative of the failure variant, so a caller need not
 * know whether the store or the bus beneath it failed.
 */
#include "engine/localbus/bus_workgroup.h"

#include <utility>

namespace quv {

namespace {

// The messages of the store's failures; they reach the model and the user unchanged.
constexpr std::string_view notMemberText = "this session is not a member of the workgroup";
constexpr std::string_view groupFullText = "a workgroup holds at most 16 members";
constexpr std::string_view noSuchGroupText = "no such workgroup";
constexpr std::string_view noSuchAliasText = "no such alias in this workgroup";
constexpr std::string_view memberCountText = "members must hold 1 to 15 sessions";
constexpr std::string_view badAliasText = "alias is not a workgroup alias";
constexpr std::string_view lockBusyText = "workgroup lock is busy";

// Copies the text into the error, so the message does not depend on the constant it came from.
BusWorkgroupError make(BusWorkgroupError::Kind kind, std::string_view text) { return {kind, std::string(text)}; }

}  // namespace

JSONValue BusWorkgroupFileContent::json() const {
  JSONArray list;
  list.reserve(members.size());
  for (const BusWorkgroupFileMember& member : members) {
    list.push_back(JSONObject{{"alias", member.alias},
                              {"client_kind", member.clientKind},
                              {"device_id", member.deviceId},
                              {"session_id", member.sessionId}});
  }
  return JSONObject{{"created_at", createdAt},
                    {"members", std::move(list)},
                    {"v", JSONValue(static_cast<long long>(v))},
                    {"workgroup_id", workgroupId}};
}

JSONValue BusWorkgroupView::json() const {
  JSONArray list;
  list.reserve(members.size());
  for (const BusWorkgroupViewMember& member : members) {
    JSONObject object{{"alias", member.alias},         {"client_kind", member.clientKind},
                      {"session_id", member.sessionId}, {"device_id", member.deviceId},
                      {"self", member.selfMember}};
    // An absent persona and an empty one look the same to the reader: the key is left out in both
    // cases.
    if (member.persona && !member.persona->empty()) object.emplace("persona", *member.persona);
    list.push_back(std::move(object));
  }
  return JSONObject{{"workgroup_id", workgroupId}, {"my_alias", myAlias}, {"members", std::move(list)}};
}

BusWorkgroupError BusWorkgroupError::notGroupMember() { return make(Kind::notGroupMember, notMemberText); }
BusWorkgroupError BusWorkgroupError::groupFull() { return make(Kind::groupFull, groupFullText); }
// A missing group and a missing alias share the code "not_found", so only the message tells them
// apart.
BusWorkgroupError BusWorkgroupError::noSuchGroup() { return make(Kind::notFound, noSuchGroupText); }
BusWorkgroupError BusWorkgroupError::noSuchAlias() { return make(Kind::notFound, noSuchAliasText); }
BusWorkgroupError BusWorkgroupError::badMemberCount() { return make(Kind::invalidRequest, memberCountText); }
BusWorkgroupError BusWorkgroupError::badAlias() { return make(Kind::invalidRequest, badAliasText); }
BusWorkgroupError BusWorkgroupError::lockBusy() { return make(Kind::lockBusy, lockBusyText); }

std::string_view BusWorkgroupError::code() const {
  switch (kind) {
    case Kind::notGroupMember: return "not_group_member";
    case Kind::groupFull: return "group_full";
    case Kind::notFound: return "not_found";
    case Kind::invalidRequest: return "invalid_request";
    case Kind::lockBusy: return "lock_busy";
  }
  // Reached only when `kind` holds a value outside the enumerators. There is no default label, so
  // a compiler can warn when a new kind lacks its case.
  return "invalid_request";
}

std::string describe(const BusWorkgroupFailure& failure) {
  // The store's own errors read as code and message, such as "group_full: a workgroup holds at
  // most 16 members". The variant has one other alternative, which describes itself.
  if (const auto* own = std::get_if<BusWorkgroupError>(&failure)) {
    return std::string(own->code()) + ": " + own->message;
  }
  return std::get<LocalBusError>(failure).describe();
}

}  // namespace quv
