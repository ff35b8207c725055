/*
 * Turns a model error and the run's counts into one Action. decide tests in a fixed order:
 * cancellation, stream retry, overflow compaction, then fromRateLimit, which either waits or fails
 * with a message. The caller passes the same State throughout a run, since the flags and the count
 * in it are what bound the retries.
 */
#include "engine/agent/model_call_recovery.h"

#include "engine/agent/compaction.h"
#include "engine/foundation/error_kind.h"
#include "engine/foundation/pseudo_tool_call.h"
#include "engine/foundation/rate_limit.h"
#include "engine/stream/stream_idle.h"

namespace quv::model_call_recovery {

namespace {

using Kind = Action::Kind;

Action fail(std::string message) { return {Kind::fail, std::move(message), 0}; }

Action fromRateLimit(const ModelError& error, State& state, const Call& call, WallTime now) {
  const TransportFailure* transport = error.transport();
  // Written on each failure that gets here, so a stage from an earlier transport failure does not
  // linger beside a newer error.
  state.requestStage = transport ? std::optional(transport->stage) : std::nullopt;
  if (rate_limit::isLimited(error)) {
    state.errorKind = std::string(rateLimitedKind);
    // Waiting leads to a fresh start of the turn, so it needs a call that left no output. Counts 0
    // and 1 pass and retryAfterWait raises them, so a third limit in the run fails.
    if (!call.deltaSeen && call.blocksEmpty && state.rateLimitRetries <= 1) {
      std::string retryAfter;
      if (const ProviderError* p = error.provider()) {
        if (const auto* limited = std::get_if<ProviderError::RateLimited>(&p->value)) retryAfter = limited->retryAfter;
      }
      return {Kind::waitRateLimit, {}, rate_limit::wait(retryAfter, static_cast<int>(state.rateLimitRetries), now)};
    }
    return fail(std::string(rate_limit::notice));
  }
  state.errorKind = error_kind::of(error);
  if (error.isSessionRenewed()) return fail(std::string(SessionRenewed::text));
  if (pseudo_tool_call::isToolsNotSupported(error)) {
    return fail(std::string(pseudo_tool_call::toolsNotSupportedNotice));
  }
  if (auto cut = stream_idle::text(error)) return fail(*cut);
  // An overflow ends here when compaction was already used, output had begun, or there is no
  // compaction limit.
  if (compaction::isContextOverflow(error)) {
    return fail(std::string(compaction::overflowHint) + ": " + error.describe());
  }
  return fail(error.describe());
}

}  // namespace

Action decide(const ModelError& error, State& state, const Call& call, WallTime now) {
  if (call.cancelled || error.isCancellation()) return {Kind::cancel, {}, 0};
  if (const ProviderError* p = error.provider(); p && !state.streamRetried) {
    if (const auto* cut = std::get_if<ProviderError::StreamCut>(&p->value)) {
      state.streamRetried = true;
      return {Kind::retryStream, cut->end == StreamEnd::idleTimeout ? "idle_timeout" : "truncated", 0};
    }
  }
  // An answer whose connection broke (or went quiet) after its head is cut short as much as one that closed
  // early: it is asked again once the same way.
  if (const TransportFailure* t = error.transport(); t && !state.streamRetried &&
                                                    t->stage == TransportStage::headReceived &&
                                                    t->kind != TransportFailure::Kind::canceled) {
    // Shares its flag with the cut above, so a turn gets one retry whichever way its stream broke.
    state.streamRetried = true;
    return {Kind::retryStream, "truncated", 0};
  }
  if (!state.overflowCompacted && !call.deltaSeen && call.blocksEmpty && call.compactAt &&
      compaction::isContextOverflow(error)) {
    // Set before the compaction runs, so a second overflow falls through to the failure text
    // instead of compacting again.
    state.overflowCompacted = true;
    return {Kind::compactOverflow, {}, 0};
  }
  return fromRateLimit(error, state, call, now);
}

// Enters past the retry and compaction steps, so a failed compaction cannot lead to another one.
Action continueAfterCompaction(const ModelError& error, State& state, const Call& call, WallTime now) {
  if (call.cancelled) return {Kind::cancel, {}, 0};
  return fromRateLimit(error, state, call, now);
}

bool retryAfterWait(State& state, bool cancelled) {
  if (cancelled) return false;
  ++state.rateLimitRetries;
  return true;
}

}  // namespace quv::model_call_recovery
