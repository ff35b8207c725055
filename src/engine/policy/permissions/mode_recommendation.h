// ModeRecommendation: asks a language model which of the modes default, acceptEdits and plan suits a
// session, from a short sample of it (mode, folder, latest prompts, tools used), with a one-line reason.
#pragma once

#include <expected>
#include <stop_token>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/clock.h"
#include "engine/foundation/message.h"
#include "engine/foundation/model_provider.h"
#include "engine/policy/permissions/permission_mode.h"

namespace quv::mode_recommendation {

struct Suggestion {
  PermissionMode mode = PermissionMode::defaultMode;
  std::string reason;  // at most 160 scalars, may be empty
  friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

struct Failure {
  // What went wrong, for the user's words: the model call failed or timed out, its stream ended early, it
  // answered nothing, or it answered a mode outside the candidates.
  enum class Kind { call, stream, nothing, outside };
  std::string message;
  Kind kind = Kind::call;
  const std::string& describe() const { return message; }
  friend bool operator==(const Failure&, const Failure&) = default;
};

extern const std::string_view system;

// What the prompt reads of a transcript: the user prompts and the tool uses, in order.
struct Sample {
  std::vector<std::string> prompts;            // non-blank user text blocks, as written
  std::vector<std::pair<std::string, int>> tools;  // tool name and uses, in order of first use

  void addUser(std::span<const Block> blocks);
  void addAssistant(std::span<const Block> blocks);
};

// Reads user and assistant records of any transcript record type with a `type` of kind `Kind::user`
// or `Kind::assistant` and optional `blocks` (the session store's events).
template <class Event>
Sample sample(const std::vector<Event>& events) {
  Sample out;
  for (const auto& event : events) {
    if (!event.blocks) continue;
    if (event.type == Event::Kind::user) out.addUser(*event.blocks);
    if (event.type == Event::Kind::assistant) out.addAssistant(*event.blocks);
  }
  return out;
}

std::string prompt(std::string_view cwd, PermissionMode current, const Sample& sample);
template <class Event>
std::string prompt(std::string_view cwd, PermissionMode current, const std::vector<Event>& events) {
  return prompt(cwd, current, sample(events));
}

std::expected<Suggestion, Failure> parse(std::string_view answer);

std::expected<Suggestion, Failure> recommend(ModelProvider& provider, const std::string& model, std::string_view cwd,
                                             PermissionMode current, const Sample& sample, double timeoutSeconds,
                                             std::stop_token stop = {}, Clock& clock = Clock::system());
template <class Event>
std::expected<Suggestion, Failure> recommend(ModelProvider& provider, const std::string& model, std::string_view cwd,
                                             PermissionMode current, const std::vector<Event>& events,
                                             double timeoutSeconds, std::stop_token stop = {},
                                             Clock& clock = Clock::system()) {
  return recommend(provider, model, cwd, current, sample(events), timeoutSeconds, stop, clock);
}

}  // namespace quv::mode_recommendation
