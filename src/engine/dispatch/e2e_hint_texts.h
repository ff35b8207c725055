// The Korean texts of the address hint that a send refused for want of a receiver carries: the model reads
// them and corrects its next address.
#pragma once

#include <string_view>

namespace quv::hint_texts {

// Put in front of a fault line only; `reachable` and `nobody` bring their own dash, so they can
// follow a line or stand first.
inline constexpr std::string_view lead = " \u2014 ";
// The placeholders pass through goQuote like real names, so they end up inside quotes in the
// example.
inline constexpr std::string_view someName = "<이름>";
inline constexpr std::string_view someClientKind = "<client_kind>";
inline constexpr std::string_view someWorkgroup = "<workgroup_id>";

// Continues directly after a quoted name and ends on an open JSON value; the code must add a
// quoted value and then `close`.
inline constexpr std::string_view agentIsWorkspace = "는 agent가 아니라 workspace다: {\"kind\":\"workspace\",\"workspace\":";
inline constexpr std::string_view agentField = "kind \"agent\"는 이름을 \"agent\" 필드에 둔다: {\"kind\":\"agent\",\"agent\":";
inline constexpr std::string_view workspaceIsAgent = "는 workspace가 아니라 agent다: {\"kind\":\"agent\",\"agent\":";
inline constexpr std::string_view workspaceField =
    "kind \"workspace\"는 이름을 \"workspace\" 필드에 둔다: {\"kind\":\"workspace\",\"workspace\":";
// With sessionIDField, two quoted values and `close`, this forms one complete JSON object;
// memberFields and aliasField pair up likewise.
inline constexpr std::string_view sessionFields =
    "kind \"session\"은 client_kind와 session_id를 함께 쓴다: {\"kind\":\"session\",\"client_kind\":";
inline constexpr std::string_view sessionIDField = ",\"session_id\":";
inline constexpr std::string_view memberFields =
    "kind \"workgroup_member\"는 workgroup_id와 alias를 함께 쓴다: {\"kind\":\"workgroup_member\",\"workgroup_id\":";
inline constexpr std::string_view aliasField = ",\"alias\":";
inline constexpr std::string_view close = "}";

inline constexpr std::string_view reachable = " \u2014 지금 받을 수 있는 주소: ";
inline constexpr std::string_view nobody =
    " \u2014 지금 다른 활성 세션이 없다: 보낸 것은 저장되지 않았으니 상대 세션이 켜진 뒤 다시 보낸다";
// Encloses the count of names left out, as in " 외 2개(dispatch_sessions)" for 14 names.
inline constexpr std::string_view more = " 외 ";
inline constexpr std::string_view moreTail = "개(dispatch_sessions)";
inline constexpr std::string_view agentItem = "agent ";
inline constexpr std::string_view workspaceItem = "workspace ";
// Differs from nameGlue so that the break between agents and workspaces stands out from the breaks
// between names.
inline constexpr std::string_view itemGlue = "; ";
inline constexpr std::string_view nameGlue = ", ";

}  // namespace quv::hint_texts
