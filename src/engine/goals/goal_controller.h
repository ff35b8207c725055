// GoalController: the goal of one session. It holds the armed record, a proposal waiting for the user or
// the verifier, and the evidence and run bookkeeping; every change is appended to the session's
// transcript as a goal event, from which a new controller for the session rebuilds itself. As the agent's
// goal it decides at the end of every turn without tool calls whether the run goes on: it counts the turn
// against the budgets, has the verifier judge the objective (or a terminal proposal), and now and then
// compresses the evidence into checkpoint claims.
//
// Its state sits behind one mutex, `lock`. Events are appended while `lock` is held, so the transcript's
// order is the order of the changes; the observer hears of them afterwards, in the same order, with
// `lock` released (it may read the controller, and an operation it calls is told in its turn). `lock` is
// never held across a model call: what comes back applies only to the goal that was judged, if it is
// still active, so a pause, a clear or a new goal that arrives meanwhile wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/agent/agent_seams.h"
#include "engine/base/clock.h"
#include "engine/foundation/usage.h"
#include "engine/goals/goal_options.h"
#include "engine/goals/goal_record.h"
#include "engine/goals/goal_verifier.h"
#include "engine/json/json_value.h"
#include "engine/session/session_event.h"
#include "engine/session/session_store.h"

namespace quv::goals {

class GoalController final : public ::quv::GoalController {
 public:
  using Observer = std::function<void(const SessionEvent& event, const GoalSnapshot& snapshot)>;

  // Rebuilds the goal from the session's goal events (an unreadable transcript counts as empty). Writes
  // nothing and tells the observer nothing. `clock` gives every "now".
  GoalController(SessionStore store, std::string sessionID, GoalOptions options, Observer observer = {},
                 std::shared_ptr<Clock> clock = Clock::systemShared());
  GoalController(const GoalController&) = delete;
  GoalController& operator=(const GoalController&) = delete;

  std::optional<GoalRecord> record() const;
  GoalSnapshot snapshot() const;
  // Options and verifier for what comes next; an armed goal keeps the budgets it was armed with.
  void configure(GoalOptions options, std::optional<GoalVerifierTarget> verifier);
  // configure() then resumeAwaitingUser(), done here only when that takes no wait, no write and no observer
  // call: `lock` is free, no goal waits for the user and no event waits for the observer. False, with nothing
  // changed, otherwise.
  bool configureAtOnce(const GoalOptions& options, const std::optional<GoalVerifierTarget>& verifier);
  // snapshot() when `lock` is free; nothing, without waiting, while another thread holds it.
  std::optional<GoalSnapshot> snapshotAtOnce() const;

  // Arms a new goal with `objective` as given (callers trim it) and the options' budgets.
  GoalRecord set(std::string objective);
  // Pauses an active goal with `cause`; anything else is left alone.
  void pause(GoalCause cause);
  // Makes a paused, complete or impossible goal active again; false when there was none such.
  bool resume();
  // resume() for a goal paused because the verifier was waiting for the user; false otherwise.
  bool resumeAwaitingUser();
  void clear();
  // Called at the start of every run: the run's counts start from zero and active time from now.
  void startRun() override;
  // The decision at the end of a turn without tool calls: the next prompt of the run, or nothing. A stop on
  // `stop` cancels the verifier call, which pauses the goal (cause interrupt).
  std::optional<std::string> nextTurn(const std::string& finalText, std::int64_t segmentTools, std::int64_t turns,
                                      const Usage& usage, std::stop_token stop) override;
  // A spent budget: the one hand-off turn starts with `cause`, and then ends.
  void startWindDown(GoalCause cause);
  void finishWindDown();

  // The model's suggestion of an objective, waiting for the user's approval.
  std::expected<void, GoalError> propose(std::string_view objective);
  // Arms the pending objective proposal; nothing when none is pending.
  std::optional<GoalRecord> approve();
  void reject();

  // The evidence the model may cite now.
  std::vector<GoalEvidence> catalog() const;
  // The model's claim that the goal is complete or blocked, citing catalogue entries; queued for the
  // verifier when it holds up.
  std::expected<void, GoalError> update(std::string_view status, std::string_view reason,
                                        const std::vector<std::string>& evidenceRefs, std::string_view blockerKind);
  // The goal's state and catalogue as get_goal answers them.
  std::string stateJSON() const;

