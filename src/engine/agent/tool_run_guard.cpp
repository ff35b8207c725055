/*
 * Puts a tool on a detached thread and waits on a one-shot slot filled by whichever comes first:
 * the tool's output or, after a stop, the grace timer's error. The slot, the tool's own stop
 * source and the once-only stuck report are shared by pointer among these threads. The loser of
 * the race finds the slot taken, so the caller gets exactly one output.
 */
#include "engine/agent/tool_run_guard.h"

#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "engine/agent/stuck_report.h"

namespace quv {

bool FirstOutput::offer(ToolOutput output) {
  {
    std::lock_guard g(lock);
    if (output_) return false;
    output_ = std::move(output);
  }
  offered_.notify_all();
  return true;
}

ToolOutput FirstOutput::value() {
  std::unique_lock g(lock);
  offered_.wait(g, [&] { return output_.has_value(); });
  // Gives a copy and leaves the slot filled, so a late offer is still refused.
  return *output_;
}

namespace tool_run_guard {

std::string graceText(double seconds) {
  // The size bound keeps the cast within int64; larger and non-finite values take the decimal
  // form.
  if (std::isfinite(seconds) && seconds == std::floor(seconds) && std::fabs(seconds) < 1e15) {
    return fmt::format("{}s", static_cast<std::int64_t>(seconds));
  }
  return fmt::format("{:.1f}s", seconds);
}

std::string leftRunningText(std::string_view tool, double grace) {
  return fmt::format("{}: stopped, but the tool did not end within {} and was left running", tool,
                     graceText(grace));
}

std::optional<std::int64_t> ownTimeoutMillis(const JSONValue& input) {
  const JSONObject* object = input.asObject();
  if (!object || object->empty()) return std::nullopt;
  const JSONValue* member = input.find("timeout_ms");
  const double* number = member ? member->asNumber() : nullptr;
  // Beyond 2^53 a double holds no odd integers and beyond 2^63 no int64: such time-outs arm nothing.
  if (!number || !std::isfinite(*number) || *number != std::nearbyint(*number) || *number < 1 || *number > 9e15) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(*number);
}

std::function<void()> watchStuck(const std::string& tool, const JSONValue& input, double after, StuckCallback report,
                                 Clock& clock) {
  const auto millis = ownTimeoutMillis(input);
  // Callers get a callable either way and can disarm without checking.
  if (!millis || !report) return [] {};
  // A "timeout_ms" of 1500 with `after` 2 waits 3.5 seconds; a negative `after` counts as 0.
  const double seconds = static_cast<double>(*millis) / 1000.0 + std::max(0.0, after);
  const Duration delay = durationFromSeconds(seconds);
  // The report reads the process table and writes a file: it runs on a thread of its own, so disarming
  // never waits for it.
  auto watch = std::make_shared<std::jthread>([&clock, delay, tool, report = std::move(report)](std::stop_token stop) {
    if (clock.sleepFor(delay, stop)) std::thread([tool, report] { report(tool); }).detach();
  });
  return [watch] {
    watch->request_stop();
    // A thread joining itself would deadlock, and a second disarm finds nothing left to join.
    if (watch->joinable() && watch->get_id() != std::this_thread::get_id()) watch->join();
  };
}

ToolOutput runOrLeave(std::shared_ptr<Tool> tool, const JSONValue& input, const ToolContext& context, double grace,
                      StuckCallback stuck, double stuckAfter, std::stop_token stop, Clock& clock) {
  auto first = std::make_shared<FirstOutput>();
  auto toolStop = std::make_shared<std::stop_source>();
  // Captures by value, because a tool left running outlives this call and its arguments.
  std::thread([tool, input, context, first, token = toolStop->get_token()] {
    first->offer(tool->run(input, context, token));
  }).detach();

  auto once = std::make_shared<StuckOnce>(std::move(stuck));
  const std::string name = tool->spec().name;
  auto disarm = watchStuck(name, input, stuckAfter, [once](const std::string& n) { once->fire(n); }, clock);

  std::jthread graceTimer;
  ToolOutput output;
  {
    // Runs at once on this thread if the stop was already requested, otherwise on the thread
    // requesting it. The enclosing block matters: destroying the callback waits for one in
    // progress on another thread, so `graceTimer` is no longer being assigned when it is examined
    // below.
    std::stop_callback onStop(stop, [&] {
      toolStop->request_stop();
      graceTimer = std::jthread([&clock, grace, first, once, name](std::stop_token timerStop) {
        if (!clock.sleepFor(durationFromSeconds(grace), timerStop)) return;
        // Reports only if the error won the slot; a tool that answered just in time is not stuck.
        if (first->offer(ToolOutput::error(leftRunningText(name, grace)))) once->fire(name);
      });
    });
    output = first->value();
  }
  // Cuts the remaining grace short, so a tool that ends quickly after a stop does not hold the
  // caller.
  if (graceTimer.joinable()) {
    graceTimer.request_stop();
    graceTimer.join();
  }
  disarm();
  return output;
}

}  // namespace tool_run_guard

}  // namespace quv
