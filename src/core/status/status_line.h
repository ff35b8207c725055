// StatusLine: the parts of the chat's status bar (model, mode, context use, tokens, cost, tasks, persona,
// turn and run time), each with its tooltip, and the number and duration forms that the status and
// context reports, goal rows and sub-agent rows share. None of them depends on the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/status/compact_plan.h"
#include "engine/agent/compaction.h"
#include "engine/policy/permissions/permission_mode.h"
#include "engine/proc/sandbox.h"
#include "engine/providers/model_pricing.h"

namespace quv {

struct StatusLine {
  struct Part {
    std::string text;
    std::string help;  // the tooltip
    friend bool operator==(const Part&, const Part&) = default;
  };

  // The selected session's values the bar is built from.
  struct Input {
    std::optional<std::string> model;
    PermissionMode mode = PermissionMode::defaultMode;
    SessionUsage usage;
    std::optional<std::int64_t> contextWindow;
    std::optional<std::int64_t> turn;   // model calls of the running run; nothing when none runs
    std::optional<double> elapsed;      // seconds since the run started; nothing when none runs
    std::optional<CompactPlan> compact;  // nothing: enabled, the context window, default threshold
    std::optional<sandbox::Detection> sandbox;
    std::optional<ModelPricing> pricing;
    std::int64_t tasks = 0;     // background sub-agent tasks
    std::int64_t maxTurns = 0;  // below 1: no limit
    bool reportsCost = false;   // the provider reports the session's cost itself
    std::string persona;        // empty when none
  };

  std::vector<Part> parts;

  StatusLine() = default;
  explicit StatusLine(const Input& input);

  // "," between groups of three digits, "-" before a negative number (-1234 gives -1,234).
  static std::string exact(std::int64_t n);
  // A token count in short form: the digits below 1,000, else one decimal (a trailing ".0" dropped; whole
  // from 100 on) with "K", "M" or "B"; a negative count with a leading "-" (1,234 gives 1.2K, 999,999 1M).
  static std::string compact(std::int64_t n);
  // A run time from whole milliseconds: "4.2s", "2m 5s", "1h 0m 42s". NaN counts as 0.
  static std::string duration(double seconds);
  // "12% 24.5K/200K" of a known window, "24.5K tok" of an unknown one (nothing or below 1).
  static std::string context(std::int64_t tokens, std::optional<std::int64_t> window);
  // part × 100 ÷ whole in floating point, rounded half away from zero; whole must be above 0.
  static std::int64_t percent(std::int64_t part, std::int64_t whole);
  // The shortest decimal that reads back as the same double, ".0" added to a whole number ("3.0", "0.25").
  static std::string shortestDecimal(double value);

  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

}  // namespace quv
