// Dispatch presence in the app model over the fake dispatch server: slots and descriptions per open session,
// reports folded into the selected session's values, rebuilds on a new endpoint, rotation, closing, pushes and
// the bounded end.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "../dispatch_rig.h"
#include "app/model/runtime/on_worker.h"

namespace quv::app {
namespace {

using test::pumpTurns;
using test::pumpUntil;
using Texts = std::vector<std::string>;

// A session without a report yet has no entry and counts as false, so this can be polled from
// before the first report.
bool linkIs(DispatchRig& rig, const std::string& id, DispatchLink link) {
  const auto found = rig.d().dispatchLinkBy().find(id);
  return found != rig.d().dispatchLinkBy().end() && found->second == link;
}

TEST(DispatchPresence, OpenSessionsAreAnnouncedReportedAndMarkedLostOnAFailedHeartbeat) {
  DispatchRig rig;
  const std::string a = rig.newSession("alpha"), b = rig.newSession("beta");
  // Delivered before the session opens, so that alpha's reports carry three unread requests while
  // beta's carry none.
  for (int i = 0; i < 3; ++i) {
    rig.server.service().deliver("quv-mac", a, JSONObject{{"title", "t"}, {"body", "b"}, {"kind", "request"}});
  }
  AppModel& model = rig.makeRunning();
  rig.open({a, b});

  EXPECT_EQ(rig.d().presences().size(), 2u);
  // The workspace defaults to the name of the session's folder.
  EXPECT_EQ(rig.d().reported().at(a).workspace, "alpha");
  EXPECT_EQ(rig.d().reported().at(b).workspace, "beta");
  EXPECT_EQ(rig.events("heartbeat", a).size(), 1u);
  EXPECT_EQ(rig.events("heartbeat", b).size(), 1u);

  model.setSelectedID(a);
  // Reports arrive through the event loop after the heartbeats were sent, so both links are waited
  // for.
  ASSERT_TRUE(pumpUntil([&] { return linkIs(rig, a, DispatchLink::online) && linkIs(rig, b, DispatchLink::online); }));
  // The single values follow the selected session; the maps ending in By keep one entry for each
  // session. Here the selected count is 3, equal to the map's entry for alpha, while beta has 0.
  EXPECT_EQ(*rig.d().dispatchLink, DispatchLink::online);
  EXPECT_EQ(rig.d().dispatchSession->value().id, a);
  EXPECT_EQ(*rig.d().dispatchUnread, 3);
  EXPECT_EQ(rig.d().dispatchUnreadBy->at(a), 3);
  EXPECT_EQ(rig.d().dispatchUnreadBy->at(b), 0);
  EXPECT_EQ(model.dispatchHeaders()->sessionID(), a);
  // Unread requests make the workgroup check run; none make none.
  EXPECT_EQ(rig.loops->checks, Texts{a + " unread"});

  // A's next heartbeat fails.
  rig.server.scriptPresence(test::Response::json(500, R"({"error":"down"})"));
  // The failing answer is queued first and then used up by this beat. The failure turns the link
  // offline and sets the connection's lost mark under the session's own name.
  rig.d().presences().at(a)->presence->beat();
  ASSERT_TRUE(pumpUntil([&] { return *rig.d().dispatchLink == DispatchLink::offline; }));
  EXPECT_TRUE(rig.lost("dispatch." + a));
  EXPECT_EQ(*rig.d().dispatchUnread, 3) << "a failed heartbeat keeps the count";
}

// Two separate reasons for having no presence, run through the same checks: no account server
// chosen, and session_remote set to false.
TEST(DispatchPresence, SignedOutOrRemoteOffHasNoSlotAndNoSessionHeader) {
  for (const bool signedIn : {false, true}) {
    SCOPED_TRACE(signedIn ? "session_remote false" : "signed out");
    DispatchRig rig;
    if (signedIn) {
      rig.writeSettings(R"({"session_remote": false})");
    } else {
      rig.saveServer("none");
    }
    const std::string a = rig.newSession("alpha");
    AppModel& model = rig.make();
    if (signedIn) {
      // Waits for the account, so that the missing slots are due to the setting and not to a
      // sign-in still being restored.
      ASSERT_TRUE(pumpUntil([&] { return static_cast<bool>(*rig.a().account); }));
    }
    model.openSession(a);
    // Something that must not happen gives no condition to wait for, so a fixed number of turns is
    // run instead.
    pumpTurns(20);
    EXPECT_TRUE(rig.d().presences().empty());
    EXPECT_FALSE(*rig.d().dispatchSession);
    // The link stays at its starting value and is not reported as offline, since no heartbeat was
    // tried.
    EXPECT_EQ(*rig.d().dispatchLink, DispatchLink::connecting);
    EXPECT_EQ(*rig.d().dispatchUnread, 0);
    EXPECT_EQ(model.dispatchHeaders()->sessionID(), std::nullopt);
    EXPECT_TRUE(rig.server.presenceEvents().empty());
  }
}

TEST(DispatchPresence, ARenameRedescribesOnceAndAnUnchangedUpdateSendsNothing) {
  DispatchRig rig;
  const std::string a = rig.newSession("alpha"), b = rig.newSession("beta");
  AppModel& model = rig.makeRunning();
  rig.open({a, b});
  model.setSelectedID(a);
  // Taken once both sessions are announced and one is selected, so that anything above this number
  // was caused by the steps below.
  const std::size_t before = rig.server.presenceEvents().size();

  rig.d().updateDispatchSession();
  model.setSelectedID(b);
  model.setSelectedID(a);
  pumpTurns(10);
  // An idle chain shows that no update is still queued; without this the unchanged count could
  // simply be early.
  EXPECT_TRUE(model.dispatchChainIdle());
  EXPECT_EQ(rig.server.presenceEvents().size(), before) << "nothing changed, nothing sent";

  // The name is trimmed, so "  api  " is reported as "api". The empty result means that there was
  // no problem.
  EXPECT_EQ(rig.d().renameDispatchSession("  api  "), std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return model.dispatchChainIdle() && rig.events("heartbeat", a).size() == 2; }));
  EXPECT_EQ(rig.d().reported().at(a).agent, "api");
  EXPECT_EQ(rig.events("heartbeat", b).size(), 1u) << "the other session is not described again";
  // One event more in total: the heartbeat that describes the renamed session again.
  EXPECT_EQ(rig.server.presenceEvents().size(), before + 1);
}

