// The away recap: a one-line summary of where a session stands, asked of the session's own model when
// the user comes back after a break (or types /recap). These are the stateless rules: the switch, the
// prompt built from the transcript's rows, the side request, collecting its answer and cleaning it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/model_provider.h"
#include "engine/foundation/model_request.h"
#include "engine/foundation/usage.h"
#include "engine/json/json_value.h"

namespace quv::recap {

inline constexpr std::chrono::seconds awayAfter{180};
inline constexpr std::int64_t minTurns = 3;
inline constexpr std::size_t maxChars = 400;
inline constexpr std::size_t maxItems = 40;
inline constexpr std::size_t textLimit = 1500;
inline constexpr std::int64_t maxTokens = 1024;
extern const std::string_view system;

enum class RowKind { user, assistant, tool };

// One line of the session as the transcript view shows it: a user message, an answer, or a tool call
// (of whose text only the first line is used).
struct Row {
  RowKind kind = RowKind::user;
  std::string text;
  friend bool operator==(const Row&, const Row&) = default;
};

struct Answer {
  std::string text;
  std::optional<Usage> usage;
};

// Automatic recaps are on unless QUV_AWAY_SUMMARY says 0, false or off; otherwise a boolean setting
// decides, and anything else counts as on.
bool isOn(const std::optional<JSONValue>& setting, const std::optional<std::string>& env);
std::int64_t userTurns(const std::vector<Row>& rows);
// The user message of the recap request; nothing when there is no user row to recap.
std::optional<std::string> prompt(const std::vector<Row>& rows);
ModelRequest request(std::string_view model, std::string_view prompt);
// Runs the request and collects the text (deltas, else finished text blocks) and the last usage. A failed
// or cancelled stream gives empty text and the usage seen so far; never fails.
Answer ask(ModelProvider& provider, std::string_view model, std::string_view prompt, std::stop_token stop = {});
// One plain line: white space folded, quotes and a leading "※" stripped, controls removed, at most
// `maxChars` scalars.
std::string clean(std::string_view answer);
// The notice shown to the user.
std::string line(std::string_view cleaned);

}  // namespace quv::recap
