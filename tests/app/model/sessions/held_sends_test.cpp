// Messages held while the network is down, over fake reachability and the test's clock: what is held and
// what is not, a full queue, expiry, the flush when the connection comes back or a run ends, and sign-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/app/fake_desktop.h"
#include "../send_rig.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;
using test::SendRig;

const std::string heldNotice = "인터넷에 연결되어 있지 않아 메시지를 대기 중입니다. 연결되면 자동으로 한 번 보냅니다.";

// The count is the number of messages dropped in one pass, not in total: two messages that expire
// separately give this text twice with 1.
std::string expiredNotice(int count) {
  return "연결이 10분 넘게 돌아오지 않아 대기 중이던 메시지 " + std::to_string(count) +
         "개를 보내지 않고 버렸습니다. 필요하면 다시 보내세요.";
}

// Returns once the reachability object itself reports the new state, so a send made right
// afterwards is judged by it.
void network(SendRig& r, bool up) {
  test::FakeNetworkMonitor(*r.f.t->env.reachability).set(up);
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.t->env.reachability->reachable() == up; }));
}

// Keeps the queue's own log lines in the order they were logged, so tests can compare the latest
// one or count them.
std::vector<std::string> queueLines(SendRig& r) {
  std::vector<std::string> lines;
  for (const std::string& line : r.f.t->log->lines()) {
    if (line.starts_with("send-queue ")) lines.push_back(line);
  }
  return lines;
}

// The new session ends up as the selected one, so a test that needs the rig's own session must
// select it again. EXPECT is used because gtest's fatal assertions cannot be used in a function
// that returns a value.
std::string openAnother(SendRig& r, const std::string& folder) {
  const std::string id = r.f.newSession(folder).id;
  r.model().reloadSessions();
  r.model().openSession(id);
  EXPECT_TRUE(test::shown(r.f));
  return id;
}

PreparedImage anImage() { return PreparedImage{"image/png", "aGVsbG8=", 1, 1}; }

TEST(HeldSends, PlainTextOfflineIsHeldAndSaysSo) {
  SendRig r;
  network(r, false);
  // The notice is emptied first, so the text found below can only come from the send.
  r.f.s().notice = std::nullopt;
  // True means that the message was accepted, not that it went out: no run and no feed exist
  // afterwards.
  EXPECT_TRUE(r.model().send("  hello \n"));
  EXPECT_TRUE(r.f.s().runs->empty());
  EXPECT_TRUE(r.feeds->empty());
  EXPECT_EQ(*r.f.s().heldBySession, (StringMap<int>{{r.id, 1}}));
  EXPECT_EQ(*r.f.s().notice, heldNotice);
  ASSERT_EQ(r.f.s().sendQueue.count(), 1u);
  const PendingSend& held = r.f.s().sendQueue.items().front();
  EXPECT_EQ(held.text, "hello");
  // The log line names the message by its request id and gives the queue length after it was
  // added; the text itself is not in it.
  EXPECT_EQ(queueLines(r), std::vector<std::string>{"send-queue held id=" + held.requestId + " count=1"});
}

TEST(HeldSends, AMessageCarryingMoreThanTextIsNotHeld) {
  struct Row {
    const char* name;
    std::function<bool(SendRig&)> send;
  };
  const std::vector<Row> rows = {
      {"an image", [](SendRig& r) { return r.model().send("look", {anImage()}); }},
      {"an attachment", [](SendRig& r) { return r.model().send("read", {}, {"<file>x</file>"}); }},
      {"taken-over texts", [](SendRig& r) { return r.model().send("first", {}, {}, std::nullopt, {"second"}); }},
      {"an attached request",
       [](SendRig& r) {
         DispatchMessage request;
         request.id = "msg-1";
         request.body = "please check";
         request.from.sessionID = "peer";
         *r.f.setup.attachedRequest = request;
         return r.model().send("ok");
       }},
  };
  // The network is down in each row, yet the send starts a run at once and leaves no trace in the
  // queue. A held message keeps plain text, so anything with more to carry takes the normal way.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SendRig r;
    network(r, false);
    EXPECT_TRUE(row.send(r));
    EXPECT_TRUE(r.started());
    EXPECT_TRUE(r.f.s().heldBySession->empty());
    EXPECT_TRUE(queueLines(r).empty());
  }
}

