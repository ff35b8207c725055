// The Korean texts of the delivery state of sent workgroup requests: the lines the WorkgroupSend tool adds to
// its result, the block of an orchestrator round and the notice of a request that was not delivered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quv::sent_texts {

inline constexpr std::string_view toMember = "받는 담당 \u2014";
inline constexpr std::string_view blockHead = "**전달 상태** (quv가 붙임)";
inline constexpr std::string_view wholeGroup = "전체";
inline constexpr std::string_view wholeGroupNotice = "그룹 전체";
inline constexpr std::string_view legend =
    "전달 안 됨 = 받는 세션이 끝나 전달되지 못한 지시: 그 지시를 한 번 다시 보낸다(꺼진 담당은 quv가 띄운 뒤 전달) "
    "\u00b7 안 읽힘 = 받는 세션은 켜져 있으나 아직 읽지 않은 지시: 다시 보내지 않고 담당 상태를 보고 기다린다";

// " · 그중 전달 안 됨 <n>건(받는 세션이 끝나 전달되지 못함 — 그 지시를 한 번 다시 보낸다)"
std::string sendLineExpired(std::int64_t expired);
// " · 그중 안 읽힘 <n>건(가장 오래된 것 <ago> — 다시 보내지 않고 담당 상태를 보고 기다린다)"
std::string sendLineUnread(std::int64_t unread, std::string_view ago);
// "전달 안 됨이던 지시 <n>건은 이번 전송이 대신한 것으로 …"
std::string resentLine(std::int64_t count);
// "- <member>: 답 없는 지시 <n>건"
std::string blockLine(std::string_view member, std::int64_t open);
std::string detailExpired(std::int64_t expired);                      // " · 전달 안 됨 <n>건"
std::string detailUnread(std::int64_t unread, std::string_view ago);  // " · 안 읽힘 <n>건(가장 오래된 것 <ago>)"
// "1분 미만", "<m>분", "<h>시간", "<h>시간 <m>분"
inline constexpr std::string_view underAMinute = "1분 미만";
std::string minutes(std::int64_t m);
std::string hours(std::int64_t h);
std::string hoursMinutes(std::int64_t h, std::int64_t m);
// "워크그룹: <to>에게 보낸 지시가 전달되지 않았습니다(받는 세션이 끝남) — 다음 회차의 전달 상태에 실립니다"
std::string expiredNotice(std::string_view to);

}  // namespace quv::sent_texts
