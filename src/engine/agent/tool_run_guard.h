// The guard around one tool run: the tool works on a thread of its own; when the run is stopped it gets
// a grace period to end and is otherwise left running with an error output, and a call that overruns
// its own "timeout_ms" is reported as stuck. FirstOutput is where the tool, the grace timer and the
// waiting caller meet.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/foundation/tool.h"

namespace quv {

// One-shot: the first output offered is kept, later offers are dropped.
class FirstOutput final {
 public:
  // Gives whether this offer is the one kept.
  bool offer(ToolOutput output);
  // The kept output, waiting for the first offer.
  ToolOutput value();

 private:
  std::mutex lock;
  std::condition_variable offered_;
  std::optional<ToolOutput> output_;
};

namespace tool_run_guard {

// The grace a stopped tool gets before it is left running.
inline constexpr double stopGrace = 3.0;

using StuckCallback = std::function<void(const std::string& tool)>;

// "3s" for whole seconds, "2.5s" (one decimal) otherwise.
std::string graceText(double seconds);
// The output of a tool left running after a stop.
std::string leftRunningText(std::string_view tool, double grace);
// The input's own time-out in milliseconds when it arms the stuck watch: a whole "timeout_ms" of at least 1.
std::optional<std::int64_t> ownTimeoutMillis(const JSONValue& input);

// Calls `report(tool)` once the input's own time-out plus `after` seconds have passed on `clock`, unless
// disarmed first; gives the disarm function (which does nothing when no watch was armed).
std::function<void()> watchStuck(const std::string& tool, const JSONValue& input, double after, StuckCallback report,
                                 Clock& clock = Clock::system());

// Runs the tool and gives its output. Once `stop` is requested the tool's own stop token is requested
// and, when it has not answered within `grace` seconds on `clock`, the call gives the left-running
// error and reports the tool through `stuck` (at most once, together with the time-out watch). Never
// fails; a tool left running keeps its thread and its late output is dropped.
ToolOutput runOrLeave(std::shared_ptr<Tool> tool, const JSONValue& input, const ToolContext& context, double grace,
                      StuckCallback stuck, double stuckAfter, std::stop_token stop, Clock& clock = Clock::system());

}  // namespace tool_run_guard

}  // namespace quv
