// The sent-request tracker on a test clock: what a send records and adds to the tool's result, the delivery
// states that expiries, looks and answers give, the block of a round, and the plan of the next look.
#include "engine/workgroups/workgroup_sent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quv {
namespace {

using namespace std::chrono_literals;
using State = WorkgroupSent::State;

JSONObject toMember(std::string_view alias, std::optional<std::string_view> kind = std::nullopt) {
  JSONObject args{{"to", JSONObject{{"kind", "workgroup_member"}, {"workgroup_id", "g"}, {"alias", alias}}}};
  if (kind) args.emplace("kind", *kind);
  return args;
}
std::string answerWith(std::string_view id) { return R"({"id":")" + std::string(id) + R"("})"; }

struct SentRig {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  WorkgroupSent sent{clock};
  WorkgroupSent::Answer answer(State state, std::vector<std::string> ids, bool full, std::int64_t ends = 0) {
    return {state, std::move(ids), full, 200, true, ends, clock->now()};
  }
};

TEST(WorkgroupSent, ASendRecordsRequestsOnlyAndReportsTheMembersState) {
  SentRig rig;
  EXPECT_EQ(rig.sent.sent(toMember("dev", "reply"), answerWith("x")), "");
  JSONObject numericKind = toMember("dev");
  numericKind.emplace("kind", 3);  // not a string: a request
  EXPECT_EQ(rig.sent.sent(numericKind, answerWith("m0")), "");
  rig.sent.answered("m0");
  EXPECT_EQ(rig.sent.sent(toMember("dev", ""), answerWith("x")), "");  // an empty kind is no request
  EXPECT_EQ(rig.sent.count(), 0u);

  EXPECT_EQ(rig.sent.sent(toMember("dev"), answerWith("m1")), "");  // a fresh request is plain waiting
  EXPECT_EQ(rig.sent.sent(toMember("dev", "request"), answerWith("m2")), "");
  EXPECT_EQ(rig.sent.expire("m1", rig.clock->now()), "dev");
  EXPECT_EQ(rig.sent.expire("m1", rig.clock->now()), std::nullopt);  // told once
  EXPECT_EQ(rig.sent.expire("nope", rig.clock->now()), std::nullopt);
  rig.sent.apply(rig.answer(State::unread, {"m2"}, true));
  rig.clock->advance(12min);

  // A new request to dev replaces the not-delivered one and counts the unread one.
  EXPECT_EQ(rig.sent.sent(toMember("dev"), answerWith("m3")),
            "\n받는 담당 \u2014 그중 안 읽힘 1건(가장 오래된 것 12분 \u2014 다시 보내지 않고 담당 상태를 보고 기다린다)"
            "\n전달 안 됨이던 지시 1건은 이번 전송이 대신한 것으로 보고 답 없는 지시에서 뺐다(이번 것에 싣지 않은 "
            "지시가 있으면 새 요청으로 한 번 따로 보낸다)");
  EXPECT_EQ(rig.sent.count(), 2u);

  rig.sent.expire("m3", rig.clock->now());
  EXPECT_EQ(rig.sent.sendLine("dev"),
            " \u00b7 그중 전달 안 됨 1건(받는 세션이 끝나 전달되지 못함 \u2014 그 지시를 한 번 다시 보낸다) \u00b7 그중 안 "
            "읽힘 1건(가장 오래된 것 12분 \u2014 다시 보내지 않고 담당 상태를 보고 기다린다)");

  // An unreadable answer records nothing but still drops the member's not-delivered requests.
  EXPECT_EQ(rig.sent.sent(toMember("dev"), "not json"),
            "\n받는 담당 \u2014 그중 안 읽힘 1건(가장 오래된 것 12분 \u2014 다시 보내지 않고 담당 상태를 보고 기다린다)"
            "\n전달 안 됨이던 지시 1건은 이번 전송이 대신한 것으로 보고 답 없는 지시에서 뺐다(이번 것에 싣지 않은 "
            "지시가 있으면 새 요청으로 한 번 따로 보낸다)");
  EXPECT_EQ(rig.sent.count(), 1u);

  // A send to the whole group is tracked under the empty alias.
  rig.sent.sent(JSONObject{{"to", JSONObject{{"kind", "workgroup"}, {"workgroup_id", "g"}}}}, answerWith("w1"));
  EXPECT_EQ(rig.sent.expire("w1", rig.clock->now()), "");
  EXPECT_EQ(WorkgroupSent::expiredNotice(""),
            "워크그룹: 그룹 전체에게 보낸 지시가 전달되지 않았습니다(받는 세션이 끝남) \u2014 다음 회차의 전달 상태에 실립니다");
  EXPECT_EQ(WorkgroupSent::expiredNotice("dev"),
            "워크그룹: dev에게 보낸 지시가 전달되지 않았습니다(받는 세션이 끝남) \u2014 다음 회차의 전달 상태에 실립니다");
}

TEST(WorkgroupSent, KeepsTheNewest200) {
  SentRig rig;
  for (int i = 0; i < 201; ++i) rig.sent.add("id" + std::to_string(i), "dev", rig.clock->now());
  EXPECT_EQ(rig.sent.count(), 200u);
  rig.sent.answered("id0");  // already pushed out
  EXPECT_EQ(rig.sent.count(), 200u);
  rig.sent.add("id5", "qa", rig.clock->now());  // again: replaces, keeps its place
  rig.sent.add("", "qa", rig.clock->now());
  EXPECT_EQ(rig.sent.count(), 200u);
  EXPECT_EQ(rig.sent.by().at("qa").n, 1);
  rig.sent.answered("id5");
  EXPECT_FALSE(rig.sent.by().contains("qa"));
  rig.sent.add("idX", "dev", rig.clock->now());
  rig.sent.add("idY", "dev", rig.clock->now());
  EXPECT_EQ(rig.sent.count(), 200u);
  EXPECT_EQ(rig.sent.expire("id1", rig.clock->now()), std::nullopt);  // the oldest left
  EXPECT_EQ(rig.sent.expire("id2", rig.clock->now()), "dev");
}

TEST(WorkgroupSent, TheBlockShowsMembersWithNotDeliveredOrUnreadRequests) {
  SentRig rig;
  EXPECT_EQ(rig.sent.block(), "");
  const WallTime start = rig.clock->now();
  rig.sent.add("d1", "dev", start);
  rig.sent.add("d2", "dev", start);
  rig.sent.add("d3", "dev", start);
  rig.sent.add("q1", "qa", start);  // only waiting: not shown
  rig.sent.add("w1", "", start);
  rig.sent.expire("d1", start);
  rig.sent.expire("w1", start);
  rig.sent.apply(rig.answer(State::unread, {"d2", "d1"}, true));
  rig.clock->advance(12min + 30s);
  EXPECT_EQ(rig.sent.expiredNew(), 2);
  const std::string legend(WorkgroupSent::legend());
  EXPECT_EQ(rig.sent.block(), "**전달 상태** (quv가 붙임)\n"
                              "- 전체: 답 없는 지시 1건 \u00b7 전달 안 됨 1건\n"
                              "- dev: 답 없는 지시 3건 \u00b7 전달 안 됨 1건 \u00b7 안 읽힘 1건(가장 오래된 것 12분)\n" +
                                  legend);
  EXPECT_EQ(rig.sent.expiredNew(), 0);
  EXPECT_EQ(legend,
            "전달 안 됨 = 받는 세션이 끝나 전달되지 못한 지시: 그 지시를 한 번 다시 보낸다(꺼진 담당은 quv가 띄운 뒤 전달) "
            "\u00b7 안 읽힘 = 받는 세션은 켜져 있으나 아직 읽지 않은 지시: 다시 보내지 않고 담당 상태를 보고 기다린다");
}

TEST(WorkgroupSent, AgeTexts) {
  struct Case {
    double seconds;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{-5, "1분 미만"},
                                         {59, "1분 미만"},
                                         {60, "1분"},
                                         {3599, "59분"},
                                         {3600, "1시간"},
                                         {3660, "1시간 1분"},
                                         {35999, "9시간 59분"},
                                         {36060, "10시간"}}) {
    EXPECT_EQ(WorkgroupSent::ago(c.seconds), c.text) << c.seconds;
  }
}

