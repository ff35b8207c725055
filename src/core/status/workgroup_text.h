// The texts of workgroup requests: the prompt a member runs for a request or reply inside its group, the
// one-line notices of the transcript and the fixed texts of the /workgroup command and the workgroup sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status/dispatch_texts.h"
#include "engine/dispatch/dispatch_records.h"
#include "engine/workgroups/model/workgroup.h"

namespace quv::workgroup_text {

inline constexpr std::string_view usage = dispatch_texts::workgroupUsage;
inline constexpr std::string_view off = dispatch_texts::workgroupOff;
inline constexpr std::string_view on = dispatch_texts::workgroupOn;
inline constexpr std::string_view none = dispatch_texts::workgroupNone;
inline constexpr std::string_view noRole = dispatch_texts::noRoleRest;
// Seconds between tries, and the tries, of a workgroup step that may fail for a moment.
inline constexpr double retryDelay = 2.0;
inline constexpr std::int64_t retryMax = 3;

std::string noRoleCreate();
std::string noRoleNotice();
// "역할 " and the role, or the no-role explanation for an empty one; not made one line.
std::string roleLine(std::string_view persona);
// The group's label on one line.
std::string label(const Workgroup& group);
// The member's name ("워크그룹 멤버 " and it) on one line, or the group's label without a member.
std::string target(const Workgroup& group, const std::optional<WorkgroupMember>& member);
// The numbered list of the session's groups under a count and the automatic-handling state; `none` for no
// group.
std::string list(const std::vector<Workgroup>& groups, bool autoOn);
// The group a /workgroup command means: the only one when no number is given, else the one at that place
// (from 1); a failure says why there is none.
WorkgroupResult<Workgroup> pick(const std::vector<Workgroup>& groups, std::optional<std::int64_t> number);
std::string otherTakes(std::string_view group, const WorkgroupMember& taker);
std::string notRun(std::string_view reason);
std::string running(std::string_view kind, std::string_view from, std::int64_t hop, std::int64_t run);
// The request block for a member with a role (those without one get noRoleNotice instead), then the
// orchestrator's hand-out sentence while the hop allows it, then the instruction to answer once.
std::string prompt(const DispatchMessage& message, const Workgroup& group, const WorkgroupMember& from,
                   std::int64_t hop, std::string_view role);

}  // namespace quv::workgroup_text
