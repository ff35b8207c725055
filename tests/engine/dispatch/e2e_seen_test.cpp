/*
 * Checks the replay record kept by DispatchE2ESeen, whose check() accepts a message, accepts it
 * with a warning, or refuses it with an error. The tests use a fake secret store and a manual
 * clock, so the JSON saved under "dispatch-e2e-seen" can be planted or read back, and age limits
 * are reached by moving the clock. An entry's key is the sender, a NUL and the digest; its value
 * holds the id that first brought the envelope and its send time. Entries build up within a test,
 * so the order of its checks matters.
 */
#include "engine/dispatch/e2e_seen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "e2e_fixture.h"
#include "engine/account/fake_secret_store.h"
#include "engine/base/isotime.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using Store = test::FakeSecretStore;

// GoogleTest builds a new fixture for each test, so no entry or clock move carries over. The cache
// shares the store and clock pointers with the test, which is how planted records, failures and
// time changes reach it.
class SeenTest : public ::testing::Test {
 protected:
  std::shared_ptr<Store> store = std::make_shared<Store>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  // Declared after store and clock because members are initialized in declaration order and this
  // one is built from both.
  DispatchE2ESeen seen{store, clock};

  // A negative duration gives a time ahead of the clock, as ago(-20min) does.
  std::string ago(Duration d) const { return isotime::formatSeconds(clock->now() - d); }
  // Folds the outcomes into one text: a refusal gives its description, an acceptance its warning,
  // or "(accepted)" when there is none.
  std::string result(std::string_view sender, std::string_view digest, std::string_view id, std::string_view sentAt,
                     std::string_view createdAt = "") {
    const auto r = seen.check(sender, digest, id, sentAt, createdAt);
    return r ? r->value_or("(accepted)") : r.error().description;
  }
};

TEST_F(SeenTest, SendTimes) {
  // The age limit is inclusive: 2'592'000 seconds are exactly 30 days and pass, one second more
  // does not. A time needs a zone, but not UTC: 16:57+09:00 is 07:57Z.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2027-01-15T07:59:00.250Z", "(accepted)"},
      {"2027-01-15T07:58:00Z", "(accepted)"},
      {"2027-01-15T16:57:00+09:00", "(accepted)"},
      {"2027-01-15T07:56:00", "e2e: sent_at does not read"},
      {"2027-01-15", "e2e: sent_at does not read"},
      {"", "e2e: sent_at does not read"},
      {ago(std::chrono::seconds(2'592'000)), "(accepted)"},
      {ago(std::chrono::seconds(2'592'001)), "e2e: sent_at is older than 30 days, so a replay cannot be told"},
      {ago(-20min), "(accepted)"},
  };
  int n = 0;
  for (const auto& [sentAt, expected] : cases) {
    // A fresh id and digest per row keep it from being refused as a replay of an earlier row.
    const std::string id = "m" + std::to_string(++n);
    EXPECT_EQ(result("s", id, id, sentAt, sentAt), expected) << sentAt;
  }
  const auto record = JSONValue::parse(*store->peek("dispatch-e2e-seen")).value();
  // Rows m1, m2, m3, m7 and m9 were accepted; refused rows leave no entry.
  EXPECT_EQ(record.asObject()->size(), 5u);
  // The length is spelled out because the key holds a NUL, at which the plain literal would be cut
  // to "s".
  EXPECT_NE(record.find(std::string("s\0m1", 4)), nullptr);
  // The send time is kept in Unix seconds with its fraction: 07:59:00.250Z ends in 940.25.
  EXPECT_EQ(*record.find(std::string("s\0m1", 4))->find("sent")->asNumber(), 1'799'999'940.25);
  EXPECT_NE(store->peek("dispatch-e2e-seen")->find("\"s\\u0000m9\""), std::string::npos);
}