TEST(DispatchPresence, ANewEndpointRebuildsAndLateReportsOfOldClientsChangeNothing) {
  DispatchRig rig;
  const std::string a = rig.newSession("alpha");
  AppModel& model = rig.makeRunning();
  rig.open({a});
  ASSERT_TRUE(pumpUntil([&] { return linkIs(rig, a, DispatchLink::online); }));
  // Slot and generation are kept so that the test can later play a report of the replaced client.
  const auto oldSlot = rig.d().presences().at(a);
  const std::int64_t oldGeneration = rig.d().presenceGeneration();
  // Planted to show that a change of endpoint drops an attached request.
  rig.d().attachedRequest = DispatchMessage{};

  // Has a service of its own, so the events of the new endpoint are counted apart from those of
  // the rig's server.
  test::FakeDispatchServer other{std::make_shared<test::FakeDispatchService>(), std::string(dispatchToken)};
  rig.mcp->servers().front() = DispatchRig::dispatchServer(other.url());
  rig.d().setupDispatch();

  EXPECT_GT(rig.d().presenceGeneration(), oldGeneration);
  EXPECT_FALSE(*rig.d().attachedRequest);
  EXPECT_EQ(rig.d().presenceURL(), other.presenceURL());
  // The end event is looked for at the rig's first server, because the old client still talks to
  // the endpoint it was made with.
  ASSERT_TRUE(pumpUntil([&] { return model.dispatchChainIdle() && !rig.events("end", a).empty(); }))
      << "the old client is stopped through the chain";
  ASSERT_TRUE(pumpUntil([&] { return other.presenceEvents().size() == 1u; })) << "the new one announces";
  ASSERT_NE(rig.d().presences().at(a), oldSlot);

  // A late report of the old client: ignored.
  const DispatchLink link = rig.d().dispatchLinkBy().at(a);
  // If this were accepted, the link would turn offline, the unread count would become 7 and the
  // session would be marked lost. The old generation and slot must keep it from reaching the new
  // client's values.
  rig.d().dispatchReported(oldGeneration, oldSlot, false, 7);
  EXPECT_EQ(rig.d().dispatchLinkBy().at(a), link);
  // Either no entry or another number is fine; contains is asked first because at throws for a
  // missing key.
  EXPECT_FALSE(rig.d().dispatchUnreadBy->contains(a) && rig.d().dispatchUnreadBy->at(a) == 7);
  EXPECT_FALSE(rig.lost("dispatch." + a));
}