TEST(HeldSends, TheEleventhMessageIsRefused) {
  SendRig r;
  network(r, false);
  // Ten messages, 0 to 9, fill the queue. The next send returns false, and the count stays at 10:
  // the newcomer is refused and no older message is pushed out.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(r.model().send("message " + std::to_string(i)));
  EXPECT_FALSE(r.model().send("one too many"));
  EXPECT_EQ(*r.f.s().notice, "대기 중인 메시지가 10개로 가득 찼습니다. 연결된 뒤 보내세요.");
  EXPECT_EQ(*r.f.s().heldBySession, (StringMap<int>{{r.id, 10}}));
  EXPECT_TRUE(r.f.s().runs->empty());
  EXPECT_TRUE(r.feeds->empty());
}

TEST(HeldSends, HeldMessagesExpireOnTheClock) {
  SendRig r;
  network(r, false);
  ManualClock& clock = r.f.t->manualClock();
  ASSERT_TRUE(r.model().send("one"));
  r.f.s().notice = std::nullopt;
  // At exactly 600 s the message is still held; it expires at 601 s. The limit is therefore
  // passed, not merely reached.
  clock.advance(600s);
  // The condition never becomes true, so this is a plain 100 ms of pumping that gives a timer
  // firing too early the chance to be noticed.
  test::pumpUntil([] { return false; }, 100ms);
  EXPECT_EQ(*r.f.s().notice, std::nullopt);
  clock.advance(1s);
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().heldBySession->empty(); }));
  EXPECT_EQ(*r.f.s().notice, expiredNotice(1));
  EXPECT_EQ(queueLines(r).back(), "send-queue expired count=1");

  // Two messages a minute apart expire in two passes.
  ASSERT_TRUE(r.model().send("two"));
  clock.advance(60s);
  ASSERT_TRUE(r.model().send("three"));
  // The notice is emptied before each pass because both passes produce the same text. With the old
  // one still in place, the wait would succeed at once.
  r.f.s().notice = std::nullopt;
  // "two" is now 60 + 541 = 601 s old and goes, while "three" is 541 s old and stays. Another 60 s
  // brings "three" to 601 s as well.
  clock.advance(541s);
  ASSERT_TRUE(test::pumpUntil([&] { return *r.f.s().notice == expiredNotice(1); }));
  EXPECT_EQ(*r.f.s().heldBySession, (StringMap<int>{{r.id, 1}}));
  EXPECT_EQ(r.f.s().sendQueue.items().front().text, "three");
  r.f.s().notice = std::nullopt;
  clock.advance(60s);
  ASSERT_TRUE(test::pumpUntil([&] { return *r.f.s().notice == expiredNotice(1); }));
  EXPECT_TRUE(r.f.s().heldBySession->empty());
  // With nothing left to expire the timer is off; it does not keep running over an empty queue.
  EXPECT_FALSE(r.f.s().sendExpiryTimer.active());
}

