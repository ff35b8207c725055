// The next-prompt suggestion: after a run, one short extra request to the session's own model asks what the
// user is likely to type next, and the answer, when it passes the filter, becomes the composer's
// placeholder. This is whether to ask, the request built from the transcript, the reading of the answer
// stream, the filter and the placeholder text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings/loaded_settings.h"
#include "core/transcript/chat_item.h"
#include "engine/foundation/model_provider.h"
#include "engine/foundation/model_request.h"
#include "engine/foundation/usage.h"
#include "engine/goals/goal_record.h"

namespace quv::prompt_suggestion {

inline constexpr std::int64_t maxTokens = 1024;
inline constexpr std::string_view system =
    "You predict the next message the user will type into a coding assistant CLI.\n"
    "Reply with only that message: one short line, in the same language the user writes in, phrased as the "
    "user would type it (an instruction or request to the assistant).\n"
    "No quotes, no explanation, no markdown. If you are not confident, reply with nothing.";
// Each transcript text in the prompt is cut to this many Unicode scalar values.
inline constexpr std::size_t cutLength = 2000;
inline constexpr std::size_t maxUserMessages = 3;
// What the filter accepts.
inline constexpr std::size_t maxScalars = 120;
inline constexpr std::size_t maxWords = 20;
inline constexpr std::string_view placeholderTail = "  (Tab)";

// Not while a goal proposal waits or a goal is active.
bool mayStart(const goals::GoalSnapshot& goal);
// The setting ui.promptSuggestion: off only when it holds the boolean false.
bool isOn(const LoadedSettings& settings);
// The last (up to three) user messages and the newest answer after the newest of them; absent when there is
// no user message or no answer after it.
std::optional<std::string> prompt(const std::vector<ChatItem>& items);
ModelRequest request(std::string_view model, std::string_view prompt);

struct Answer {
  std::string text;
  std::optional<Usage> usage;
  friend bool operator==(const Answer&, const Answer&) = default;
};
// Streams the request from `provider` on the calling thread and reads it to its end: the text deltas, or
// else the finished text blocks, with the last usage reported. A failed stream gives an empty text with the
// usage so far. A stop ends the read at once and drops the stream, which cancels the provider's work.
Answer ask(ModelProvider& provider, std::string_view model, std::string_view prompt, std::stop_token stop = {});

// The answer as one clean line, or absent when it is not a usable suggestion.
std::optional<std::string> filter(std::string_view answer);
std::string placeholder(std::string_view suggestion);

}  // namespace quv::prompt_suggestion
