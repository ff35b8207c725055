// The English texts of the WorkgroupSend tool (its description, schema words and errors) and the notes of
// the sends that go without asking the user.
#pragma once

#include <string>
#include <string_view>

namespace quv::send_texts {

inline constexpr std::string_view toolName = "WorkgroupSend";
inline constexpr std::string_view description =
    "Send a message to the other members of a workgroup this session is in (bound with /workgroup). to is a "
    "member's alias (wg-xxxx), a role (tester, \u2026) or all. A new request runs on the member by itself; with "
    "reply_to it answers that request and goes to its sender: leave to out then (a to that names another member is "
    "refused and nothing is sent; for a new request to that member leave reply_to out). quv fills the group, "
    "address, automatic-run mark and encryption. A session in a workgroup sends only this way (dispatch_send "
    "outside the group is refused). group: the workgroup id, only when this session is in more than one. Do not "
    "put secrets in it.";
inline constexpr std::string_view toProperty = "a member's alias, a role, or all; leave it out with reply_to";
inline constexpr std::string_view titleProperty = "one line";
inline constexpr std::string_view bodyProperty = "the goal, inputs, acceptance criteria, or what you did with its links";
inline constexpr std::string_view replyToProperty =
    "the id of the request this answers; it goes to the sender of that request, so do not name another member in to";
inline constexpr std::string_view groupProperty = "the workgroup id (only when in more than one)";

inline constexpr std::string_view prefix = "WorkgroupSend: ";
inline constexpr std::string_view titleEmpty = "WorkgroupSend: title is empty";
// WorkgroupSend: nothing was sent — reply_to <id> is a request from <alias>, but to is "<to>". …
std::string notTheSender(std::string_view id, std::string_view alias, std::string_view to);

// Why a send goes without asking.
std::string handsToGroupMember(std::string_view group);  // the orchestrator hands a part to a member of workgroup …
std::string answers(std::string_view id);                // the answer to workgroup request <id> (…)
std::string handsTo(std::string_view target);            // the orchestrator hands a part to <target> (…)

}  // namespace quv::send_texts
