/*
 * Fills counts and ages into the Korean delivery texts. The sendLine and detail functions return
 * pieces that begin with a separator, so they are meant to follow other text on the same line,
 * while blockLine starts a line of its own.
 */
#include "engine/workgroups/sent_texts.h"

namespace quv::sent_texts {

namespace {
std::string number(std::int64_t n) { return std::to_string(n); }
}  // namespace

// The long form carries the advice to send again; detailExpired gives the same count without it.
std::string sendLineExpired(std::int64_t expired) {
  return " \u00b7 그중 전달 안 됨 " + number(expired) + "건(받는 세션이 끝나 전달되지 못함 \u2014 그 지시를 한 번 다시 보낸다)";
}

// ago is finished text, such as the results of minutes or hoursMinutes below.
std::string sendLineUnread(std::int64_t unread, std::string_view ago) {
  return " \u00b7 그중 안 읽힘 " + number(unread) + "건(가장 오래된 것 " + std::string(ago) +
         " \u2014 다시 보내지 않고 담당 상태를 보고 기다린다)";
}

std::string resentLine(std::int64_t count) {
  return "전달 안 됨이던 지시 " + number(count) +
         "건은 이번 전송이 대신한 것으로 보고 답 없는 지시에서 뺐다(이번 것에 싣지 않은 지시가 있으면 새 요청으로 한 번 "
         "따로 보낸다)";
}

std::string blockLine(std::string_view member, std::int64_t open) {
  return "- " + std::string(member) + ": 답 없는 지시 " + number(open) + "건";
}

std::string detailExpired(std::int64_t expired) { return " \u00b7 전달 안 됨 " + number(expired) + "건"; }

std::string detailUnread(std::int64_t unread, std::string_view ago) {
  return " \u00b7 안 읽힘 " + number(unread) + "건(가장 오래된 것 " + std::string(ago) + ")";
}

std::string minutes(std::int64_t m) { return number(m) + "분"; }
std::string hours(std::int64_t h) { return number(h) + "시간"; }
// Takes the parts already split: 1 and 30 stand for 90 minutes, and nothing is carried over here.
std::string hoursMinutes(std::int64_t h, std::int64_t m) { return number(h) + "시간 " + number(m) + "분"; }

std::string expiredNotice(std::string_view to) {
  return "워크그룹: " + std::string(to) + "에게 보낸 지시가 전달되지 않았습니다(받는 세션이 끝남) \u2014 다음 회차의 전달 상태에 실립니다";
}

}  // namespace quv::sent_texts
