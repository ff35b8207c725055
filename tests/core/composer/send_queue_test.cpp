/*
 * Covers the queue that holds messages while they cannot be sent, the rules that sort a failed
 * send, and the log lines about both holding and expiry. An entry goes in through enqueue and
 * leaves through takeNext, takeExpired or clear; restore brings back one that takeNext handed out.
 * The queue remembers request ids beyond the entry itself, so the order of these calls decides
 * whether an id is accepted again. Time is passed in by the caller, which lets the tests step to
 * an exact age without waiting.
 */
#include "core/composer/send_queue.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "engine/base/ids.h"
#include "support/recording_log.h"

namespace quv {
namespace {

using std::chrono::seconds;
using std::chrono::milliseconds;

// The common start for the ages below: an entry made at t0 and asked about at t0 + seconds(601) is
// 601 seconds old, whatever the real clock says.
const WallTime t0 = ManualClock::defaultStart;

// The text is derived from the id, so two calls with the same arguments give equal entries. The
// tests rely on this to compare a whole entry that comes back, not just its id.
PendingSend held(std::string id, WallTime at = t0, std::string session = "s1") {
  return {std::move(id), std::move(session), "text of " + id, at};
}

std::vector<std::string> ids(const std::vector<PendingSend>& sends) {
  std::vector<std::string> out;
  for (const PendingSend& s : sends) out.push_back(s.requestId);
  return out;
}

const auto always = [](const PendingSend&) { return true; };

TEST(SendQueue, CapacityIsAtLeastOne) {
  // A capacity below one is raised to one, so 0 and -5 behave like 1: the first entry gets in and
  // the second finds the queue full.
  for (std::int64_t capacity : {0, -5, 1}) {
    SendQueue queue(capacity, SendQueue::maxAge);
    EXPECT_EQ(queue.capacity(), 1);
    EXPECT_EQ(queue.enqueue(held("A")), SendQueueAdd::queued);
    EXPECT_EQ(queue.enqueue(held("B")), SendQueueAdd::full);
  }
  EXPECT_EQ(SendQueue::maxCount, 10);
  EXPECT_EQ(SendQueue::maxAge, 600.0);
}

// An id stays known after its entry has left by takeNext or takeExpired, which keeps the same
// request from being queued a second time. Only clear makes the queue forget it.
TEST(SendQueue, DuplicatesAreKnownWhileQueuedHandedOutOrExpired) {
  SendQueue queue(2, 600);
  EXPECT_EQ(queue.enqueue(held("A")), SendQueueAdd::queued);
  EXPECT_EQ(queue.enqueue(held("A")), SendQueueAdd::duplicate);
  EXPECT_EQ(queue.count(), 1u);
  EXPECT_EQ(queue.enqueue(held("B", t0, "s2")), SendQueueAdd::queued);
  EXPECT_EQ(queue.enqueue(held("C")), SendQueueAdd::full);
  // The duplicate check has to come before the capacity check; in the other order a caller would
  // be told that the queue is full about a message it already holds.
  EXPECT_EQ(queue.enqueue(held("B")), SendQueueAdd::duplicate);  // a duplicate also when full
  EXPECT_EQ(queue.count("s1"), 1u);
  EXPECT_EQ(queue.count("S1"), 0u);

  ASSERT_EQ(queue.takeNext(t0, always), held("A"));
  EXPECT_EQ(queue.takeExpired(t0 + seconds(601)), (std::vector<PendingSend>{held("B", t0, "s2")}));
  EXPECT_TRUE(queue.isEmpty());
  EXPECT_EQ(queue.enqueue(held("A")), SendQueueAdd::duplicate);  // handed out
  EXPECT_EQ(queue.enqueue(held("B")), SendQueueAdd::duplicate);  // expired
  // The result counts the entries still waiting, here none, yet the call matters: it drops the
  // remembered ids, and the two enqueue calls after it succeed with the ids refused just above.
  EXPECT_EQ(queue.clear(), 0u);
  EXPECT_EQ(queue.enqueue(held("A")), SendQueueAdd::queued);
  EXPECT_EQ(queue.enqueue(held("B")), SendQueueAdd::queued);
  EXPECT_EQ(queue.clear(), 2u);
  EXPECT_TRUE(queue.isEmpty());
}

TEST(SendQueue, AnEntryExactlyALifetimeOldHasNotExpired) {
  SendQueue queue(10, 600);
  queue.enqueue(held("A"));
  queue.enqueue(held("B", t0 + seconds(1)));
  EXPECT_TRUE(queue.takeExpired(t0 + seconds(600)).empty());
  EXPECT_EQ(queue.count(), 2u);
  SendQueue copy = queue;
  EXPECT_EQ(copy.takeNext(t0 + seconds(600), always), held("A"));
  EXPECT_EQ(queue.count(), 2u);  // copies are independent

  // One millisecond past the limit A is 600.001 seconds old and goes, while B, made a second
  // later, is 599.001 seconds old and stays.
  EXPECT_EQ(ids(queue.takeExpired(t0 + seconds(600) + milliseconds(1))), (std::vector<std::string>{"A"}));
  EXPECT_EQ(ids(queue.items()), (std::vector<std::string>{"B"}));
}

TEST(SendQueue, TakeNextSkipsRefusedAndExpiredEntries) {
  SendQueue queue(10, 600);
  queue.enqueue(held("A", t0, "busy"));
  queue.enqueue(held("B", t0, "idle"));
  queue.enqueue(held("C", t0, "idle"));
  std::vector<std::string> asked;
  const auto idleOnly = [&](const PendingSend& s) {
    asked.push_back(s.requestId);
    return s.sessionID == "idle";
  };
  EXPECT_EQ(queue.takeNext(t0, idleOnly), held("B", t0, "idle"));
  // C is idle too but was not asked about: the search goes from the front and stops at the first
  // entry the predicate accepts. The refused A keeps its place.
  EXPECT_EQ(asked, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ids(queue.items()), (std::vector<std::string>{"A", "C"}));

  SendQueue lone(10, 600);
  lone.enqueue(held("X"));
  asked.clear();
  // At 601 seconds X is too old to hand out, but takeNext leaves it in the queue. It comes out
  // through takeExpired, so the caller still gets to see what was not sent.
  EXPECT_EQ(lone.takeNext(t0 + seconds(601), idleOnly), std::nullopt);
  EXPECT_TRUE(asked.empty());  // an expired entry is not offered
  EXPECT_EQ(ids(lone.takeExpired(t0 + seconds(601))), (std::vector<std::string>{"X"}));
}

TEST(SendQueue, RestorePutsAHandedOutEntryFirstOnce) {
  SendQueue queue(2, 600);
  queue.enqueue(held("A"));
  queue.enqueue(held("B"));
  const PendingSend a = *queue.takeNext(t0, always);
  queue.enqueue(held("C"));
  // C took the place that A left, so the queue is full again with two entries. Putting A back
  // makes three, because a message already accepted must not be lost to the limit; new ones are
  // refused meanwhile.
  queue.restore(a);
  EXPECT_EQ(ids(queue.items()), (std::vector<std::string>{"A", "B", "C"}));  // beyond the capacity
  EXPECT_EQ(queue.enqueue(held("D")), SendQueueAdd::full);
  // A is waiting again and no longer counts as handed out, so a second restore changes nothing.
  // Without that rule the message could be sent twice.
  queue.restore(a);
  EXPECT_EQ(queue.count(), 3u);
  queue.restore(held("Z"));  // never handed out
  EXPECT_EQ(queue.count(), 3u);
  EXPECT_EQ(queue.takeNext(t0, always), a);  // and it can be handed out again
}

TEST(SendQueue, NextExpiryFollowsTheOldestEntry) {
  SendQueue queue(10, 600);
  EXPECT_EQ(queue.nextExpiry(t0), std::nullopt);
  const WallTime now = t0 + seconds(1000);
  queue.enqueue(held("newer", now - seconds(100)));
  queue.enqueue(held("older", now - seconds(400)));  // not at the front
  // The result is the seconds left for the oldest entry, wherever it stands: 600 - 400 = 200, not
  // the 500 left for the one at the front. At 500 seconds later it is 300 overdue, and the result
  // stops at 0 instead of going negative.
  EXPECT_EQ(queue.nextExpiry(now), 200.0);
  EXPECT_EQ(queue.nextExpiry(now + seconds(500)), 0.0);
}

// The kind is compared exactly, so "Connection" is not "connection". A kind alone never yields
// notReached here, since it does not tell whether the request left.
TEST(SendClassifier, ByErrorKind) {
  using send_classifier::classify;
  EXPECT_EQ(classify(std::optional<std::string_view>("connection")), SendFailureClass::uncertain);
  EXPECT_EQ(classify(std::optional<std::string_view>("timeout")), SendFailureClass::uncertain);
  EXPECT_EQ(classify(std::optional<std::string_view>("Connection")), SendFailureClass::other);
  EXPECT_EQ(classify(std::optional<std::string_view>("auth")), SendFailureClass::other);
  EXPECT_EQ(classify(std::optional<std::string_view>()), SendFailureClass::other);
}

TEST(SendClassifier, ByURLLoadingCode) {
  using send_classifier::classify;
  using F = SendFailureClass;
  // The three results stand for the first attempt with no bytes sent, the first with bytes sent,
  // and a later attempt with none. notReached needs both a first attempt and no bytes; otherwise
  // an earlier or partial send may have arrived, and the same code turns uncertain.
  struct Case {
    std::optional<int> code;
    F firstNoBytes, firstWithBytes, laterNoBytes;
  };
  for (const Case& c : std::vector<Case>{
           {-1003, F::notReached, F::uncertain, F::uncertain},
           {-1004, F::notReached, F::uncertain, F::uncertain},
           {-1006, F::notReached, F::uncertain, F::uncertain},
           {-1009, F::notReached, F::uncertain, F::uncertain},
           {-1001, F::uncertain, F::uncertain, F::uncertain},
           {-1005, F::uncertain, F::uncertain, F::uncertain},
           {-1, F::other, F::other, F::other},
           {-999, F::other, F::other, F::other},
           {-1200, F::other, F::other, F::other},
           {std::nullopt, F::other, F::other, F::other},
       }) {
    EXPECT_EQ(classify(c.code, true, false), c.firstNoBytes) << c.code.value_or(0);
    EXPECT_EQ(classify(c.code, true, true), c.firstWithBytes) << c.code.value_or(0);
    EXPECT_EQ(classify(c.code, false, false), c.laterNoBytes) << c.code.value_or(0);
  }
}

TEST(SendClassifier, ByLibcurlFailure) {
  using send_classifier::classify;
  using F = SendFailureClass;
  using K = TransportFailure::Kind;
  struct Case {
    K kind;
    int code;
    int osErrno;
    F firstNoBytes, firstWithBytes;
  };
  // The kind counts as well as the code: CURLE_COULDNT_CONNECT is notReached as a connection
  // failure but other when canceled. TLS failures stay other even though they too come with the
  // connection kind.
  for (const Case& c : std::vector<Case>{
           {K::connection, CURLE_COULDNT_RESOLVE_HOST, 0, F::notReached, F::uncertain},
           {K::connection, CURLE_COULDNT_RESOLVE_PROXY, 0, F::notReached, F::uncertain},
           {K::connection, CURLE_COULDNT_CONNECT, ECONNREFUSED, F::notReached, F::uncertain},
           {K::connection, CURLE_COULDNT_CONNECT, ENETUNREACH, F::notReached, F::uncertain},
           {K::timeout, CURLE_OPERATION_TIMEDOUT, 0, F::uncertain, F::uncertain},
           {K::connection, CURLE_SEND_ERROR, 0, F::uncertain, F::uncertain},
           {K::connection, CURLE_RECV_ERROR, 0, F::uncertain, F::uncertain},
           {K::connection, CURLE_GOT_NOTHING, 0, F::uncertain, F::uncertain},
           {K::connection, CURLE_PARTIAL_FILE, 0, F::uncertain, F::uncertain},
           {K::connection, CURLE_SSL_CONNECT_ERROR, 0, F::other, F::other},
           {K::connection, CURLE_PEER_FAILED_VERIFICATION, 0, F::other, F::other},
           {K::other, CURLE_WEIRD_SERVER_REPLY, 0, F::other, F::other},
           {K::other, CURLE_OK, 0, F::other, F::other},
           {K::canceled, CURLE_COULDNT_CONNECT, 0, F::other, F::other},  // our own abort
       }) {
    const TransportFailure failure{c.kind, c.code, "", c.osErrno};
    EXPECT_EQ(classify(failure, true, false), c.firstNoBytes) << c.code;
    EXPECT_EQ(classify(failure, true, true), c.firstWithBytes) << c.code;
  }
}

TEST(SendClassifier, MayHoldOnlyPlainMessagesWhileOffline) {
  EXPECT_TRUE(send_classifier::mayHold(true, false));
  EXPECT_FALSE(send_classifier::mayHold(true, true));
  EXPECT_FALSE(send_classifier::mayHold(false, false));
}

TEST(SendQueueLog, LinesGoToTheLogger) {
  const std::string id = ids::uuidUpper();
  test::RecordingLog log;
  send_queue_log::write(log, send_queue_log::held, id, 3);
  // Without an id the whole "id=" part is left out, not written empty.
  send_queue_log::write(log, send_queue_log::expired, std::nullopt, 2);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"send-queue held id=" + id + " count=3",
                                                   "send-queue expired count=2"}));
  EXPECT_EQ(send_queue_log::line("cleared", std::nullopt, 0), "send-queue cleared count=0");
}

}  // namespace
}  // namespace quv
