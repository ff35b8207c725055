// A workgroup of the dispatch service as the calling session sees it: its alias in it and its members, read
// from the service's answers; the two group address shapes, the sessions an address reaches, the automatic-run
// mark a request carries inside its group and the refusal of a send that leaves the groups. Plain values and
// pure functions: any thread may use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/workgroups/model/workgroup_texts.h"

namespace quv {

// Why a workgroup operation gave no result; its text is shown to the user or the model as it is.
struct WorkgroupError {
  std::string description;
  const std::string& describe() const { return description; }
  friend bool operator==(const WorkgroupError&, const WorkgroupError&) = default;
};

template <class T>
using WorkgroupResult = std::expected<T, WorkgroupError>;

struct WorkgroupMember {
  std::string alias;
  std::string clientKind;
  std::string sessionID;
  bool isSelf = false;  // the calling session's own member
  std::string persona;  // its role; may be empty

  // From a member object: each text member when it is a string, "self" when it is a boolean; anything else
  // (the value itself not being an object included) reads as empty or false.
  static WorkgroupMember fromJSON(const JSONValue& value);
  // The alias, with " (<persona>)" after it when the member has a role.
  std::string name() const;

  friend bool operator==(const WorkgroupMember&, const WorkgroupMember&) = default;
};

struct WorkgroupPick;

struct Workgroup {
  // The chain limit: a request at this hop or beyond never runs by itself and no mark goes out with it.
  static constexpr std::int64_t hopMax = 20;

  std::string id;  // never empty in a value read from the service
  std::string myAlias;
  std::vector<WorkgroupMember> members;

  // "workgroup " and the members' names joined with ", ", the calling session's followed by " (me)".
  std::string label() const;
  // The first member (the calling session's own included) of exactly this client kind and session id.
  std::optional<WorkgroupMember> member(std::string_view clientKind, std::string_view sessionID) const;
  // The other member of alias `who`, else the one other member of role `who` (exact comparisons).
  WorkgroupResult<WorkgroupMember> pick(std::string_view who) const;

  // The place (from 0) of the group of list number `number` (from 1) among `count` groups (at least one), or of
  // the only group when no number is given.
  static WorkgroupResult<std::size_t> place(std::size_t count, std::optional<std::int64_t> number);
  // A member named by alias or role in the group of list number `number` (from 1), or, without a number,
  // in the one group where the name picks a member.
  static WorkgroupResult<WorkgroupPick> pick(const std::vector<Workgroup>& groups, std::optional<std::int64_t> number,
                                      std::string_view who);

  // The group a WorkgroupSend goes through: the only one when `id` is empty, else the one of that id.
  static WorkgroupResult<Workgroup> pickSend(const std::vector<Workgroup>& groups, std::string_view id);
  // The address of `to` (trimmed of spaces and tabs) in this group: the whole group for empty or "all" (any
  // case), else the other member of that alias, else the one other member of that role (any case).
  WorkgroupResult<JSONValue> address(std::string_view to) const;
  // Whether `to` names only the member `alias` of group `id`, by alias or role (any case), in pieces split
  // at spaces, tabs and ( ) [ ] , : ; /.
  static bool sameMember(const std::vector<Workgroup>& groups, std::string_view id, std::string_view alias,
                         std::string_view to);
  // The text the model reads for a failed send: the error's text, with what to do when the member is not
  // running.
  static std::string sendFailure(std::string_view text);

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

// A member chosen among several groups, with its group and the group's index in the list (from 0).
struct WorkgroupPick {
  std::size_t index = 0;
  Workgroup group;
  WorkgroupMember member;
  friend bool operator==(const WorkgroupPick&, const WorkgroupPick&) = default;
};

}  // namespace quv
