// Building blocks of the telemetry tests: a run trace on a manual clock, run events, span look-ups.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/clock.h"
#include "engine/telemetry/run_trace.h"

namespace quv::test {

inline TraceOptions langfuseOptions(bool sendPrompts = false, bool redact = false, std::int64_t maxOutput = 2000) {
  return TraceOptions{TraceOptions::Shape::langfuse, sendPrompts, redact, maxOutput, {"u@h", "os"}, "proj"};
}

namespace events {
inline EngineEvent started(std::string id, std::string name = "Read", JSONValue input = JSONObject{}) {
  return {EngineEvent::ToolStarted{std::move(id), std::move(name), std::move(input)}};
}
inline EngineEvent waited(std::string id, double seconds) {
  return {EngineEvent::PermissionWaited{std::move(id), seconds}};
}
inline EngineEvent ended(std::string id, double secondsAgo) {
  return {EngineEvent::ToolEnded{std::move(id), secondsAgo}};
}
inline EngineEvent finished(std::string id, std::string output = "ok", bool isError = false) {
  return {EngineEvent::ToolFinished{std::move(id), ToolOutput{std::move(output), isError, {}}}};
}
inline EngineEvent result(RunResult::Subtype subtype, std::optional<std::string> errorKind = std::nullopt,
                          std::optional<std::string> terminalReason = std::nullopt) {
  RunResult r;
  r.subtype = subtype;
  r.numTurns = 2;
  r.usage = Usage{100, 20};
  r.errorKind = std::move(errorKind);
  r.terminalReason = std::move(terminalReason);
  return {EngineEvent::Result(std::move(r))};
}
}  // namespace events

// A trace of session "S1" on its own manual clock.
struct TraceRig {
  explicit TraceRig(TraceOptions options, std::string prompt = "  fix the bug \n")
      : trace(std::make_shared<RunTrace>("S1", std::move(prompt), std::move(options), &clock)) {}

  ManualClock clock;
  std::shared_ptr<RunTrace> trace;

  // Every span handed to the send function, batch by batch.
  std::vector<std::vector<TraceSpan>> sent;
  void attachRecorder() {
    trace->attach([this](std::vector<TraceSpan> batch) { sent.push_back(std::move(batch)); });
  }
  // The spans recorded so far, root left out.
  std::vector<TraceSpan> children() const {
    auto all = trace->spans();
    if (!all.empty()) all.erase(all.begin());
    return all;
  }
};

// The attribute of that key, when the span has it.
inline std::optional<JSONValue> attr(const TraceSpan& span, std::string_view key) {
  auto it = span.attributes.find(key);
  if (it == span.attributes.end()) return std::nullopt;
  return it->second;
}

inline bool isHex(const std::string& text, std::size_t length) {
  return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace quv::test
