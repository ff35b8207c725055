// Hooks: the hook runner of one session. For an event it picks the configured hooks that apply, runs
// each with "/bin/bash" "-c" and the event's JSON on standard input, and folds the results into one
// HookOutcome (block, permission decision, context for the model, failures).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/policy/hooks/hook_config.h"

namespace quv {

struct HookOutcome {
  bool blocked = false;
  std::string reason;
  std::optional<std::string> decision;  // "allow", "ask" or "deny"
  std::string decisionReason;
  std::string context;
  std::vector<std::string> errors;

  // Folds one hook's result in: exit code 2 blocks, 0 may carry a JSON decision, others are errors.
  void add(std::int32_t exitCode, std::string_view stdoutText, std::string_view stderrText);
  // The first non-empty text, or the empty text.
  static std::string first(std::initializer_list<std::string_view> texts);
  // "allow" 1, "ask" 2, "deny" 3, anything else 0.
  static int strength(std::string_view decision);

  friend bool operator==(const HookOutcome&, const HookOutcome&) = default;
};

// What one hook command gave back.
struct HookRun {
  std::int32_t exitCode = 0;
  std::string stdoutText;
  std::string stderrText;
  friend bool operator==(const HookRun&, const HookRun&) = default;
};

struct Hooks {
  static constexpr double defaultTimeout = 30;
  // What a hook prints is read up to this many bytes per stream; more is cut with a note.
  static constexpr std::size_t maxOutputBytes = 1u << 20;
  static constexpr std::string_view outputCutNote = "\n[hook output cut at 1 MiB]";

  HookConfig config;
  std::string sessionID;
  std::string cwd;
  double timeout = defaultTimeout;  // seconds, per hook command
  std::string shell = "/bin/bash";
  // Between the SIGTERM that stops a hook and the SIGKILL that follows it.
  std::chrono::nanoseconds killGrace = std::chrono::seconds(2);

  // Runs the event's hooks one after another and folds their results. Never fails. `tool` is the tool
  // name for the tool events and empty otherwise.
  HookOutcome fire(HookEvent event, std::string_view tool, const JSONObject& payload, std::stop_token stop = {}) const;
  // The hooks of the event that apply to `tool`, in configured order.
  std::vector<HookDefinition> selected(HookEvent event, std::string_view tool) const;
  // The standard input of the event's hooks.
  std::string input(HookEvent event, const JSONObject& payload) const;
  // One command with `input` on standard input, in the private temporary folder's files. Never fails.
  HookRun run(const std::string& command, std::string_view input, std::stop_token stop = {}) const;

  // Names of the runner's temporary files: prefix, a UUID and one of the extensions.
  static constexpr std::string_view filePrefix = "vizivedid-hook-";
};

}  // namespace quv