TEST(DispatchPresence, ContinuingInANewSessionKeepsTheClientAndAnnouncesTheRotationOnce) {
  DispatchRig rig;
  const std::string a = rig.newSession("alpha"), b = rig.newSession("beta"), c = rig.newSession("gamma");
  AppModel& model = rig.makeRunning();
  rig.open({a, c});
  model.setSelectedID(a);
  const auto slot = rig.d().presences().at(a);
  const auto presence = slot->presence;
  rig.d().attachedRequest = DispatchMessage{};

  // A continues in B while A closes.
  model.reloadSessions();
  // Has to be in place before the selection changes, since that already updates the dispatch
  // session. Without it, one id leaving the open list and another joining would look like a close
  // and an open.
  rig.s().pendingRotation = SessionRotation{a, b, "continued"};
  rig.s().openIDs = Texts{c, b};
  model.setSelectedID(b);
  rig.d().updateDispatchSession();
  ASSERT_TRUE(pumpUntil([&] { return model.dispatchChainIdle() && !rig.events("rotate", b).empty(); }));

  // The slot moves to the new key and takes the new id, but keeps its client.
  EXPECT_EQ(rig.d().presences().at(b), slot);
  EXPECT_EQ(slot->id, b);
  EXPECT_EQ(slot->presence, presence);
  EXPECT_FALSE(rig.d().presences().contains(a));
  EXPECT_EQ(rig.events("rotate", b).size(), 1u);
  // An end event would tell the service that the session is over, while it in fact goes on under
  // another id.
  EXPECT_TRUE(rig.events("end", a).empty());
  EXPECT_TRUE(*rig.d().attachedRequest) << "the request follows the continued session";

  rig.d().updateDispatchSession();
  pumpTurns(10);
  EXPECT_EQ(rig.events("rotate", b).size(), 1u) << "announced once";

  model.setSelectedID(c);
  EXPECT_FALSE(*rig.d().attachedRequest) << "another session drops it";
  EXPECT_EQ(rig.d().dispatchSession->value().id, c);
}

TEST(DispatchPresence, ClosingStopsTheClientAndLeavesNoLostMark) {
  DispatchRig rig;
  const std::string a = rig.newSession("alpha"), b = rig.newSession("beta");
  AppModel& model = rig.makeRunning();
  rig.open({a, b});
  ASSERT_TRUE(pumpUntil([&] { return linkIs(rig, a, DispatchLink::online); }));
  // The mark is set by hand, so that its absence at the end shows that closing removes it.
  model.connection().set("dispatch." + a, false);

  model.closeSession(a);
  ASSERT_TRUE(pumpUntil([&] { return model.dispatchChainIdle() && !rig.events("end", a).empty(); }));
  EXPECT_FALSE(rig.d().presences().contains(a));
  // Each per-session map has to let go of the closed id, while the other session keeps its slot.
  EXPECT_FALSE(rig.d().reported().contains(a));
  EXPECT_FALSE(rig.d().dispatchLinkBy().contains(a));
  EXPECT_FALSE(rig.d().dispatchUnreadBy->contains(a));
  EXPECT_FALSE(rig.lost("dispatch." + a));
  EXPECT_TRUE(rig.d().presences().contains(b));
}

