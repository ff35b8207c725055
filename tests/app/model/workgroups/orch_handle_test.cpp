// What becomes of the orchestrator channel's messages in a registered orchestrator session, over the fake
// channel (whose reads mark messages read): skipped and told once, parked while the session cannot take
// them, dropped after a failed read until a later look, run as one prompt or queued into the running run
// with their reply hops, and kept when the run is refused until the session takes them.
#include <gtest/gtest.h>

#include "app/model/workgroups/coordination_texts.h"
#include "engine/mcp/orch_channel.h"
#include "engine/workgroups/orch_channel_messages.h"
#include "orch_rig.h"

namespace quv::test {
namespace {

using namespace std::chrono_literals;
using orch_channel::Item;

QCoro::Task<> handleOnce(app::LoopsModel* loops, std::shared_ptr<app::OrchState> state, std::vector<Item> items,
                         bool preChecked, bool* done) {
  co_await loops->orchHandle(std::move(state), std::move(items), preChecked);
  *done = true;
}

// alpha, registered in workgroup wg-1 and shown; its push stream is refused (the session is not active at
// the service), so only the loop's looks and the test's batches bring messages.
struct HandleRig : OrchRig {
  std::string id;
  HandleRig() {
    id = orchestrator("alpha", "https://git.example.test/acme/alpha.git");
    dispatch->reported[id] = "d-alpha";
    loops->orchStart(id, "wg-1", false);
    EXPECT_TRUE(passesUntil([&] { return loops->orchRegistered(id); }));
    EXPECT_TRUE(pumpUntil([&] { return calls("orch_inbox") == 1; }));
  }
  std::shared_ptr<app::OrchState> st() { return state(id); }
  // A message from beta in alpha's inbox, as the inbox lists it.
  Item message(std::int64_t hop, std::string body = "do it", bool orchestrator = true) {
    JSONObject stored{{"kind", "request"},
                      {"title", body},
                      {"body", body},
                      {"hop", static_cast<int>(hop)},
                      {"from", JSONObject{{"orchestrator", orchestrator}, {"product", "beta"}, {"workgroup_id", "wg-b"}}}};
    const std::string messageID = orch().deliver("alpha", stored);
    stored.insert_or_assign("id", messageID);
    return *orch_channel::parseItem(JSONValue(stored).jsonString());
  }
  void handle(std::vector<Item> items, bool preChecked = true) {
    bool done = false;
    handleOnce(loops, st(), std::move(items), preChecked, &done);
    ASSERT_TRUE(pumpUntil([&] { return done; }));
  }
  bool has(const app::OrchState::Ids& ids, const std::string& messageID) { return ids.contains(messageID); }
};

TEST(OrchHandle, MessagesThatMayNotRunAreReadAndToldOnceAndNeverComeBack) {
  HandleRig r;
  const Item stranger = r.message(0, "from a stranger", false);
  const Item tooFar = r.message(20);
  r.handle({stranger, tooFar});
  r.handle({stranger, tooFar});
  EXPECT_EQ(r.calls("orch_read"), 2u) << "each read once, which marks it read";
  for (const Item& item : {stranger, tooFar}) {
    EXPECT_EQ(r.shownCount(orch_channel::skipNotice(item, *orch_channel::skipWhy(item))), 1);
    EXPECT_TRUE(r.has(r.st()->seen, item.id));
    EXPECT_TRUE(r.has(r.st()->told, item.id));
  }
  // A push of a seen id, an empty id and a listed seen id produce nothing at all.
  r.loops->orchPushed(r.st(), stranger.id);
  r.handle({Item{}, tooFar});
  pumpTurns(5);
  EXPECT_EQ(r.calls("orch_read"), 2u);
  EXPECT_TRUE(r.prompts->empty());

  // A pushed message is read before it is judged.
  const Item pushed = r.message(0, "pushed", false);
  Item placeholder;
  placeholder.id = pushed.id;
  placeholder.kind = "request";
  r.handle({placeholder}, false);
  EXPECT_EQ(r.shownCount(orch_channel::skipNotice(pushed, *orch_channel::skipWhy(pushed))), 1);
  EXPECT_TRUE(r.prompts->empty());
}

TEST(OrchHandle, TwoReadyRequestsRunAsOnePromptAndRecordTheirReplyHops) {
  HandleRig r;
  const Item last = r.message(19, "the last hop");
  const Item first = r.message(0, "the first");
  r.handle({last, first});
  ASSERT_TRUE(r.sent(1));
  EXPECT_EQ(r.prompts->back(), orch_channel::prompt(last, "alpha", false) + "\n\n" + orch_channel::prompt(first, "alpha", false));
  EXPECT_EQ(r.shownCount(orch_channel::runningNotice(last, false)), 1);
  EXPECT_EQ(r.shownCount(orch_channel::runningNotice(first, false)), 1);
  const JSONValue reply = orch_channel::replies().fill(JSONObject{{"reply_to", last.id}});
  EXPECT_EQ(reply.find("hop")->asNumber() ? *reply.find("hop")->asNumber() : -1, 20);
  EXPECT_FALSE(r.has(r.st()->pending, last.id));
  EXPECT_EQ(r.calls("orch_read"), 2u);
}

TEST(OrchHandle, ARunningRunTakesTheRequestsIntoItsQueueInOrder) {
  HandleRig r;
  ASSERT_TRUE(r.model().send("work"));
  ASSERT_TRUE(r.sent(1));
  const Item one = r.message(1, "one");
  const Item two = r.message(2, "two");
  r.handle({one, two});
  const std::vector<std::string> queued{orch_channel::prompt(one, "alpha", false), orch_channel::prompt(two, "alpha", false)};
  EXPECT_EQ(*r.s().queued, queued) << "shown: the composer's queue is refreshed";
  EXPECT_EQ(r.shownCount(orch_channel::runningNotice(one, true)), 1);

  // Not shown: the run's queue grows, the composer's stays.
  const std::string other = r.session("other");
  ASSERT_TRUE(r.show(other));
  const std::vector<std::string> shownQueue = *r.s().queued;
  const Item three = r.message(1, "three");
  r.handle({three});
  EXPECT_EQ(*r.s().queued, shownQueue);
  EXPECT_EQ(r.s().runs->at(r.id)->queue->snapshot().back(), orch_channel::prompt(three, "alpha", false));
  EXPECT_EQ(r.prompts->size(), 1u);
}

TEST(OrchHandle, ASessionThatCannotTakeRequestsParksThemAndLooksEveryThirtySeconds) {
  HandleRig r;
  (void)r.loops->setWorkgroupAuto(false, r.id);
  const Item waiting = r.message(0, "later");
  const std::size_t notices = r.shownNotices().size();
  r.handle({waiting});
  EXPECT_TRUE(r.has(r.st()->pending, waiting.id));
  EXPECT_FALSE(r.has(r.st()->seen, waiting.id));
  EXPECT_EQ(r.calls("orch_read"), 0u);
  EXPECT_EQ(r.shownNotices().size(), notices) << "parked silently";

  // Parked: one look each 30 s, the message coming back each time.
  const auto nextLook = [&] {
    const std::size_t looks = r.calls("orch_inbox");
    EXPECT_TRUE(r.passesUntil([&] { return r.calls("orch_inbox") > looks; }, 20));
    return r.clock().monotonic();
  };
  const auto first = nextLook();
  const auto second = nextLook();
  EXPECT_EQ(second - first, 30s);
  EXPECT_TRUE(r.prompts->empty());

  (void)r.loops->setWorkgroupAuto(true, r.id);
  ASSERT_TRUE(r.passesUntil([&] { return !r.prompts->empty(); }, 20));
  EXPECT_NE(r.prompts->back().find("later"), std::string::npos);
  EXPECT_FALSE(r.has(r.st()->pending, waiting.id));
  EXPECT_EQ(r.calls("orch_read"), 1u);
}

TEST(OrchHandle, AFailedReadIsToldEachTimeAndLeavesTheRequestForALaterLook) {
  HandleRig r;
  const Item item = r.message(0, "again");
  r.orch().script("orch_read", {"busy", true});
  r.orch().script("orch_read", {"not json", false});
  r.handle({item});
  r.handle({item});
  EXPECT_EQ(r.shownCount(app::coordination_texts::orchReadFailed("busy")), 1);
  EXPECT_EQ(r.shownCount(app::coordination_texts::orchReadFailed("orch_read의 답을 읽지 못했습니다")), 1);
  EXPECT_FALSE(r.has(r.st()->seen, item.id));
  r.handle({item});
  ASSERT_TRUE(r.sent(1));
  EXPECT_EQ(r.calls("orch_read"), 3u);
}

TEST(OrchHandle, ARefusedRunIsKeptToldOnceAndRunsOnceTheSessionTakesIt) {
  HandleRig r;
  *r.f.setup.listsLoading = true;
  const Item item = r.message(0, "when ready");
  r.handle({item});
  for (int i = 0; i < 3; ++i) r.pass();
  EXPECT_EQ(r.shownCount(app::coordination_texts::orchNotRunNow), 1) << "once per batch, not once per pass";
  EXPECT_TRUE(r.prompts->empty());

  *r.f.setup.listsLoading = false;
  ASSERT_TRUE(r.passesUntil([&] { return !r.prompts->empty(); }));
  EXPECT_EQ(r.prompts->back(), orch_channel::prompt(item, "alpha", false));
  for (int i = 0; i < 3; ++i) r.pass();
  EXPECT_EQ(r.prompts->size(), 1u) << "one run";
  EXPECT_EQ(r.calls("orch_read"), 1u) << "one read";
}

TEST(OrchHandle, LookFailuresAreToldOnceUntilAGoodAnswer) {
  HandleRig r;
  const auto looks = [&](std::size_t count) { return r.passesUntil([&] { return r.calls("orch_inbox") >= count; }, 40); };
  r.orch().script("orch_inbox", {"down", true});
  r.orch().script("orch_inbox", {"down", true});
  ASSERT_TRUE(looks(3));
  const std::string told = app::coordination_texts::orchLookFailed("down", 30);
  EXPECT_EQ(told, "orchestrator channel: could not look for requests — down; tried again in 30 s");
  EXPECT_EQ(r.shownCount(told), 1);
  ASSERT_TRUE(looks(4));
  r.orch().script("orch_inbox", {"down", true});
  ASSERT_TRUE(looks(5));
  ASSERT_TRUE(pumpUntil([&] { return r.shownCount(told) == 2; })) << "told again after a good answer";

  // A look whose answer lists a request runs it; one that does not decode does nothing.
  r.orch().script("orch_inbox", {"[]", false});
  ASSERT_TRUE(looks(6));
  const Item item = r.message(0, "listed");
  ASSERT_TRUE(looks(7));
  ASSERT_TRUE(r.sent(1));
  EXPECT_EQ(r.prompts->back(), orch_channel::prompt(item, "alpha", false));
}

}  // namespace
}  // namespace quv::test