TEST_F(SeenTest, Replays) {
  const std::string sent = ago(1min);
  EXPECT_EQ(result("s", "D", "first-message-id-0123456789-abcdefghijkl", sent), "(accepted)");
  EXPECT_EQ(result("s", "D", "first-message-id-0123456789-abcdefghijkl", sent), "(accepted)");
  // The same id again is a redelivery, not a replay, and since it changes nothing the record is
  // not written a second time.
  EXPECT_EQ(store->calls(Store::writeOp, "dispatch-e2e-seen"), 1);
  // The earlier id is cut to 36 characters here; the one sent had 40.
  EXPECT_EQ(result("s", "D", "m2", sent),
            "e2e: replay \xE2\x80\x94 this envelope came before as message "
            "first-message-id-0123456789-abcdefgh");
  // The sender is part of the key, so an equal digest from another device is a new envelope.
  EXPECT_EQ(result("other", "D", "m3", sent), "(accepted)");
  EXPECT_EQ(store->calls(Store::writeOp, "dispatch-e2e-seen"), 2);
  // The refused m2 did not take over the entry, which still names the first id.
  EXPECT_EQ(result("s", "D", "m4", sent),
            "e2e: replay \xE2\x80\x94 this envelope came before as message "
            "first-message-id-0123456789-abcdefgh");
  // A short id is named whole.
  result("s", "E", "short", sent);
  EXPECT_EQ(result("s", "E", "m5", sent), "e2e: replay \xE2\x80\x94 this envelope came before as message short");
}

TEST_F(SeenTest, ServiceTimeWarnings) {
  const WallTime sent = clock->now() - 1h;
  const auto at = [&](Duration d) { return isotime::formatSeconds(sent + d); };
  // Exactly ten minutes passes in either direction. The minutes named are rounded down: 601 s
  // gives 10 and 3599 s gives 59.
  const std::vector<std::pair<Duration, std::string>> cases = {
      {0s, "(accepted)"},
      {600s, "(accepted)"},
      {-600s, "(accepted)"},
      {601s,
       "the message time differs from its sent_at by more than 10 "
       "minutes (10 min)"},
      {-3599s,
       "the message time differs from its sent_at by more than 10 "
       "minutes (59 min)"},
  };
  int n = 0;
  for (const auto& [offset, expected] : cases) {
    const std::string id = "m" + std::to_string(++n);
    EXPECT_EQ(result("s", id, id, at(0s), at(offset)), expected) << offset.count();
  }
  // A message time that cannot be read gives no warning and no refusal.
  EXPECT_EQ(result("s", "x", "x", at(0s), "yesterday"), "(accepted)");
  // A warned message is still recorded.
  EXPECT_EQ(result("s", "m4", "other", at(0s)).substr(0, 12), "e2e: replay ");
}

TEST_F(SeenTest, OldEntriesAreDroppedAndTheRecordReadLeniently) {
  // Of the planted entries just "keep" is usable: "old" was sent one second after the epoch, "txt"
  // has its time as text, and "noid" names no message.
  store->put("dispatch-e2e-seen",
             JSONValue(JSONObject{
                           {std::string("s\0old", 5), JSONObject{{"id", "m-old"}, {"sent", 1.0}}},
                           {std::string("s\0txt", 5), JSONObject{{"id", "m-txt"}, {"sent", "1"}}},
                           {std::string("s\0noid", 6), JSONObject{{"sent", 1.8e9}}},
                           {std::string("s\0keep", 6), JSONObject{{"id", "m-keep"}, {"sent", 1.8e9}}},
                       })
                 .jsonString());
  EXPECT_EQ(result("s", "keep", "m-other", ago(1min)),
            "e2e: replay \xE2\x80\x94 this envelope came before as message m-keep");
  // The refused check still wrote the record without the entry past 30 days (and the unreadable ones).
  const auto pruned = JSONValue::parse(*store->peek("dispatch-e2e-seen")).value();
  EXPECT_EQ(pruned.asObject()->size(), 1u);
  // With their entries dropped, these digests count as never seen.
  EXPECT_EQ(result("s", "txt", "m-new", ago(1min)), "(accepted)");
  EXPECT_EQ(result("s", "noid", "m-new2", ago(1min)), "(accepted)");
  // 31 days on, the entry of a check today is gone; its envelope could only come back too old to tell.
  const std::string sentToday = ago(0s);
  EXPECT_EQ(result("s", "fresh", "m-fresh", sentToday), "(accepted)");
  clock->advance(24h * 31);
  // Pruning happens inside a check, so another message has to arrive before the expired entry
  // leaves the store.
  EXPECT_EQ(result("s", "later", "m-later", ago(0s)), "(accepted)");
  EXPECT_EQ(JSONValue::parse(*store->peek("dispatch-e2e-seen"))->find(std::string("s\0fresh", 7)), nullptr);
  EXPECT_EQ(result("s", "fresh", "m-again", sentToday),
            "e2e: sent_at is older than 30 days, so a replay cannot be told");
  // What stayed then goes in its turn: 31 days on again, the later entry is gone and the newest kept.
  clock->advance(24h * 31);
  EXPECT_EQ(result("s", "last", "m-last", ago(0s)), "(accepted)");
  const auto last = JSONValue::parse(*store->peek("dispatch-e2e-seen")).value();
  EXPECT_EQ(last.find(std::string("s\0later", 7)), nullptr);
  EXPECT_NE(last.find(std::string("s\0last", 6)), nullptr);
  EXPECT_EQ(last.asObject()->size(), 1u);
}

