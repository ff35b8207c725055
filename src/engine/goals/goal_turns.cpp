// The goal's part in a run: the decision at the end of each turn without tool calls, the verifier calls
// and the evidence checkpoints. `lock` is released around every model call and the state read again
// afterwards.
#include <chrono>

#include "engine/base/saturating.h"
#include "engine/goals/goal_catalog.h"
#include "engine/goals/goal_checkpoint.h"
#include "engine/goals/goal_controller.h"
#include "engine/goals/goal_events.h"
#include "engine/goals/goal_messages.h"
#include "engine/goals/goal_prompts.h"

namespace quv::goals {
namespace {

// Consecutive not_met verdicts on segments without a tool call before the goal pauses.
constexpr std::int64_t kNoProgressLimit = 3;
constexpr std::int64_t kBlockerRepeatLimit = 3;

// Whole milliseconds from `from` to `to`; a clock that went back counts nothing.
std::int64_t millisBetween(WallTime from, WallTime to) {
  if (to <= from) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// A budget of zero or less means no limit, and reaching a budget already counts: 5 used of 5 is
// spent, 5 used of 0 is not.
bool spent(std::int64_t used, std::int64_t budget) { return budget > 0 && used >= budget; }

}  // namespace

// Finds the goal a late verdict may still be applied to: same id as before the model call and
// still active. Null means it was paused, replaced or cleared while the lock was out. The pointer
// leads into `s_.rec`, so it is good only while the caller holds the lock.
GoalRecord* GoalController::driven(std::string_view goalID) {
  if (!s_.rec || s_.rec->id != goalID || s_.rec->status != GoalStatus::active) return nullptr;
  return &*s_.rec;
}

// Shared by the ordinary verdict and the proposal verdict: a failed judgement pauses the goal and
// gives null, a good one is charged and recorded. The returned pointer leads into `judged`, which
// must outlive its use.
const GoalVerdict* GoalController::takeVerdict(Held& held, GoalRecord& r,
                                               const std::expected<Judged, GoalError>& judged,
                                               const std::stop_token& stop, std::optional<std::int64_t> segmentTools) {
  if (!judged) {
    r.lastReason = judged.error().message;
    // A stopped call comes back as an error as well, so the stop token is what tells an interrupt
    // from a verifier failure.
    pauseHeld(held, stop.stop_requested() ? GoalCause::interrupt : GoalCause::verifierFailed);
    return nullptr;
  }
  const GoalVerdict& verdict = judged->verdict;
  // The verifier's own tokens count against the goal, and they are added before nextTurn compares
  // the total with the token budget.
  r.tokensUsed = saturatingAdd(r.tokensUsed, judged->tokens);
  r.lastReason = verdict.reason;
  // Counted before the verdict is written, so the event carries the count a reopened session resumes with.
  if (segmentTools) {
    // With two idle turns counted, a not_met after zero tool calls makes three and reaches the
    // limit; a single tool call or another decision puts the count back to 0.
    r.noProgressTurns =
        verdict.decision == GoalVerdict::notMet && *segmentTools == 0 ? saturatingAdd(r.noProgressTurns, 1) : 0;
  }
  persistVerdict(held, verdict);
  return &verdict;
}

// Copies what a model call needs while the lock is held, so the call itself can run without
// touching `s_`.
GoalController::Judging GoalController::judging() const {
  return Judging{s_.verifier, s_.rec ? s_.rec->objective : std::string(), s_.claims, s_.verifierTimeout};
}

// Text returned here is the prompt that carries the run on; nullopt ends the run. The bookkeeping
// and the checks before the verdict happen in one locked block, the verdict is applied in a
// second, and a due checkpoint is followed by a third.
std::optional<std::string> GoalController::nextTurn(const std::string& /*finalText*/, std::int64_t segmentTools,
                                                    std::int64_t turns, const Usage& usage, std::stop_token stop) {
  std::string goalID;
  std::optional<GoalProposal> proposal;
  Judging call;
  {
    Held held(*this);
    if (!s_.rec || s_.rec->status != GoalStatus::active) return std::nullopt;
    GoalRecord& r = *s_.rec;
    const std::int64_t tokens = saturatingAdd(usage.inputTokens, usage.outputTokens);
    // `turns` and `usage` are running totals, so only the growth since the last call is added: 7
    // turns against a baseline of 5 add 2. The baselines move straight afterwards, or the same
    // turns would be charged twice.
    r.turnCount = saturatingAdd(r.turnCount, saturatingSub(turns, s_.runTurns0));
    r.tokensUsed = saturatingAdd(r.tokensUsed, saturatingSub(tokens, s_.runTokens0));
    s_.runTurns0 = turns;
    s_.runTokens0 = tokens;
    const WallTime at = now();
    if (s_.lastActivity) r.activeTimeMS = saturatingAdd(r.activeTimeMS, millisBetween(*s_.lastActivity, at));
    s_.lastActivity = at;

    // Must come before the active-time check: that budget stays spent, so the goal would otherwise
    // be asked to wind down again instead of finishing.
    if (r.windDown) {
      finishWindDownHeld(held);
      return std::nullopt;
    }
    // Checked before any verifier call, unlike the turn and token budgets, which wait for the
    // verdict.
    if (spent(r.activeTimeMS, r.activeTimeBudgetMS)) {
      windDownHeld(held, GoalCause::activeTime);
      return windDownPrompt(*s_.rec);
    }
    goalID = r.id;
    // Taken out of the state so that it is judged once; verifyProposal puts it back if the goal
    // stops being driven meanwhile. A proposal that is not terminal stays pending.
    if (s_.pending && s_.pending->isTerminal()) {
      proposal = std::move(*s_.pending);
      s_.pending.reset();
    }
    call = judging();
  }
  if (proposal) return verifyProposal(*proposal, goalID, call, stop);

  const auto judged = verify(call, stop);
  std::string feedback;
  {
    Held held(*this);
    // The goal may have changed while the model was answering, so the record is looked up again by
    // id instead of being kept across the call.
    GoalRecord* r = driven(goalID);
    if (!r) return std::nullopt;
    const GoalVerdict* answered = takeVerdict(held, *r, judged, stop, segmentTools);
    if (!answered) return std::nullopt;
    const GoalVerdict& verdict = *answered;
    if (verdict.decision == GoalVerdict::met) {
      settle(held, GoalStatus::complete);
      return std::nullopt;
    }
    if (verdict.decision == GoalVerdict::impossible) {
      settle(held, GoalStatus::impossible);
      return std::nullopt;
    }
    if (verdict.decision == GoalVerdict::waiting) {
      pauseHeld(held, GoalCause::awaitingUser);
      return std::nullopt;
    }
    // Budgets come after the verdict so that the last allowed turn can still succeed: at turn 10
    // of 10, met completes the goal and not_met winds it down.
    if (spent(r->turnCount, r->turnBudget)) {
      windDownHeld(held, GoalCause::turnBudget);
      return windDownPrompt(*s_.rec);
    }
    if (spent(r->tokensUsed, r->tokenBudget)) {
      windDownHeld(held, GoalCause::tokenBudget);
      return windDownPrompt(*s_.rec);
    }
    if (r->noProgressTurns >= kNoProgressLimit) {
      pauseHeld(held, GoalCause::noProgress);
      return std::nullopt;
    }
    if (saturatingSub(r->turnCount, s_.lastCheckpointTurn) <= checkpointEvery) {
      return continuationPrompt(*r, verdict.reason);
    }
    // Kept apart from `lastReason`, which a failing checkpoint overwrites, so the next prompt
    // still carries the verifier's feedback.
    feedback = verdict.reason;
  }

  // Takes the lock itself and makes a model call, hence the locked block above has to end first.
  const bool stalled = runCheckpoint(stop);
  Held held(*this);
  if (!s_.rec || s_.rec->id != goalID) return std::nullopt;
  // The goal goes on even when this checkpoint has just paused it (the next call ends the run); a pause
  // from elsewhere ends it now.
  if (s_.rec->status != GoalStatus::active && !stalled) return std::nullopt;
  return continuationPrompt(*s_.rec, feedback);
}

// Reads the transcript from the store at call time and lets `request` turn it into the text to
// judge. A missing provider or an unreadable store becomes a GoalError, which takeVerdict answers
// with a pause.
std::expected<Judged, GoalError> GoalController::judgeTranscript(
    const Judging& call, const std::string& system,
    const std::function<std::string(const std::vector<SessionEvent>&)>& request, std::stop_token stop) const {
  if (!call.verifier || !call.verifier->provider) {
    return std::unexpected(GoalError{std::string(messages::noVerifierProvider)});
  }
  auto events = store_.read(sessionID_);
  if (!events) return std::unexpected(GoalError{events.error().describe()});
  return judge(request(*events), system, *call.verifier->provider, call.verifier->model, call.timeout, std::move(stop),
               *clock_);
}

std::expected<Judged, GoalError> GoalController::verify(const Judging& call, std::stop_token stop) const {
  return judgeTranscript(
      call, std::string(verifierPrompt),
      [&](const std::vector<SessionEvent>& events) { return verdictRequest(call.objective, events); }, std::move(stop));
}

// Here met means the proposal is proven, so a blocked proposal judged met settles the goal as
// blocked. Decisions other than met and waiting are a rejection, and the goal goes on with the
// verifier's reason as feedback.
std::optional<std::string> GoalController::verifyProposal(const GoalProposal& proposal, const std::string& goalID,
                                                          const Judging& call, std::stop_token stop) {
  const auto judged = judgeTranscript(
      call, proposalPrompt(),
      [&](const std::vector<SessionEvent>& events) {
        return proposalRequest(call.objective, events, proposal, call.claims);
      },
      stop);

  Held held(*this);
  GoalRecord* r = driven(goalID);
  // The pending slot is refilled only when empty, so a newer proposal filed during the call is not
  // overwritten.
  if (!r) {
    // Paused or cleared meanwhile: the proposal was not judged after all and waits again, as the transcript
    // has it. A new goal has dropped it.
    if (!s_.pending && (!s_.rec || s_.rec->id == goalID)) s_.pending = proposal;
    return std::nullopt;
  }
  // Without a tool count the no-progress counter stays as it was.
  const GoalVerdict* answered = takeVerdict(held, *r, judged, stop, std::nullopt);
  if (!answered) return std::nullopt;
  const GoalVerdict& verdict = *answered;
  const bool blocked = proposal.kind == GoalProposal::blockedKind;
  if (verdict.decision == GoalVerdict::waiting) {
    pauseHeld(held, GoalCause::awaitingUser);
    return std::nullopt;
  }
  if (verdict.decision == GoalVerdict::met) {
    if (blocked) {
      settle(held, GoalStatus::blocked, proposal.blockerKind.empty() ? "external" : proposal.blockerKind);
    } else {
      settle(held, GoalStatus::complete);
    }
    return std::nullopt;
  }
  // Rejected blockers are counted by identical reason text. The same reason three times in a row
  // settles the goal as blocked although no verdict accepted it; reasons A, B, A leave the count
  // at 1.
  if (blocked) {
    if (proposal.reason == s_.lastBlockerReason) {
      s_.blockerRepeat = saturatingAdd(s_.blockerRepeat, 1);
    } else {
      s_.lastBlockerReason = proposal.reason;
      s_.blockerRepeat = 1;
    }
    if (s_.blockerRepeat >= kBlockerRepeatLimit) {
      settle(held, GoalStatus::blocked, "repeated");
      return std::nullopt;
    }
  }
  return continuationPrompt(*r, verdict.reason);
}

// Returns true only when this call paused the goal for stalling, which lets nextTurn tell its own
// pause from one made elsewhere.
bool GoalController::runCheckpoint(std::stop_token stop) {
  std::optional<GoalVerifierTarget> verifier;
  std::string cursor;
  std::string objective;
  std::int64_t turn = 0;
  double timeout = 0;
  {
    std::lock_guard guard(lock);
    verifier = s_.verifier;
    cursor = s_.evidenceCursor;
    objective = s_.rec ? s_.rec->objective : std::string();
    turn = s_.rec ? s_.rec->turnCount : 0;
    timeout = static_cast<double>(s_.options.checkpointTimeoutSeconds);
  }
  struct Compressed {
    std::vector<GoalClaim> claims;
    std::string cursor;
  };
  // Gathers each way to fail into one result, so a missing provider, an empty catalogue, a failed
  // call and an answer without claims all count as the same kind of stall.
  const auto outcome = [&]() -> std::expected<Compressed, std::string> {
    if (!verifier || !verifier->provider) return std::unexpected(std::string(messages::checkpointNoProvider));
    const std::vector<GoalEvidence> catalog = catalogOf(readEvents(), cursor, turn);
    if (catalog.empty()) return std::unexpected(std::string(messages::checkpointEmptyCatalog));
    auto answer = ask(checkpointRequest(objective, catalog), std::string(checkpointPrompt), *verifier->provider,
                      verifier->model, timeout, std::move(stop), *clock_);
    if (!answer) return std::unexpected(describe(answer.error()));
    std::vector<GoalClaim> claims = parseClaims(answer->text);
    if (claims.empty()) return std::unexpected(std::string(messages::checkpointNoClaims));
    // The last record's uuid becomes the cursor handed to catalogOf next time. The check for an
    // empty catalogue above is what makes back() valid.
    return Compressed{std::move(claims), catalog.back().uuid};
  }();

  // The claims and the cursor belong to the session, so they apply even when the goal changed meanwhile.
  Held held(*this);
  if (outcome) {
    s_.checkpointStalls = 0;
    s_.claims = outcome->claims;
    s_.evidenceCursor = outcome->cursor;
    s_.lastCheckpointTurn = s_.rec ? s_.rec->turnCount : 0;
    emit(held, checkpointPayload(s_.rec ? s_.rec->id : "", s_.evidenceCursor, s_.claims));
    return false;
  }
  // A failure leaves claims, cursor and `lastCheckpointTurn` alone, so the checkpoint stays due
  // and is tried again after a later verdict; one success clears the count.
  s_.checkpointStalls = saturatingAdd(s_.checkpointStalls, 1);
  if (s_.rec) s_.rec->lastReason = messages::checkpointFailed(outcome.error());
  if (s_.checkpointStalls < checkpointStallLimit || !s_.rec || s_.rec->status != GoalStatus::active) return false;
  pauseHeld(held, GoalCause::checkpointStalled);
  return true;
}

}  // namespace quv::goals
