// What the auto-mode classifier is shown: its system prompt and the user message written from the
// session's user messages, its earlier tool calls and the pending call, each cut to a bounded length.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"

namespace quv::auto_classifier {

struct Call {
  std::string tool;
  JSONValue input;
  friend bool operator==(const Call&, const Call&) = default;
};

struct Input {
  std::vector<std::string> userMessages;  // oldest first
  std::vector<Call> history;              // earlier tool calls, oldest first
  Call action;                            // the pending call
  friend bool operator==(const Input&, const Input&) = default;
};

extern const std::string_view systemPrompt;
inline constexpr std::string_view keyFields[] = {"file_path", "notebook_path", "path", "url", "directory", "command"};

std::string prompt(const Input& input);
std::string text(const Call& call);
// False only for an object input whose "command" string is too long to be shown whole.
bool fits(const Call& call);

}  // namespace quv::auto_classifier
