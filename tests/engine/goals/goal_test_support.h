// What the goal tests share: a controller on a real session store with a manual clock, a view of the goal
// events the transcript holds, a probe into the controller's private state, and the comparison of a live
// controller with one rebuilt from its transcript.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/clock.h"
#include "engine/goals/goal_controller.h"
#include "engine/goals/goal_events.h"
#include "support/session_fixture.h"

namespace quv::goals {

// Reaches the controller's private state and the steps the verifier and checkpoints take.
struct GoalControllerProbe {
  static void settle(GoalController& c, GoalStatus status, std::string blockerKind = "") {
    GoalController::Held held(c);
    c.settle(held, status, std::move(blockerKind));
  }
  static void verdict(GoalController& c, GoalVerdict verdict) {
    GoalController::Held held(c);
    if (c.s_.pending && c.s_.pending->isTerminal()) c.s_.pending.reset();
    if (c.s_.rec) c.s_.rec->lastReason = verdict.reason;
    c.persistVerdict(held, verdict);
  }
  // A verification that failed or was cancelled: the proposal it judged is gone and the goal pauses.
  static void failVerification(GoalController& c, GoalCause cause) {
    GoalController::Held held(c);
    if (c.s_.pending && c.s_.pending->isTerminal()) c.s_.pending.reset();
    if (c.s_.rec) c.s_.rec->lastReason = "goal: verifier timed out after 30s";
    c.pauseHeld(held, cause);
  }
  static void checkpoint(GoalController& c, std::string cursor, std::vector<GoalClaim> claims) {
    GoalController::Held held(c);
    c.s_.evidenceCursor = cursor;
    c.s_.claims = claims;
    c.emit(held, checkpointPayload(c.s_.rec ? c.s_.rec->id : "", cursor, claims));
  }
  static std::string cursor(const GoalController& c) {
    std::lock_guard guard(c.lock);
    return c.s_.evidenceCursor;
  }
  static std::size_t claims(const GoalController& c) { return claimList(c).size(); }
  static std::vector<GoalClaim> claimList(const GoalController& c) {
    std::lock_guard guard(c.lock);
    return c.s_.claims;
  }
  static std::int64_t checkpointStalls(const GoalController& c) {
    std::lock_guard guard(c.lock);
    return c.s_.checkpointStalls;
  }
  static std::int64_t lastCheckpointTurn(const GoalController& c) {
    std::lock_guard guard(c.lock);
    return c.s_.lastCheckpointTurn;
  }
  // Runs `whileHeld` on this thread while another thread holds the controller's lock.
  template <class F>
  static void whileLockedElsewhere(GoalController& c, F whileHeld) {
    std::mutex m;
    std::condition_variable cv;
    bool locked = false;
    bool done = false;
    std::thread holder([&] {
      std::lock_guard guard(c.lock);
      std::unique_lock g(m);
      locked = true;
      cv.notify_all();
      cv.wait(g, [&] { return done; });
    });
    {
      std::unique_lock g(m);
      cv.wait(g, [&] { return locked; });
    }
    whileHeld();
    {
      std::lock_guard g(m);
      done = true;
    }
    cv.notify_all();
    holder.join();
  }
};

// The state a restart keeps: the record without its times and last reason, a pending proposal without
// its evidence references, the blocker kind and the evidence cursor.
inline Restored survivingPart(Restored r) {
  if (r.rec) {
    r.rec->createdAt = r.rec->updatedAt = WallTime{};
    r.rec->lastReason.clear();
  }
  if (r.pending) r.pending->evidenceRefs.clear();
  return r;
}

inline void PrintTo(const Restored& r, std::ostream* out) {
  *out << "{rec: ";
  if (r.rec) {
    *out << r.rec->id << " " << statusText(r.rec->status) << "/" << causeText(r.rec->cause) << " turns "
         << r.rec->turnCount << " wind_down " << r.rec->windDown << " \"" << r.rec->objective << "\"";
  } else {
    *out << "none";
  }
  *out << ", pending: ";
  if (r.pending)
    *out << r.pending->kind << " \"" << r.pending->objective << r.pending->reason << "\"";
  else
    *out << "none";
  *out << ", blocker: \"" << r.blockerKind << "\", cursor: \"" << r.evidenceCursor << "\"}";
}

inline Restored liveState(const GoalController& c) {
  const GoalSnapshot s = c.snapshot();
  return survivingPart(Restored{s.record, s.pending, s.blockerKind, GoalControllerProbe::cursor(c)});
}

// A session with a goal controller on it; `reopen` makes a second controller from the same transcript.
class GoalSession {
 public:
  explicit GoalSession(GoalOptions options = {}) : options_(options) { open(); }

  GoalController& goal() { return *controller_; }
  const std::shared_ptr<GoalController>& shared() const { return controller_; }
  std::unique_ptr<GoalController> reopen() const {
    return std::make_unique<GoalController>(fixture.store, fixture.id, options_, nullptr, clock);
  }
  void open() { controller_ = reopen(); }

  // The payloads of the goal events written since the last call.
  std::vector<JSONObject> newGoalEvents() {
    std::vector<JSONObject> out;
    const auto events = fixture.events();
    for (std::size_t i = seen_; i < events.size(); ++i) {
      if (events[i].type != SessionEvent::Kind::goal || !events[i].payload) continue;
      const JSONValue payload = events[i].payload->value();
      if (const JSONObject* members = payload.asObject()) out.push_back(*members);
    }
    seen_ = events.size();
    return out;
  }
  std::vector<std::string> newActions() {
    std::vector<std::string> out;
    for (const auto& payload : newGoalEvents()) out.push_back(*payload.at("action").asString());
    return out;
  }
  // Appends a raw goal event, as an older or another writer may have left it.
  void appendGoal(JSONObject payload) {
    SessionEvent e;
    e.type = SessionEvent::Kind::goal;
    e.uuid = "G-" + std::to_string(++written_);
    e.timestamp = clock->now();
    e.payload = JSONValue(std::move(payload));
    ASSERT_TRUE(fixture.store.append(e, fixture.id));
  }
  // Appends a user or assistant message and gives its uuid.
  std::string appendMessage(Role role, std::vector<Block> blocks) {
    SessionEvent e = SessionEvent::message(Message{role, std::move(blocks)}, clock->now());
    EXPECT_TRUE(fixture.store.append(e, fixture.id));
    return e.uuid;
  }
  void expectRestoresLive() {
    SCOPED_TRACE("rebuilt from the transcript");
    EXPECT_EQ(liveState(*reopen()), liveState(*controller_));
  }

  // Sleeps wait for advance(): a verifier's time-out runs out only when a test moves the clock.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(ManualClock::Sleeps::wait);
  test::SessionFixture fixture;

 private:
  GoalOptions options_;
  std::shared_ptr<GoalController> controller_;
  std::size_t seen_ = 0;
  int written_ = 0;
};

}  // namespace quv::goals
