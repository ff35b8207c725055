// What a run does when a model call fails: retry a cut stream once per turn, compact once per run when
// the context overflowed, wait out a rate limit twice per run, or end with the user's text. The run loop
// carries out the answer; this part only decides and keeps the counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/clock.h"
#include "engine/foundation/model_error.h"
#include "engine/foundation/transport_failure.h"

namespace quv::model_call_recovery {

inline constexpr std::string_view rateLimitedKind = "rate_limited";
inline constexpr std::string_view compactionVetoed = "compaction vetoed by hook";

// The recovery counts of one run.
struct State {
  bool streamRetried = false;      // this turn; cleared when a new turn begins after tools or a continuation
  bool overflowCompacted = false;  // this run
  std::int64_t rateLimitRetries = 0;
  std::optional<std::string> errorKind;
  std::optional<TransportStage> requestStage;  // of the failure that set `errorKind`, when it was the transport's
};

// What the failed call left behind.
struct Call {
  bool deltaSeen = false;    // a text or thinking delta was emitted
  bool blocksEmpty = true;   // no finished block was collected
  bool compactAt = false;    // the agent has a compaction limit (of any value)
  bool cancelled = false;    // the run is stopped
};

struct Action {
  enum class Kind {
    cancel,           // end as cancelled
    retryStream,      // emit streamRetry(reason), drop the call, lower the turn count, start the turn again
    compactOverflow,  // run the overflow compaction, then start the turn again, or continueAfter() on failure
    waitRateLimit,    // sleep `seconds`, then retryAfterWait()
    fail,             // end as error with `message`
  };
  Kind kind = Kind::fail;
  std::string text;  // the retry reason or the error message
  double seconds = 0;
};

// Decides for a failed call's error, from the first step.
Action decide(const ModelError& error, State& state, const Call& call, WallTime now);
// Goes on deciding from the rate-limit step after the overflow compaction failed.
Action continueAfterCompaction(const ModelError& error, State& state, const Call& call, WallTime now);
// After the rate-limit wait: cancel when the run was stopped meanwhile, else count the retry (the run then
// starts the turn again).
bool retryAfterWait(State& state, bool cancelled);

}  // namespace quv::model_call_recovery