// A workgroup request as the service pushes it.
std::string pushed(const std::string& id) {
  // The id is the one part that varies, so two pushes with the same id stand for the same message.
  const JSONObject data{{"id", id},
                        {"kind", "request"},
                        {"from", JSONObject{{"client_kind", "quv-mac"}, {"session_id", "sender"}}},
                        {"to", JSONObject{{"kind", "workgroup"}, {"workgroup_id", "g1"}}},
                        {"extensions", JSONObject{{"execution", JSONObject{{"mode", "auto"},
                                                                          {"workgroup_id", "g1"},
                                                                          {"hop", 0}}}}},
                        {"created_at", "2027-01-15T08:00:00Z"}};
  // The blank line ends a server-sent event; without it the client would go on waiting for more
  // fields.
  return "event: message.created\ndata: " + JSONValue(data).jsonString() + "\n\n";
}

TEST(DispatchPresence, APushAlreadySeenOrPendingIsNotAddedTwice) {
  DispatchRig rig;
  const std::string a = rig.newSession("alpha");
  rig.makeRunning();
  rig.open({a});
  // The pushes below are sent over the session's stream, so it has to be open first.
  ASSERT_TRUE(rig.server.waitForStreams(1));
  DispatchMessage pending;
  pending.id = "m-pending";
  // Two ways of being known already: m-pending waits in the pushed list, and m-seen is in the seen
  // set under session and message id. The checks are then cleared so that those of the pushes are
  // counted alone.
  rig.loops->pushed[a].push_back(pending);
  rig.loops->seen.insert(a + "/m-seen");
  rig.loops->checks.clear();

  for (const char* id : {"m-pending", "m-seen", "m-new"}) rig.server.pushRaw("quv-mac", a, pushed(id));
  ASSERT_TRUE(pumpUntil([&] { return rig.loops->checks.size() == 3; }));
  std::vector<std::string> ids;
  for (const auto& message : rig.loops->pushed[a]) ids.push_back(message.id);
  // Only m-new is added, yet each of the three pushes makes the workgroup check run.
  EXPECT_EQ(ids, (Texts{"m-pending", "m-new"}));
  EXPECT_EQ(rig.loops->checks, (Texts{a + " pushed", a + " pushed", a + " pushed"}));
}

// Pushes arrive from another thread while sessions rotate, close and open, and whatever they set
// off must end up at slots that are still current.
TEST(DispatchPresence, ReportsAndPushesDuringRotationsAndClosesReachOnlyCurrentSlots) {
  DispatchRig rig;
  std::vector<std::string> ids;
  for (const char* name : {"s0", "s1", "s2", "s3"}) ids.push_back(rig.newSession(name));
  AppModel& model = rig.makeRunning();
  rig.open({ids[0], ids[1]});
  ASSERT_TRUE(rig.server.waitForStreams(2));

  std::atomic<bool> done = false;
  // Every push gets an id of its own, so that none is dropped as already seen.
  std::jthread pusher([&] {
    for (int n = 0; !done; ++n) {
      rig.server.pushRaw(pushed("m-" + std::to_string(n)));
      sleepFor(std::chrono::milliseconds(1), {});
    }
  });
  model.reloadSessions();
  // The first session continues as the third while the second stays open; the second is then
  // closed and the fourth opened.
  rig.s().pendingRotation = SessionRotation{ids[0], ids[2], "continued"};
  rig.s().openIDs = Texts{ids[1], ids[2]};
  rig.d().updateDispatchSession();
  rig.nextBeat();
  pumpTurns(5);
  model.closeSession(ids[1]);
  model.openSession(ids[3]);
  rig.nextBeat();
  ASSERT_TRUE(pumpUntil([&] { return model.dispatchChainIdle() && rig.d().reported().contains(ids[3]); }));
  // Runs on with pushes still arriving, now against the final set of sessions.
  pumpTurns(20);
  done = true;
  pusher.join();
  // Handles what was posted before the pusher ended, so that the checks see a settled state.
  pumpTurns(10);

  const auto& open = *rig.s().openIDs;
  // Each slot must carry the id it is stored under, and that id must be open.
  for (const auto& [id, slot] : rig.d().presences()) {
    EXPECT_EQ(slot->id, id);
    EXPECT_NE(std::find(open.begin(), open.end(), id), open.end()) << id;
  }
  EXPECT_FALSE(rig.d().presences().contains(ids[1]));
  EXPECT_FALSE(rig.d().dispatchLinkBy().contains(ids[0]));
}