TEST_F(SeenTest, StoreErrorsAreDropped) {
  store->fail(Store::readOp, "dispatch-e2e-seen");
  store->fail(Store::writeOp, "dispatch-e2e-seen");
  EXPECT_EQ(result("s", "D", "m1", ago(1min)), "(accepted)");
  // Nothing reached the store, so this refusal comes from what the cache holds in memory.
  EXPECT_EQ(result("s", "D", "m2", ago(1min)).substr(0, 12), "e2e: replay ");
  EXPECT_FALSE(store->peek("dispatch-e2e-seen"));
}

TEST_F(SeenTest, OneEnvelopeUnderSixteenIdsIsAcceptedOnce) {
  const std::string sent = ago(1min);
  std::atomic<int> accepted = 0, replays = 0;
  std::atomic<bool> go = false;
  std::vector<std::jthread> threads;
  for (int i = 0; i < 16; ++i) {
    // The index is captured by value, since the loop goes on changing it while the threads run;
    // the flag holds them back so that their checks overlap.
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      const auto r = seen.check("s", "D", "m" + std::to_string(i), sent, sent);
      (r ? accepted : replays) += 1;
    });
  }
  go = true;
  // Destroying a jthread joins it, so both counters are final before they are read.
  threads.clear();
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(replays, 15);
  EXPECT_EQ(JSONValue::parse(*store->peek("dispatch-e2e-seen"))->asObject()->size(), 1u);
}

// The replay key is the digest text as carried. A redelivered envelope with its digest spelled another way would be a
// new key to the cache, so opening refuses every spelling but the canonical one.
TEST_F(SeenTest, ARespelledDigestCannotDodgeTheCache) {
  const DispatchE2EKeys sender = test::fixedKeys("dev-sender-0001", 1);
  const DispatchE2EKeys receiver = test::fixedKeys("dev-receiver-02", 3);
  DispatchE2EMeta meta = test::fixedMeta();
  // The fixed meta's send time is replaced so that it lies within 30 days of this test's clock.
  meta.sentAt = ago(1min);
  DispatchE2EEnvelope env = sender.seal(meta, "t", "b", {test::deviceOf(receiver)}).value();
  ASSERT_TRUE(receiver.open(env, meta, sender.publicKeys()));
  EXPECT_EQ(result(env.senderDevice, env.ctSHA256, "m1", env.sentAt), "(accepted)");
  // Changed only after sealing and a successful open, so the spelling is the one difference
  // between the two attempts.
  env.ctSHA256 = test::respelled(env.ctSHA256);
  EXPECT_EQ(receiver.open(env, meta, sender.publicKeys()).error().description, "e2e: bad ct_sha256");
}

}  // namespace
}  // namespace quv
