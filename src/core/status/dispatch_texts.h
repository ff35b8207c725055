// The Korean texts a user reads about dispatch, direct requests over the local bus and workgroups.
#pragma once

#include <string_view>

namespace quv::dispatch_texts {

// The blanks on both sides are part of the text, so "a", a line feed and "b" come out as "a ⏎ b"
// without spacing added elsewhere.
inline constexpr std::string_view newline = " \u23ce ";
inline constexpr std::string_view none = "없음";
inline constexpr std::string_view separator = " \u00b7 ";
inline constexpr std::string_view shownPrefix = "받은 요청: ";

// Addresses, senders and labels
inline constexpr std::string_view namePrefix = "이름 ";
// Starts with the separator because it follows a name in an address; workspacePart below is the
// same wording for a place where nothing comes before it.
inline constexpr std::string_view workspacePrefix = " \u00b7 작업 공간 ";
inline constexpr std::string_view sessionPrefix = "세션 ";
inline constexpr std::string_view noName = "이름 없음";
inline constexpr std::string_view rolePrefix = "역할 ";
inline constexpr std::string_view workspacePart = "작업 공간 ";
inline constexpr std::string_view interactiveMode = "화면";
inline constexpr std::string_view headlessMode = "-p";
inline constexpr std::string_view since = "부터";

// Messages
inline constexpr std::string_view replyPrefix = "답장: ";
inline constexpr std::string_view sentPrefix = "보냈습니다: ";
// Closes a parenthesis it does not open: the "(" and the number of sessions have to be written
// before it, as in "(2개 세션)".
inline constexpr std::string_view sentSessions = "개 세션)";
inline constexpr std::string_view warningMark = "\u26a0 ";
// Carries its own leading separator, so it can be appended straight to a line, and an unverified
// message needs no replacement text.
inline constexpr std::string_view verified = " \u00b7 암호화됨(서명 확인)";
// A complete prefix with the mark and the trailing separator written in. It is not built from
// warningMark or separator, so a change to either of those has to be repeated here.
inline constexpr std::string_view keyChanged = "\u26a0 보낸 기기 키가 바뀜 \u00b7 ";

// The status bar's chip
inline constexpr std::string_view chipPrefix = "dispatch ";
inline constexpr std::string_view chipConnecting = " \u00b7 연결 중";
inline constexpr std::string_view chipOffline = " \u00b7 오프라인";
// The count goes between this and chipUnreadSuffix: 3 gives " · 요청 3건".
inline constexpr std::string_view chipUnreadPrefix = " \u00b7 요청 ";
inline constexpr std::string_view chipUnreadSuffix = "건";
inline constexpr std::string_view helpPrefix = "quv-dispatch에서 이 세션의 주소: ";
// This and the help sentences below start with a blank because they continue the text that
// helpPrefix and the address begin.
inline constexpr std::string_view helpConnecting = " 첫 활성 신호를 보내는 중입니다.";
// The 20 seconds are plain text, not taken from a constant, so the wording has to follow when the
// interval changes.
inline constexpr std::string_view helpOffline =
    " 마지막 활성 신호가 서버에 닿지 않았습니다(로그인, 네트워크, 서버 오류). 20초마다 다시 보냅니다.";
inline constexpr std::string_view helpUnread = " 눌러서 받은 요청을 봅니다.";
inline constexpr std::string_view helpIdle = " 눌러서 활성 세션을 보고, 이름을 바꾸거나 다른 세션에 보냅니다.";

// Direct requests over the local bus
inline constexpr std::string_view directOff =
    "로컬 버스: 이 세션의 자동 처리가 꺼져 있어 직접 요청을 실행하지 않았습니다 (/workgroup start)";
inline constexpr std::string_view directPrefix = "로컬 버스: ";
// Goes between a name and a count. With directPrefix, "kim" and 2, the line begins "로컬 버스: kim의
// 요청을 실행합니다 (2번째)".
inline constexpr std::string_view directRunning = "의 요청을 실행합니다 (";
inline constexpr std::string_view directRunningEnd = "번째) \u00b7 /workgroup stop으로 끕니다";
inline constexpr std::string_view directUnsigned = "로컬 버스: 서명이 없는 요청(";
inline constexpr std::string_view directUnsignedEnd = ")은 자동으로 실행하지 않았습니다. 받은 요청에 남깁니다";
// The 10 minutes are fixed in the wording, while the number of requests is filled in before
// directLimitedEnd.
inline constexpr std::string_view directLimited = "의 요청이 10분에 ";
inline constexpr std::string_view directLimitedEnd = "번을 넘어 자동 실행을 막았습니다";
inline constexpr std::string_view directNotVerified = "로컬 버스: 요청(";
inline constexpr std::string_view directNotVerifiedEnd = ")의 서명 확인(verified)을 통과하지 못해 실행하지 않았습니다";
inline constexpr std::string_view directNotRun = "로컬 버스: 요청 ";
inline constexpr std::string_view directNotRunEnd = "을 실행하지 못했습니다";

// Workgroups
inline constexpr std::string_view workgroupUsage =
    "사용법: /workgroup (목록) \u00b7 create \u00b7 send [n] [역할|별칭] \u00b7 leave [n] \u00b7 stop \u00b7 start "
    "\u00b7 create --back <담당>=<폴더> \u2026 \u00b7 create --back --solo \u00b7 confirm \u00b7 cancel \u00b7 end "
    "\u00b7 add [n] \u2026 \u00b7 remove <별칭> \u00b7 loop [간격]";
inline constexpr std::string_view workgroupOff =
    "워크그룹: 이 세션의 자동 처리를 껐습니다 (그룹 요청은 받은 요청에 남습니다) \u00b7 /workgroup start로 다시 켭니다";
inline constexpr std::string_view workgroupOn = "워크그룹: 이 세션의 자동 처리를 켰습니다";
inline constexpr std::string_view workgroupNone = "이 세션은 워크그룹에 없습니다. 만들기에서 세션을 묶으세요";
inline constexpr std::string_view noRoleRest =
    "이 세션에는 역할이 없습니다. /persona <이름>으로 정합니다 (/persona로 목록을 봅니다). 역할이 생길 때까지 그룹 "
    "요청은 받은 요청에 남습니다";
inline constexpr std::string_view workgroupPrefix = "워크그룹: ";
inline constexpr std::string_view groupRequestArrived = "그룹 요청이 왔습니다. ";
// Ends in a dash and a blank, so an explanation has to follow it.
inline constexpr std::string_view roleNone = "없음 \u2014 ";
inline constexpr std::string_view otherTakesMiddle = " 요청은 같은 역할인 ";
// Opens a parenthesis that is closed outside these constants. The particle after it cannot be
// fixed here either, since 이 or 가 depends on the last sound of the persona's name.
inline constexpr std::string_view otherTakesAlso = " (also ";
// After ")" and the particle 이/가 that follows the persona.
inline constexpr std::string_view otherTakesEnd = " 맡습니다 \u2014 이 세션은 열지 않고 둡니다";
inline constexpr std::string_view notRunPrefix = "워크그룹: 그룹 메시지를 자동으로 실행하지 않았습니다 \u2014 ";
// Begins with the full stop that ends the reason placed after notRunPrefix, so that reason should
// not bring one of its own.
inline constexpr std::string_view notRunEnd = ". 받은 요청에 남깁니다";
inline constexpr std::string_view runningReply = "답장";
inline constexpr std::string_view runningRequest = "요청";
inline constexpr std::string_view runningOf = "의 ";
// The object particle 을 suits both runningReply and runningRequest, since both words end in a
// consonant; a new noun ending in a vowel would need 를.
inline constexpr std::string_view runningHop = "을 실행합니다 (hop ";
inline constexpr std::string_view runningEnd = "번째) \u00b7 /workgroup stop으로 끕니다";
inline constexpr std::string_view memberPrefix = "워크그룹 멤버 ";
inline constexpr std::string_view listCount = "워크그룹 ";
// With listCount, 2 and listAutoOn the heading reads "워크그룹 2개 · 자동 처리 켬".
inline constexpr std::string_view listAuto = "개 \u00b7 자동 처리 ";
inline constexpr std::string_view listAutoOn = "켬";
inline constexpr std::string_view listAutoOff = "끔 (/workgroup start)";

}  // namespace quv::dispatch_texts