 private:
  friend struct GoalControllerProbe;

  struct State {
    GoalOptions options;
    std::optional<GoalVerifierTarget> verifier;
    double verifierTimeout = 30;  // seconds
    std::optional<GoalRecord> rec;
    std::optional<GoalProposal> pending;
    std::string blockerKind;
    std::vector<GoalClaim> claims;
    std::string evidenceCursor;  // uuid of the last event a checkpoint compressed
    std::int64_t checkpointStalls = 0;
    std::string lastBlockerReason;
    std::int64_t blockerRepeat = 0;
    std::int64_t lastCheckpointTurn = 0;
    std::optional<WallTime> lastActivity;
    std::int64_t runTurns0 = 0;
    std::int64_t runTokens0 = 0;
  };

  // One step of an operation: holds `lock` while it lives. When it ends, `lock` is released and the
  // observer is told of the events written meanwhile.
  class Held {
   public:
    explicit Held(GoalController& owner) : owner_(owner), guard_(owner.lock) {}
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    GoalController& owner_;
    std::unique_lock<std::mutex> guard_;
  };

  // Each of these needs a Held step.
  GoalRecord arm(Held&, std::string objective);
  void pauseHeld(Held&, GoalCause cause);
  void windDownHeld(Held&, GoalCause cause);
  void finishWindDownHeld(Held&);
  bool resumeHeld(Held&);
  // The goal has ended as judged: complete (cause met), impossible, or blocked (with `blockerKind` when one
  // is given; an empty one keeps the kind from before).
  void settle(Held&, GoalStatus status, std::string blockerKind = {});
  // Writes an event about the record; its updatedAt becomes now first.
  void persist(Held&, std::string_view action, const std::optional<std::string>& objective = std::nullopt,
               JSONObject extra = {});
  void persistVerdict(Held&, const GoalVerdict& verdict);
  // Appends a goal event with `payload` and queues it for the observer.
  void emit(Held&, JSONObject payload);
  GoalSnapshot snapshotHeld() const;
  // The record while it is the goal `goalID` and active; nothing once it was paused, ended, cleared or
  // replaced.
  GoalRecord* driven(std::string_view goalID);
  // Applies the verifier's answer to the judged goal `r`. A failure becomes the last reason and pauses the goal
  // (cause interrupt when `stop` was requested). A verdict adds its tokens, becomes the last reason, updates the
  // no-progress count after an ordinary turn (`segmentTools` given) and is written; it is given back.
  const GoalVerdict* takeVerdict(Held&, GoalRecord& r, const std::expected<Judged, GoalError>& judged,
                                 const std::stop_token& stop, std::optional<std::int64_t> segmentTools);

  // What a verifier call needs, taken under `lock` before the call.
  struct Judging {
    std::optional<GoalVerifierTarget> verifier;
    std::string objective;
    std::vector<GoalClaim> claims;
    double timeout = 0;
  };
  Judging judging() const;
  // The verifier's judgement of the request built from the session's transcript; fails without a verifier
  // provider or a readable transcript. Called without `lock`.
  std::expected<Judged, GoalError> judgeTranscript(
      const Judging& call, const std::string& system,
      const std::function<std::string(const std::vector<SessionEvent>&)>& request, std::stop_token stop) const;
  // The ordinary verdict on the goal's transcript. Called without `lock`.
  std::expected<Judged, GoalError> verify(const Judging& call, std::stop_token stop) const;
  // Judges the terminal proposal taken from `pending` and applies the outcome to the goal `goalID`.
  std::optional<std::string> verifyProposal(const GoalProposal& proposal, const std::string& goalID,
                                            const Judging& call, std::stop_token stop);
  // Compresses the evidence since the cursor into claims; never fails, a failure counts as a stall. Gives
  // whether it paused the goal.
  bool runCheckpoint(std::stop_token stop);

  // Tells the observer of queued events, in order, unless another thread is doing so already.
  void deliver();
  std::vector<SessionEvent> readEvents() const;
  WallTime now() const { return clock_->now(); }

  const SessionStore store_;
  const std::string sessionID_;
  const Observer observer_;
  const std::shared_ptr<Clock> clock_;

  mutable std::mutex lock;
  State s_;
  std::deque<std::pair<SessionEvent, GoalSnapshot>> outbox_;
  bool delivering_ = false;
};

}  // namespace quv::goals