TEST(WorkgroupSent, LooksMarkAndClearDeliveryStates) {
  SentRig rig;
  const WallTime start = rig.clock->now();
  rig.sent.add("a", "dev", start);
  rig.sent.add("b", "dev", start);
  rig.sent.add("c", "dev", start);

  // A look for unread that lists 50 ids is not complete: the others keep their mark.
  rig.sent.apply(rig.answer(State::unread, {"a", "b"}, true));
  std::vector<std::string> fifty{"a"};
  for (int i = 0; i < 49; ++i) fifty.push_back("other" + std::to_string(i));
  rig.sent.apply(rig.answer(State::unread, fifty, false));
  EXPECT_EQ(rig.sent.by().at("dev").unread, 2);
  rig.sent.apply(rig.answer(State::unread, {"a"}, true));
  EXPECT_EQ(rig.sent.by().at("dev").unread, 1);

  // A complete look for expired clears an expiry learnt before it began, not one learnt while it ran.
  rig.sent.expire("b", rig.clock->now());
  rig.clock->advance(1s);
  auto look = rig.answer(State::expired, {}, true);
  rig.clock->advance(1s);
  rig.sent.expire("c", rig.clock->now());
  rig.sent.apply(look);
  EXPECT_EQ(rig.sent.by().at("dev").expired, 1);
  EXPECT_EQ(rig.sent.expire("b", rig.clock->now()), "dev");  // waiting again, so it can be told again
  EXPECT_EQ(rig.sent.expire("c", rig.clock->now()), std::nullopt);

  // A listed expiry ends the unread mark; 404, 405 and 501 stop looking for good.
  rig.sent.apply(rig.answer(State::expired, {"a"}, true));
  EXPECT_EQ(rig.sent.by().at("dev").unread, 0);
  for (int status : {404, 405, 501}) {
    SentRig off;
    off.sent.add("x", "dev", off.clock->now());
    off.sent.apply({State::expired, {}, false, status, false, 0, off.clock->now()});
    EXPECT_TRUE(off.sent.isOff()) << status;
    EXPECT_FALSE(off.sent.plan(600, 0)) << status;
  }
}

