// The fixed texts of the WorkflowIssue tool: the model's English refusals and the Korean lines of its
// answers. One home for each; the tool's files build their answers from these.
#pragma once

#include <string_view>

namespace quv::workflow::WorkflowIssueTexts {

// The refusals below spell this prefix inside their own literals, so a change here does not reach
// them.
inline constexpr std::string_view kPrefix = "workflowissue: ";
// The check for this comes last among those on a publish call, so the model sees it only when the
// other arguments are already acceptable.
inline constexpr std::string_view kPublishNeedsYes =
    "workflowissue: publishing an Issue needs the user's explicit yes in the conversation. Show the plan (mode "
    "\"plan\") and ask; call mode \"publish\" with confirm:true only after that.";
inline constexpr std::string_view kCloseNeedsYes =
    "workflowissue: closing an Issue needs the user's explicit yes in the conversation. Show the close plan (mode "
    "\"close_plan\") and ask; call mode \"close\" with confirm:true only after that.";
// Starts with "'s" because the caller puts the number directly before it: "contract is Issue #12"
// becomes "Issue #12's next revision". A space at the front would break the sentence.
inline constexpr std::string_view kCompletionNextRevision =
    "'s next revision — semantic_revision one up, predecessor_revision the current one, revision_kind "
    "\"amendment\", contract_metadata.status \"effective\", workflow.state \"done\" — and fields its authoring "
    "document {issue_type, fields} (mode read gives the current body)";
// Also the answer when human_approval is given without completion_mr, since the two are accepted
// only together.
inline constexpr std::string_view kCompletionNeeds =
    "workflowissue: completion-reconciliation needs issue, completion_mr (the merged MR that closes it) and "
    "human_approval (the user's own words approving the completion)";
inline constexpr std::string_view kNoteNeedsMessage = "workflowissue: mode note needs message (the comment text)";

// The message of "session_agent_missing".
inline constexpr std::string_view kAgentMissing =
    "에이전트 ID가 없다: .quv/config.local.json(또는 .quv/config.json)에 {\"workflow\": {\"agent_id\": \"XXXX\"}}를 "
    "두거나 --session-agent XXXX를 준다";
// The finding's code, kept apart from the Korean message so that the wording can change without
// changing the code.
inline constexpr std::string_view kAgentMissingCode = "session_agent_missing";
inline constexpr std::string_view kAgentUnreadableCode = "session_agent_unreadable";
// The ID and, in brackets, its source follow directly, so the closing space matters. The same
// holds for the two unreadable-file texts below, which the path follows.
inline constexpr std::string_view kAgentLine = "에이전트 ID: ";

// Publishing.
inline constexpr std::string_view kDraftHead = "workflow issue draft: ";
inline constexpr std::string_view kContractUnreadable = "  계약 파일을 읽지 못했다: ";
inline constexpr std::string_view kFieldsUnreadable = "  작성 필드 문서를 읽지 못했다: ";
// Compared as well as shown: a draft error that starts with these words is reported as "failed"
// instead of "blocked". It must stay equal to the opening of the message the draft gives.
inline constexpr std::string_view kTemplateRefused = "본문을 만들 수 없다";
// Appended straight after the results text with no line feed of its own.
inline constexpr std::string_view kPublishNext =
    "  다음: 결과를 사용자에게 알린다(주의가 있으면 함께). 본문·라벨은 GitLab에서 다시 읽어 확인했다.";
inline constexpr std::string_view kPlanNext =
    "  다음: 미리보기와 본문을 사용자에게 보여 주고 분명한 확인을 받은 뒤 mode:publish, confirm:true로 게시한다.";
// Sends the model back to plan instead of on to publish, so a corrected contract is previewed
// again before anyone is asked to confirm it.
inline constexpr std::string_view kPlanBlockedNext =
    "  다음: 막힌 검사를 사용자에게 알리고, 계약·필드를 고친 뒤 다시 mode:plan으로 계획한다.";
// Begins with a space because it follows the list of labels on the same line.
inline constexpr std::string_view kLabelsNote = " (validation:passed는 다시 읽어 맞을 때만 붙인다)";

// The issue operations.
inline constexpr std::string_view kReadNext = "  다음: 읽기만 했다. 필요한 내용을 사용자에게 알린다.";
inline constexpr std::string_view kNotesUnread = " 댓글을 읽지 못했다: ";
inline constexpr std::string_view kAlreadyClosedNext = "  다음: 이미 닫혀 있다. 사용자에게 알린다(쓸 것 없음).";
inline constexpr std::string_view kClosePlanNext =
    "  다음: 미리보기를 사용자에게 보여 주고 분명한 확인을 받은 뒤 mode:close, confirm:true로 닫는다.";
inline constexpr std::string_view kCloseBlockedNext =
    "  다음: 막힌 검사를 사용자에게 알린다. 계약 상태가 done·cancelled가 아니면 먼저 게시(mode:plan/publish)한다.";
inline constexpr std::string_view kOpNext = "  다음: 결과를 사용자에게 알린다. GitLab에서 다시 읽어 확인했다.";
inline constexpr std::string_view kClosed = "닫았다";
inline constexpr std::string_view kWasClosed = "이미 닫혀 있었다(쓰지 않았다)";
inline constexpr std::string_view kNoted = "댓글을 남겼다";

}  // namespace quv::workflow::WorkflowIssueTexts
