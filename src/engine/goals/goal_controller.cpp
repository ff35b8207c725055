/*
 * Holds the goal of one session and moves it between statuses, recording the changes as session
 * events. A method that changes the goal opens a Held on `lock`, alters `s_` and calls persist,
 * which appends an event to the store and queues it with a snapshot; the end of the Held unlocks
 * and lets `deliver` call the observer. Proposals wait in `s_.pending`: `propose` puts an
 * objective there for `approve` or `reject`, `update` a terminal claim checked against the
 * transcript. The methods ending in Held, and `arm`, expect the caller to have the lock already.
 */
#include "engine/goals/goal_controller.h"

#include <algorithm>
#include <unordered_set>

#include "engine/base/ids.h"
#include "engine/base/text.h"
#include "engine/goals/goal_catalog.h"
#include "engine/goals/goal_events.h"
#include "engine/goals/goal_excerpts.h"
#include "engine/goals/goal_messages.h"

namespace quv::goals {
namespace {

constexpr std::size_t kObjectiveLimit = 1500;
constexpr std::size_t kReasonLimit = 8000;
constexpr std::size_t kEvidenceRefLimit = 100;

// A goal in either state still occupies the slot: propose() refuses a new objective, and arm()
// marks the new goal as a replacement.
bool armedOrPaused(const std::optional<GoalRecord>& rec) {
  return rec && (rec->status == GoalStatus::active || rec->status == GoalStatus::paused);
}

GoalError refusal(std::string_view message) { return GoalError{std::string(message)}; }

// The checks of a terminal proposal that need neither the goal nor the transcript, in their order.
std::optional<GoalError> checkProposalText(std::string_view status, std::string_view reason,
                                           const std::vector<std::string>& refs) {
  if (status != GoalProposal::completeKind && status != GoalProposal::blockedKind) {
    return refusal(messages::badStatus);
  }
  if (text::isBlank(reason)) return refusal(messages::reasonRequired);
  if (reason.size() > kReasonLimit) return refusal(messages::reasonTooLong);
  if (refs.empty()) return refusal(messages::evidenceRequired);
  if (refs.size() > kEvidenceRefLimit) return refusal(messages::tooManyEvidenceRefs(kEvidenceRefLimit));
  std::unordered_set<std::string_view> seen;
  for (const std::string& ref : refs) {
    if (!seen.insert(ref).second) return refusal(messages::duplicateEvidence(ref));
  }
  return std::nullopt;
}

// The checks against the catalogue built for the proposal.
std::optional<GoalError> checkProposalEvidence(std::string_view status, const std::vector<std::string>& refs,
                                               std::string_view blockerKind, const std::vector<GoalEvidence>& catalog) {
  auto entry = [&](std::string_view uuid) {
    return std::find_if(catalog.begin(), catalog.end(), [&](const GoalEvidence& e) { return e.uuid == uuid; });
  };
  for (const std::string& ref : refs) {
    if (entry(ref) == catalog.end()) return refusal(messages::evidenceNotInCatalog(ref));
  }
  if (status != GoalProposal::blockedKind) return std::nullopt;
  // The empty kind is listed, so a blocked proposal may leave its blocker kind out.
  static constexpr std::string_view kinds[] = {"", "authority", "external", "repeated", "infeasible"};
  if (std::find(std::begin(kinds), std::end(kinds), blockerKind) == std::end(kinds)) {
    return refusal(messages::badBlockerKind);
  }
  if (blockerKind == "infeasible" && std::none_of(refs.begin(), refs.end(), [&](const std::string& ref) {
        // The dereference relies on the loop above, which has already returned for a reference
        // without an entry.
        return entry(ref)->proofKind == proof::externalFact;
      })) {
    return refusal(messages::infeasibleNeedsFact);
  }
  return std::nullopt;
}

}  // namespace

// Rebuilds the goal and its pending proposal by replaying the session's stored events; a session
// that cannot be read counts as empty. A null `clock` selects the shared system clock.
GoalController::GoalController(SessionStore store, std::string sessionID, GoalOptions options, Observer observer,
                               std::shared_ptr<Clock> clock)
    : store_(std::move(store)),
      sessionID_(std::move(sessionID)),
      observer_(std::move(observer)),
      clock_(clock ? std::move(clock) : Clock::systemShared()) {
  s_.options = std::move(options);
  Restored restored = Restored::replay(readEvents(), now());
  s_.rec = std::move(restored.rec);
  s_.pending = std::move(restored.pending);
  s_.blockerKind = std::move(restored.blockerKind);
  s_.evidenceCursor = std::move(restored.evidenceCursor);
}

GoalController::Held::~Held() {
  // Unlocking must come first, because deliver() takes `lock` itself.
  guard_.unlock();
  owner_.deliver();
}

// Empties the outbox one event at a time, releasing the lock around each observer call so that
// other threads can go on. Events queued meanwhile are picked up by the loop already running, so
// the observer hears them one by one in queue order.
void GoalController::deliver() {
  std::unique_lock guard(lock);
  if (delivering_) return;  // the thread delivering now takes ours too, in order
  delivering_ = true;
  while (!outbox_.empty()) {
    auto [event, snapshot] = std::move(outbox_.front());
    outbox_.pop_front();
    guard.unlock();
    try {
      if (observer_) observer_(event, snapshot);
    } catch (...) {
      guard.lock();
      // Without this reset, later calls would return at once and the outbox would never drain. The
      // event that failed is already off the queue and is not offered again.
      delivering_ = false;
      throw;
    }
    guard.lock();
  }
  delivering_ = false;
}

std::vector<SessionEvent> GoalController::readEvents() const {
  auto events = store_.read(sessionID_);
  return events ? std::move(*events) : std::vector<SessionEvent>{};
}

std::optional<GoalRecord> GoalController::record() const {
  std::lock_guard guard(lock);
  return s_.rec;
}

GoalSnapshot GoalController::snapshotHeld() const {
  return GoalSnapshot{s_.rec, s_.pending, s_.blockerKind, s_.lastActivity};
}

GoalSnapshot GoalController::snapshot() const {
  std::lock_guard guard(lock);
  return snapshotHeld();
}

void GoalController::configure(GoalOptions options, std::optional<GoalVerifierTarget> verifier) {
  std::lock_guard guard(lock);
  s_.options = std::move(options);
  s_.verifier = std::move(verifier);
}

// Applies the settings only when that needs no waiting; false means nothing changed. It also
// declines while events await the observer or the goal is paused for the user.
bool GoalController::configureAtOnce(const GoalOptions& options, const std::optional<GoalVerifierTarget>& verifier) {
  std::unique_lock guard(lock, std::try_to_lock);
  if (!guard.owns_lock() || !outbox_.empty()) return false;
  if (s_.rec && s_.rec->status == GoalStatus::paused && s_.rec->cause == GoalCause::awaitingUser) return false;
  s_.options = options;
  s_.verifier = verifier;
  return true;
}

// An absent result means the lock could not be had at once. Having no goal is different: that
// gives a snapshot with an empty record.
std::optional<GoalSnapshot> GoalController::snapshotAtOnce() const {
  std::unique_lock guard(lock, std::try_to_lock);
  if (!guard.owns_lock()) return std::nullopt;
  return snapshotHeld();
}

// Budgets are copied from the options at this moment, so a later configure() leaves those of an
// armed goal as they are.
GoalRecord GoalController::arm(Held& held, std::string objective) {
  GoalRecord next = GoalRecord::make(ids::uuidLower(), std::move(objective), now());
  next.tokenBudget = s_.options.tokenBudget;
  next.turnBudget = s_.options.turnBudget;
  next.activeTimeBudgetMS = s_.options.activeTimeBudgetMS();
  // Tested before the assignment below, while s_.rec is still the old goal.
  if (armedOrPaused(s_.rec)) next.cause = GoalCause::replace;
  s_.rec = next;
  // A terminal proposal belongs to the goal it was made for; it is never judged against a new objective.
  if (s_.pending && s_.pending->isTerminal()) s_.pending.reset();
  persist(held, action::set);
  return *s_.rec;
}

GoalRecord GoalController::set(std::string objective) {
  Held held(*this);
  return arm(held, std::move(objective));
}

void GoalController::pauseHeld(Held& held, GoalCause cause) {
  // Only an active goal can pause, so a second pause neither replaces the first cause nor writes
  // another event.
  if (!s_.rec || s_.rec->status != GoalStatus::active) return;
  s_.rec->status = GoalStatus::paused;
  s_.rec->cause = cause;
  persist(held, action::pause);
}

void GoalController::pause(GoalCause cause) {
  Held held(*this);
  pauseHeld(held, cause);
}

bool GoalController::resumeHeld(Held& held) {
  if (!s_.rec) return false;
  GoalRecord& r = *s_.rec;
  // Complete and impossible goals can be taken up again as well as paused ones; active and blocked
  // goals are refused.
  if (r.status != GoalStatus::paused && r.status != GoalStatus::complete && r.status != GoalStatus::impossible) {
    return false;
  }
  r.status = GoalStatus::active;
  r.cause = GoalCause::resume;
  // Clears what the earlier stop left behind, so the resumed goal starts with a fresh no-progress
  // count and outside wind-down.
  r.noProgressTurns = 0;
  r.windDown = false;
  persist(held, action::resume);
  return true;
}

bool GoalController::resume() {
  Held held(*this);
  return resumeHeld(held);
}

bool GoalController::resumeAwaitingUser() {
  Held held(*this);
  // Checked under the same Held as the resume, so the status and cause cannot change in between.
  if (!s_.rec || s_.rec->status != GoalStatus::paused || s_.rec->cause != GoalCause::awaitingUser) return false;
  return resumeHeld(held);
}

void GoalController::clear() {
  Held held(*this);
  if (!s_.rec) return;
  s_.rec->cause = GoalCause::clear;
  // Persisted before the reset, so the event still carries the goal being cleared; emit() takes
  // the record out of the observer's snapshot.
  persist(held, action::clear);
  s_.rec.reset();
}

void GoalController::startRun() {
  std::lock_guard guard(lock);
  s_.runTurns0 = 0;
  s_.runTokens0 = 0;
  s_.lastActivity = now();
}

void GoalController::windDownHeld(Held& held, GoalCause cause) {
  if (s_.rec) {
    // The status stays as it is during wind-down. finishWindDownHeld() pauses the goal later and
    // keeps the cause set here, which then tells why it stopped.
    s_.rec->windDown = true;
    s_.rec->cause = cause;
  }
  persist(held, action::windDown);
}

void GoalController::startWindDown(GoalCause cause) {
  Held held(*this);
  windDownHeld(held, cause);
}

void GoalController::finishWindDownHeld(Held& held) {
  if (s_.rec) {
    s_.rec->status = GoalStatus::paused;
    s_.rec->windDown = false;
  }
  persist(held, action::stop);
}

void GoalController::finishWindDown() {
  Held held(*this);
  finishWindDownHeld(held);
}

void GoalController::settle(Held& held, GoalStatus status, std::string blockerKind) {
  if (!s_.rec) return;
  // Stored before persist(), which puts s_.blockerKind into the event.
  if (status == GoalStatus::blocked && !blockerKind.empty()) s_.blockerKind = std::move(blockerKind);
  s_.rec->status = status;
  switch (status) {
    case GoalStatus::complete:
      s_.rec->cause = GoalCause::met;
      persist(held, action::complete);
      break;
    case GoalStatus::impossible:
      s_.rec->cause = GoalCause::impossible;
      persist(held, action::impossible);
      break;
    case GoalStatus::blocked:
      s_.rec->cause = GoalCause::blocked;
      persist(held, action::blocked);
      break;
    case GoalStatus::active:
    case GoalStatus::paused:
      break;
  }
}

std::expected<void, GoalError> GoalController::propose(std::string_view objective) {
  // Trimmed before measuring, so surrounding white space does not count towards the 1500 bytes.
  const std::string_view trimmed = text::trim(objective, text::TrimSet::whitespacesAndNewlines);
  if (trimmed.empty()) return std::unexpected(refusal(messages::objectiveRequired));
  if (trimmed.size() > kObjectiveLimit) return std::unexpected(refusal(messages::objectiveTooLong));
  Held held(*this);
  // A pending proposal of either sort blocks a new one, whereas a complete, impossible or blocked
  // goal does not.
  if (s_.pending) return std::unexpected(refusal(messages::proposalPending));
  if (armedOrPaused(s_.rec)) return std::unexpected(refusal(messages::goalAlreadySet));
  s_.pending = GoalProposal{.kind = std::string(GoalProposal::objectiveKind), .objective = std::string(trimmed)};
  persist(held, action::proposal, std::string(trimmed));
  return {};
}

std::optional<GoalRecord> GoalController::approve() {
  Held held(*this);
  if (!s_.pending || s_.pending->kind != GoalProposal::objectiveKind) return std::nullopt;
  // The text is moved out before the reset destroys it. Resetting before arm() keeps the proposal
  // out of the snapshot that goes with the set event.
  std::string objective = std::move(s_.pending->objective);
  s_.pending.reset();
  arm(held, std::move(objective));
  // Approval thus leaves two events, set and then approve, with no other change between them as
  // both share one Held.
  persist(held, action::approve);
  return s_.rec;
}

void GoalController::reject() {
  Held held(*this);
  if (!s_.pending) return;
  s_.pending.reset();
  persist(held, action::reject);
}

std::vector<GoalEvidence> GoalController::catalog() const {
  std::string cursor;
  std::int64_t turn = 0;
  {
    // Only the cursor and turn are copied under the lock; the transcript is read after its
    // release, so a long read does not hold up other callers.
    std::lock_guard guard(lock);
    cursor = s_.evidenceCursor;
    turn = s_.rec ? s_.rec->turnCount : 0;
  }
  return catalogOf(readEvents(), cursor, turn);
}

std::expected<void, GoalError> GoalController::update(std::string_view status, std::string_view reason,
                                                      const std::vector<std::string>& evidenceRefs,
                                                      std::string_view blockerKind) {
  // The transcript is read without `lock`. When the goal or the cursor changed meanwhile, the checks run
  // again on the new state, so the proposal is always checked against the catalogue of the state it joins.
  for (;;) {
    std::string goalID;
    std::string cursor;
    std::int64_t turn = 0;
    {
      std::lock_guard guard(lock);
      if (!s_.rec || s_.rec->status != GoalStatus::active) return std::unexpected(refusal(messages::noActiveGoal));
      if (auto failure = checkProposalText(status, reason, evidenceRefs)) return std::unexpected(*failure);
      goalID = s_.rec->id;
      cursor = s_.evidenceCursor;
      turn = s_.rec->turnCount;
    }
    const std::vector<GoalEvidence> catalog = catalogOf(readEvents(), cursor, turn);
    Held held(*this);
    // The id catches a replaced goal, the status a paused or settled one, the cursor a catalogue
    // that now starts elsewhere. `continue` ends this Held, and the next pass takes fresh copies
    // or returns noActiveGoal.
    if (!s_.rec || s_.rec->id != goalID || s_.rec->status != GoalStatus::active || s_.evidenceCursor != cursor) {
      continue;
    }
    if (auto failure = checkProposalEvidence(status, evidenceRefs, blockerKind, catalog)) {
      return std::unexpected(*failure);
    }
    // Overwrites a proposal still pending, whereas propose() refuses while one waits.
    s_.pending = GoalProposal{.kind = std::string(status),
                              .reason = std::string(reason),
                              .blockerKind = std::string(blockerKind),
                              .evidenceRefs = evidenceRefs};
    JSONObject extra{{"status", JSONValue(status)}, {"reason", JSONValue(reason)}};
    if (!blockerKind.empty()) extra["blocker_kind"] = blockerKind;
    persist(held, action::terminalProposal, std::nullopt, std::move(extra));
    return {};
  }
}

std::string GoalController::stateJSON() const {
  std::optional<GoalRecord> rec;
  std::size_t claims = 0;
  std::string cursor;
  {
    std::lock_guard guard(lock);
    if (!s_.rec) return goals::stateJSON(std::nullopt, 0, {});
    rec = s_.rec;
    claims = s_.claims.size();
    cursor = s_.evidenceCursor;
  }
  return goals::stateJSON(rec, claims, catalogOf(readEvents(), cursor, rec->turnCount));
}

// Stamps the goal's time and emits one event. Callers change `s_` first, since the payload and the
// snapshot are both taken from it here.
void GoalController::persist(Held& held, std::string_view actionText, const std::optional<std::string>& objective,
                             JSONObject extra) {
  if (s_.rec) s_.rec->updatedAt = now();
  emit(held, recordPayload(actionText, s_.rec, objective, s_.blockerKind, std::move(extra)));
}

void GoalController::persistVerdict(Held& held, const GoalVerdict& verdict) {
  // Unlike persist(), this leaves the goal's updatedAt alone.
  emit(held, verdictPayload(s_.rec, verdict));
}

// The unnamed Held makes callers prove they have the lock. Appending and queuing both happen under
// it, so the store and the observer get events in the same order.
void GoalController::emit(Held&, JSONObject payload) {
  SessionEvent event;
  event.type = SessionEvent::Kind::goal;
  event.uuid = ids::uuidUpper();
  event.timestamp = now();
  // The action must be read before the payload is moved into the event below.
  const auto act = payload.find("action");
  const bool clearing = act != payload.end() && act->second.asString() && *act->second.asString() == action::clear;
  event.payload = JSONValue(std::move(payload));
  // A failed append loses the event on disk only; the change stands and the observer still hears of it.
  (void)store_.append(event, sessionID_);
  // Taken now and not at delivery, so each queued event keeps the state that went with it even
  // when later changes are already waiting.
  GoalSnapshot snapshot = snapshotHeld();
  if (clearing) snapshot.record.reset();
  if (observer_) outbox_.emplace_back(std::move(event), std::move(snapshot));
}

}  // namespace quv::goals
