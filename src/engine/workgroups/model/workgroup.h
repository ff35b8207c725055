// A workgroup of the dispatch service as the calling session sees it: its alias in it and its members, read
// from the service's answers; the two group address shapes, the sessions an address reaches, the automatic-run
// mark a request carries inside its group and the refusal of a send that leaves the groups. Plain values and
// pure functions: any thread may use them.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"

namespace quv {

struct WorkgroupMember {
  std::string alias;
  std::string clientKind;
  std::string sessionID;
  bool isSelf = false;  // the calling session's own member
  std::string persona;  // its role; may be empty

  // From a member object: each text member when it is a string, "self" when it is a boolean; anything else
  // (the value itself not being an object included) reads as empty or false.
  static WorkgroupMember fromJSON(const JSONValue& value);

  friend bool operator==(const WorkgroupMember&, const WorkgroupMember&) = default;
};

struct Workgroup {
  std::string id;  // never empty in a value read from the service
  std::string myAlias;
  std::vector<WorkgroupMember> members;

  // The key of one session among sets of sessions: the client kind, one U+0000 character, the session id.
  static std::string memberKey(std::string_view clientKind, std::string_view sessionID);

  // The groups of a "dispatch_workgroups" answer; nothing when the text is not JSON or has no "workgroups"
  // array. Elements without a non-empty string "workgroup_id" are skipped.
  static std::optional<std::vector<Workgroup>> parse(std::string_view text);
  // One workgroup object; nothing unless it has a non-empty string "workgroup_id".
  static std::optional<Workgroup> fromJSON(const JSONValue& value);

  // {"execution": {"auto": true, "workgroup_id": id, "hop": hop}}
  static JSONValue extensions(std::string_view id, std::int64_t hop);
  // An object whose "kind" is exactly "workgroup" or "workgroup_member".
  static bool isGroupAddress(const JSONValue& to);
  // The member keys an address reaches in the group it names: every other member for "workgroup", the
  // other members with its "alias" otherwise. Never the calling session's own key.
  static std::set<std::string> membersOf(const std::vector<Workgroup>& groups, const JSONValue& to);
  // The "dispatch_send" arguments with the automatic-run mark (hop 0) added when they are a new request
  // (kind absent, not a string, empty or "request"), carry neither "reply_to" nor "extensions", and the
  // address names one of `groups`; otherwise unchanged.
  static JSONValue withAutoMark(const JSONValue& arguments, const JSONValue& to, const std::vector<Workgroup>& groups);
  // Why a session in `groups` may not send outside them, with the other members of each group.
  static std::string outsideRefusal(const std::vector<Workgroup>& groups);

  friend bool operator==(const Workgroup&, const Workgroup&) = default;
};

namespace workgroup_texts {

// The fixed head of the refusal of a send that leaves the groups.
inline constexpr std::string_view outsideRefusal =
    "dispatch: not sent \u2014 this session is in a workgroup, so it sends only inside its group. Use the "
    "WorkgroupSend tool (to: a member's alias or role, or all). Here the addresses are to "
    "{\"kind\":\"workgroup_member\",\"workgroup_id\":\"<id>\",\"alias\":\"<alias>\"} for one member or "
    "{\"kind\":\"workgroup\",\"workgroup_id\":\"<id>\"} for all; a new request gets the automatic-run mark by "
    "itself.";
inline constexpr std::string_view noRole = "no role";

}  // namespace workgroup_texts

}  // namespace quv