TEST(WorkgroupSent, PlansLooksAfterEachLostPushConnection) {
  SentRig rig;
  EXPECT_FALSE(rig.sent.plan(600, 0));  // nothing open
  rig.sent.add("a", "dev", rig.clock->now());
  EXPECT_EQ(rig.sent.plan(60, 0), (WorkgroupSent::Look{State::expired, 300}));
  EXPECT_EQ(rig.sent.plan(7200, 0), (WorkgroupSent::Look{State::expired, 1800}));

  rig.sent.apply(rig.answer(State::expired, {}, true, 2));
  EXPECT_FALSE(rig.sent.plan(600, 2));  // the push stream reported every expiry since, nothing is old
  rig.clock->advance(601s);
  EXPECT_EQ(rig.sent.plan(600, 2), (WorkgroupSent::Look{State::unread, 600}));
  // A connection ended: expired once more, then unread while something is old.
  EXPECT_EQ(rig.sent.plan(600, 3), (WorkgroupSent::Look{State::unread, 600}));
  rig.sent.add("b", "dev", rig.clock->now());
  SentRig fresh;
  fresh.sent.add("a", "dev", fresh.clock->now());
  fresh.sent.apply(fresh.answer(State::expired, {}, true, 0));
  EXPECT_EQ(fresh.sent.plan(600, 1), (WorkgroupSent::Look{State::expired, 600}));  // not old: expired again
  fresh.clock->advance(601s);
  EXPECT_EQ(fresh.sent.plan(600, 1), (WorkgroupSent::Look{State::unread, 600}));
  fresh.sent.apply(fresh.answer(State::unread, {}, true, 1));
  EXPECT_EQ(fresh.sent.plan(600, 1), (WorkgroupSent::Look{State::expired, 600}));
  // Only not-delivered requests open: no look.
  fresh.sent.expire("a", fresh.clock->now());
  EXPECT_FALSE(fresh.sent.plan(600, 5));
}

TEST(WorkgroupSent, SentMessagesAddress) {
  EXPECT_EQ(WorkgroupSent::url("https://d.example/v1/presence?x=1#f"), "https://d.example/v1/messages/sent");
  EXPECT_EQ(WorkgroupSent::url("http://127.0.0.1:8080/api/v1/presence"), "http://127.0.0.1:8080/api/v1/messages/sent");
  EXPECT_EQ(WorkgroupSent::url("https://d.example/other"), "https://d.example/other/messages/sent");
  EXPECT_FALSE(WorkgroupSent::url("not a url"));
  EXPECT_EQ(WorkgroupSent::older(10), 300);
  EXPECT_EQ(WorkgroupSent::older(900), 900);
}

// The clock is never asked under the lock: a clock that calls back into the tracker would deadlock otherwise.
class ReenteringClock final : public Clock {
 public:
  WallTime now() const override {
    if (sent) (void)sent->count();
    return WallTime{std::chrono::seconds{1'800'000'000}};
  }
  MonoTime monotonic() const override { return {}; }
  bool sleepFor(Duration, std::stop_token) override { return true; }
  WorkgroupSent* sent = nullptr;
};

TEST(WorkgroupSent, NeverAsksTheClockUnderItsLock) {
  auto clock = std::make_shared<ReenteringClock>();
  WorkgroupSent sent(clock);
  clock->sent = &sent;
  sent.sent(toMember("dev"), answerWith("a"));
  sent.expire("a", sent.now());
  sent.sent(toMember("dev"), answerWith("b"));
  sent.apply({State::unread, {"b"}, true, 200, true, 0, sent.now()});
  EXPECT_FALSE(sent.sendLine("dev").empty());
  EXPECT_TRUE(sent.plan(600, 0));
  sent.expire("b", sent.now());
  EXPECT_FALSE(sent.block().empty());
}

}  // namespace
}  // namespace quv
