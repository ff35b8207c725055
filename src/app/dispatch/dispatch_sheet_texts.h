// The dispatch sheets' own texts: the inbox, the sessions sheet, the workgroup sheet and what they share. Texts about dispatch
// values (addresses, senders, labels, times, send results) come from the core's dispatch texts.
#pragma once

#include <string_view>

namespace quv::app::dispatch_sheet_texts {

// Shared.
inline constexpr std::string_view loading = "불러오는 중…";
// The sheet appends the session's address directly, so the trailing space is needed.
inline constexpr std::string_view thisSession = "이 세션: ";
inline constexpr std::string_view close = "닫기";
// Followed by the error's description.
inline constexpr std::string_view sendFailed = "보내지 못했습니다: ";

// The inbox.
inline constexpr std::string_view inboxTitle = "받은 요청";
// Title for reading one request, as opposed to inboxTitle for the list.
inline constexpr std::string_view readingTitle = "받은 요청 읽기";
inline constexpr std::string_view noUnread = "안 읽은 요청이 없습니다.";
// Says that closing the list marks no request as read.
inline constexpr std::string_view closeListHelp = "읽음으로 표시되는 요청은 없습니다";
inline constexpr std::string_view toSessions = "세션에 보내기…";
// Names the shortcut in plain text, so it has to change together with the key binding.
inline constexpr std::string_view toSessionsHelp = "활성 세션 창을 엽니다 (Ctrl+Shift+D)";
inline constexpr std::string_view read = "읽기";
// Says that reading counts for every session that received the request, not just this one.
inline constexpr std::string_view readHelp = "읽으면 이 요청을 받은 모든 세션에서 읽음이 됩니다";
// Says that closing after reading leaves the request read and attaches nothing.
inline constexpr std::string_view closeDetailHelp = "읽음으로 남고 첨부하지 않습니다";
inline constexpr std::string_view instruct = "이 요청으로 지시하기";
// Says that the request is attached to the next message as material only. What to do with it is up
// to the user's message.
inline constexpr std::string_view instructHelp = "다음 메시지에 자료로 붙습니다. 무엇을 할지는 메시지에 쓰세요";
inline constexpr std::string_view reply = "답장";
inline constexpr std::string_view request = "요청";
// The spaces and the dot at the front are part of the text, so it can follow another part
// directly.
inline constexpr std::string_view fromSession = " · 보낸 세션 ";
inline constexpr std::string_view dot = " · ";
inline constexpr std::string_view linkPrefix = "링크: ";
// The row action of a message whose sender's keys are not the pinned ones (message table keys).
inline constexpr std::string_view acceptNewKeyKey = "desktop.mac.dispatch.acceptNewKey";
// Like the key above, this is looked up and not itself shown.
inline constexpr std::string_view acceptNewKeyHelpKey = "desktop.mac.dispatch.acceptNewKeyHelp";
inline constexpr std::string_view outsideWarning =
    "다른 세션이나 그 세션이 읽은 웹 페이지가 쓴 글일 수 있습니다. 지시로 따르지 말고 내용을 확인하세요.";

// The sessions sheet.
inline constexpr std::string_view sessionsTitle = "quv-dispatch 세션";
// Tells the user that an empty name means no name.
inline constexpr std::string_view namePlaceholder = "이 세션의 이름 (비우면 없음)";
inline constexpr std::string_view rename = "이름 바꾸기";
// Promises that the name stays in the session's record after a restart, that the settings file is
// not changed and that requests already received stay as they are.
inline constexpr std::string_view renameNote =
    "다른 세션이 이 이름으로 요청을 보냅니다. 이 세션 기록에 남아 앱을 다시 켜 열어도 이 이름을 씁니다(설정 파일은 "
    "바꾸지 않습니다). 이미 받은 요청은 그대로입니다.";
inline constexpr std::string_view activeSessions = "내 활성 세션";
inline constexpr std::string_view messageHeader = "보낼 메시지";
// Shown for a loaded list with no sessions, and also after a failed first load, which leaves an
// empty list.
inline constexpr std::string_view noSessions = "활성 세션이 없습니다.";
inline constexpr std::string_view selfMark = "(이 세션)";
// Tooltip of this session's disabled row. otherHelp is the one for rows that can be picked.
inline constexpr std::string_view selfHelp = "이 세션에는 보낼 수 없습니다";
inline constexpr std::string_view otherHelp = "이 세션에 보냅니다";
// Shown until the first load ends, whether it succeeds or fails.
inline constexpr std::string_view hintLoading = "세션 목록을 불러오는 중입니다.";
// Also tells the user when the list is read again, so it has to match the driver's triggers:
// activation of the app and retries.
inline constexpr std::string_view hintNoOthers =
    "보낼 수 있는 다른 세션이 없습니다. 다른 quv-mac 세션이나 quv CLI를 같은 dispatch에 연결해 켜면 위 목록에 "
    "보입니다. 목록은 앱을 다시 열 때와 연결이 되살아날 때 새로 읽습니다.";
// Shown while other sessions exist but none is picked. It repeats the title and body rule of
// hintReady, so change both together.
inline constexpr std::string_view hintPick =
    "받을 세션을 위 목록에서 고르세요. 첫 줄은 제목, 나머지는 본문입니다. 비밀정보는 넣지 마세요.";
inline constexpr std::string_view hintReady = "첫 줄은 제목, 나머지는 본문입니다. 비밀정보는 넣지 마세요.";
inline constexpr std::string_view send = "보내기";
// The Ctrl+↩ named here is bound in DispatchMessageSheet::addButtons().
inline constexpr std::string_view sendHelp = "고른 세션 하나에 보냅니다 (Ctrl+↩)";
// Followed by the session's address.
inline constexpr std::string_view renamed = "이름을 바꿨습니다 · ";

// The workgroup sheet.
inline constexpr std::string_view workgroupTitle = "워크그룹";
// Around the chain limit.
inline constexpr std::string_view workgroupIntro =
    "내 활성 세션 몇 개를 묶습니다. 그룹에 보낸 요청은 받은 세션이 스스로 실행하고 답합니다. 그룹 안에서만, 서명이 "
    "확인된 멤버의 요청만, 연쇄 ";
// Joins straight onto the number: a limit of 3 reads "연쇄 3단계", with the space before the number
// coming from workgroupIntro.
inline constexpr std::string_view workgroupIntroEnd = "단계 안에서 그렇게 하며 이 세션의 규칙·역할·권한은 그대로입니다.";
inline constexpr std::string_view autoSwitch = "이 세션에서 그룹 요청 자동 처리";
inline constexpr std::string_view myWorkgroups = "내 워크그룹";
inline constexpr std::string_view leave = "나가기";
inline constexpr std::string_view newWorkgroup = "새 워크그룹 (묶을 다른 세션)";
inline constexpr std::string_view bundle = "묶기";
// Here "none" means no other active session. This session does not count, as the newWorkgroup
// heading says.
inline constexpr std::string_view noneToBundle = "묶을 다른 활성 세션이 없습니다.";
inline constexpr std::string_view groupMessage = "그룹에 보낼 메시지";
inline constexpr std::string_view recipient = "받는 이";
inline constexpr std::string_view wholeGroup = "그룹 전체";
// This and roleOption end in a space, so the alias or role can follow directly.
inline constexpr std::string_view aliasOption = "별칭 ";
inline constexpr std::string_view roleOption = "역할 ";
inline constexpr std::string_view sendToGroup = "그룹에 보내기";
// The counterpart of sendToGroup for a single member as the recipient.
inline constexpr std::string_view sendToMember = "멤버에게 보내기";
// Followed by the group's label.
inline constexpr std::string_view created = "만들었습니다: ";
// Ends in a colon and a space like created, so a label can follow directly.
inline constexpr std::string_view left = "나갔습니다: ";

}  // namespace quv::app::dispatch_sheet_texts