TEST(HeldSends, OnReconnectWhatMayGoGoesUntilASendIsRefused) {
  SendRig r;
  const std::string running = openAnother(r, "running");
  const std::string closed = openAnother(r, "closed");
  const std::string shell = openAnother(r, "shell");
  const std::string free = openAnother(r, "free");
  // openAnother left the last session selected. The rig's own session has to be the shown one,
  // since the attached request set up below is meant for it.
  r.model().setSelectedID(r.id);
  ASSERT_TRUE(test::shown(r.f));
  network(r, false);
  // The order matters: the three sessions that are passed over come first, then the one whose send
  // is refused, then one that could send. That last one shows whether the flush went on after the
  // refusal.
  for (const std::string& id : {running, closed, r.id, shell, free}) {
    ASSERT_TRUE(r.model().send("for " + id, {}, {}, id));
  }
  ASSERT_EQ(r.f.s().sendQueue.count(), 5u);
  // Meanwhile: one session runs (a message with an image is not held), one is closed, the shown one has a
  // request attached, and one runs a shell command, so its send is refused.
  ASSERT_TRUE(r.model().send("with an image", {anImage()}, {}, running));
  ASSERT_TRUE(r.started());
  // Closing the session does not drop its held message; it is still counted at the end of the
  // test.
  r.model().closeSession(closed);
  DispatchMessage request;
  request.id = "msg-1";
  request.body = "please check";
  request.from.sessionID = "peer";
  *r.f.setup.attachedRequest = request;
  r.f.s().shellRunning.modify([&](StringSet& ids) { ids.insert(shell); });

  const auto sends = [&] {
    const auto lines = queueLines(r);
    return std::ranges::count_if(lines, [](const std::string& line) { return line.starts_with("send-queue send "); });
  };
  network(r, true);
  // The flush passes over running, closed and the shown session without trying them, so the one
  // send logged is the shell session's.
  ASSERT_TRUE(test::pumpUntil([&] { return sends() == 1; }));
  test::pumpTurns(5);
  // The shell session's refusal stops the flush: the free session's message, behind it, waits too.
  EXPECT_EQ(r.feeds->size(), 1u);
  EXPECT_EQ(*r.f.s().heldBySession,
            (StringMap<int>{{closed, 1}, {r.id, 1}, {running, 1}, {shell, 1}, {free, 1}}));
  // The refused message is back at the front.
  EXPECT_EQ(r.f.s().sendQueue.items().front().sessionID, shell);
  EXPECT_EQ(sends(), 1);

  // The running session's run ends: the flush starts again at the front, where the shell's refusal stops it.
  r.feeds->front().push(test::result(RunResult::Subtype::success));
  r.feeds->front().close();
  ASSERT_TRUE(test::pumpUntil([&] { return sends() == 2; }));
  test::pumpTurns(5);
  // The one feed is still that of the message with the image; the second attempt started no run
  // either.
  EXPECT_EQ(r.feeds->size(), 1u);
  EXPECT_EQ(*r.f.s().heldBySession,
            (StringMap<int>{{closed, 1}, {r.id, 1}, {running, 1}, {shell, 1}, {free, 1}}));

  // The request is sent with a prompt of its own; the shell ends; the next trigger sends the rest.
  *r.f.setup.attachedRequest = std::nullopt;
  r.f.s().shellRunning.modify([&](StringSet& ids) { ids.erase(shell); });
  // Focus coming back is another trigger for the flush. It is reported lost first so that the
  // second report is a change.
  r.f.t->env.focus->report(false);
  r.f.t->env.focus->report(true);
  // Five feeds are the earlier image message plus the four texts for running, the shown session,
  // shell and free. The closed session's text stays held.
  ASSERT_TRUE(test::pumpUntil([&] { return r.feeds->size() == 5; }));
  EXPECT_EQ(*r.f.s().heldBySession, (StringMap<int>{{closed, 1}}));
}

TEST(HeldSends, SignOutClearsSilentlyAndAnEmptyQueueLogsNothing) {
  SendRig r;
  network(r, false);
  ASSERT_TRUE(r.model().send("one"));
  ASSERT_TRUE(r.model().send("two"));
  EXPECT_TRUE(r.f.s().sendExpiryTimer.active());
  r.f.s().notice = std::nullopt;
  // Called directly, without a sign-out around it. The messages are dropped with one log line for
  // both and, unlike on expiry, without a notice.
  r.model().clearHeldSends();
  EXPECT_TRUE(r.f.s().heldBySession->empty());
  EXPECT_FALSE(r.f.s().sendExpiryTimer.active());
  EXPECT_EQ(*r.f.s().notice, std::nullopt);
  EXPECT_EQ(queueLines(r).back(), "send-queue cleared count=2");

  // From here the queue is empty. Another clear, the network's return and 700 s, which is past the
  // expiry limit, must each leave the log as it is.
  const std::size_t logged = queueLines(r).size();
  r.model().clearHeldSends();
  network(r, true);
  r.f.t->manualClock().advance(700s);
  test::pumpUntil([] { return false; }, 100ms);
  EXPECT_EQ(queueLines(r).size(), logged);
  EXPECT_EQ(*r.f.s().notice, std::nullopt);
  EXPECT_TRUE(r.feeds->empty());
}

}  // namespace
}  // namespace quv::app