// An HTTP client that never answers until released.
class SilentHTTP final : public HTTPClient {
 public:
  // Ignores the stop token, so a request to stop does not end the wait. The caller has to get by
  // without an answer, which is the case under test.
  std::expected<HTTPAnswer, ModelError> send(const HTTPRequest&, std::stop_token) const override {
    std::unique_lock guard(lock_);
    // Counted before the wait, so a count of one means that a request is hanging here at that
    // moment.
    ++calls_;
    changed_.notify_all();
    // The condition covers spurious wake-ups and also a release that came before this call, which
    // then returns at once.
    changed_.wait(guard, [&] { return released_; });
    // Even when released it gives no answer, just a cancellation.
    return std::unexpected(ModelError(Cancellation{}));
  }
  void release() {
    std::lock_guard guard(lock_);
    released_ = true;
    changed_.notify_all();
  }
  int calls() const {
    std::lock_guard guard(lock_);
    return calls_;
  }

 private:
  // Mutable because send is const but has to lock, count and wait.
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  mutable int calls_ = 0;
  bool released_ = false;
};

// Sets the flag only after endDispatch has finished. Both pointers have to stay valid until then.
QCoro::Task<> endThenMark(DispatchModel* dispatch, bool* ended) {
  co_await dispatch->endDispatch();
  *ended = true;
}

TEST(DispatchPresence, EndingGivesUpAfterTwoSecondsWhenTheServiceNeverAnswers) {
  DispatchRig rig;
  auto http = std::make_shared<SilentHTTP>();
  rig.options.presenceHTTP = http;
  const std::string a = rig.newSession("alpha");
  AppModel& model = rig.makeRunning();
  model.openSession(a);
  ASSERT_TRUE(pumpUntil([&] { return rig.d().reported().contains(a); }));
  // Waits for the request to arrive, as its answer will not come; from here on the client is
  // blocked.
  ASSERT_TRUE(pumpUntil([&] { return http->calls() == 1; })) << "the announcement hangs";

  bool ended = false;
  auto task = endThenMark(&rig.d(), &ended);
  pumpTurns(20);
  // The clock has not moved, so the time limit cannot have run out yet, but the slots are already
  // gone.
  EXPECT_FALSE(ended);
  EXPECT_TRUE(rig.d().presences().empty());
  ManualClock& clock = rig.t->manualClock();
  const auto before = clock.elapsed();
  // Steps the clock by half a second whenever something sleeps on it. Four steps make the two
  // seconds, and the upper bound of three leaves room for two more.
  ASSERT_TRUE(pumpUntil([&] {
    if (clock.waitForSleeps(clock.sleepCalls(), std::chrono::milliseconds(5))) clock.advance(std::chrono::milliseconds(500));
    return ended;
  }));
  EXPECT_GE(clock.elapsed() - before, std::chrono::seconds(2));
  EXPECT_LE(clock.elapsed() - before, std::chrono::seconds(3));
  // Lets the blocked call return, so that no thread is left waiting in the client when the test
  // ends.
  http->release();
}

}  // namespace
}  // namespace quv::app
