// The texts of the workgroup model: the Korean errors of choosing a member (the user reads them) and the
// English refusals and errors of addressing a send (the model reads them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quv::workgroup_texts {

// The fixed head of the refusal of a send that leaves the groups.
inline constexpr std::string_view outsideRefusal =
    "dispatch: not sent \u2014 this session is in a workgroup, so it sends only inside its group. Use the "
    "WorkgroupSend tool (to: a member's alias or role, or all). Here the addresses are to "
    "{\"kind\":\"workgroup_member\",\"workgroup_id\":\"<id>\",\"alias\":\"<alias>\"} for one member or "
    "{\"kind\":\"workgroup\",\"workgroup_id\":\"<id>\"} for all; a new request gets the automatic-run mark by "
    "itself.";
inline constexpr std::string_view noRole = "no role";

// Choosing a member.
inline constexpr std::string_view inNoGroup = "이 세션은 워크그룹에 없습니다";
std::string noSuchMember(std::string_view label, std::string_view who);  // <label>에 역할이나 별칭이 "<who>"인 …
std::string severalWithRole(std::string_view who, const std::vector<std::string>& aliases);  // 역할 "<who>"인 멤버가 …
std::string whichGroup(std::size_t groups);                           // 워크그룹이 <n>개입니다. 번호를 주세요 …
std::string noSuchGroup(std::int64_t number, std::size_t groups);     // 그런 워크그룹이 없습니다: <n> (1 ~ <count>)

// Addressing a WorkgroupSend.
inline constexpr std::string_view sendInNoGroup =
    "WorkgroupSend: this session is in no workgroup (/workgroup create binds one)";
inline constexpr std::string_view sayWhichGroup = "WorkgroupSend: say which group: ";
std::string severalMembersAre(std::string_view to, const std::vector<std::string>& aliases);
std::string noOtherMember(std::string_view to, std::string_view label);
// What a failed send says when the member's session is not running.
inline constexpr std::string_view notRunning = "no active session has that address";
inline constexpr std::string_view notRunningAdvice =
    " \u2014 that member's quv is not running now. A background member opens again on its session with "
    "/workgroup start or when its orchestrator's session opens again: send it again then; do not do its work "
    "yourself";

}  // namespace quv::workgroup_texts
