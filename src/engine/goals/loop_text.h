// The texts the user sees about loop jobs, byte for byte in one place: what "/loop" answers when it
// adds, lists or stops jobs, and the one message a tick builds itself (`waited`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/goals/loop_jobs.h"

namespace quv::loop_text {

// A due job has been held back for a whole interval: "↻ loop #2 has waited since 14:05: …". The time is
// written "HH:mm" on a 24-hour clock in `timeZone`, an ICU zone id such as "UTC" or "Asia/Seoul".
std::string waited(std::int64_t id, WallTime since, std::string_view why, std::string_view prompt,
                   std::string_view timeZone);

// The lines a tick posts to the session: a run starting, a job past its end.
std::string running(std::int64_t id, std::int64_t run, std::string_view prompt);
std::string ended(std::int64_t id, std::string_view prompt);
// A due prompt the session refused (`cannotTake` when the refusal gave no reason),
// and a slash command a paired device may not use either.
inline constexpr std::string_view cannotTake = "the session cannot take a message now";
std::string notSent(std::string_view reason);
std::string notFromLoop(std::string_view prompt);
// Why a session cannot take a loop run now.
inline constexpr std::string_view busyApproval = "a permission question is open";
inline constexpr std::string_view busyRunning = "the session is running";
inline constexpr std::string_view busyCompacting = "a compaction is running";

// Why the text after "/loop" gives no job.
inline constexpr std::string_view missingPrompt = "what to run is missing — /loop [interval] <prompt or /command>";
inline constexpr std::string_view loopInLoop = "a loop cannot start loops";

// The answers of `add`, `list` and `stop`.
std::string added(const LoopJobs::Job& job, bool defaulted);
std::string refused(std::string_view failure);
std::string tooMany(std::size_t limit);
std::string listing(const std::vector<LoopJobs::Job>& jobs);
std::string noneRunning();
std::string stoppedAll(std::size_t count);
std::string stopped(const LoopJobs::Job& job);
std::string noSuchLoop(std::string_view argument);

}  // namespace quv::loop_text
