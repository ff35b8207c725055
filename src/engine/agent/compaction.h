// Compaction: keeps a conversation inside the model's context window. Old tool outputs give way to a
// marker (their calls' long strings are shortened), and when that is not enough the session's own model
// summarises the conversation into one message followed by the last messages. Also the tests for a
// context overflow and for an answer cut by the output limit.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/foundation/message.h"
#include "engine/foundation/model_error.h"
#include "engine/foundation/model_provider.h"
#include "engine/foundation/usage.h"
#include "engine/json/json_value.h"
#include "engine/session/session_event.h"

namespace quv {

// Why a compaction gave no conversation: the summary call failed, or its summary was empty.
struct CompactionFailure {
  struct EmptySummary {
    friend bool operator==(const EmptySummary&, const EmptySummary&) = default;
  };
  std::variant<ModelError, EmptySummary> value;

  bool isCancellation() const;
  std::string describe() const;
  friend bool operator==(const CompactionFailure&, const CompactionFailure&) = default;
};

namespace compaction {

inline constexpr int keptToolResults = 4;
inline constexpr int keptMessages = 2;
inline constexpr std::string_view removedOutput = "[tool output removed by compaction]";
inline constexpr std::size_t trimOver = 300;
inline constexpr std::size_t trimKeep = 200;
inline constexpr std::string_view summaryPrefix = "The conversation before this point was compacted. Summary:\n";
inline constexpr std::string_view overflowHint =
    "컨텍스트 한도에 도달했습니다 — /compact로 대화를 줄이거나 /clear로 새 세션에서 다시 요청하세요";
inline constexpr std::string_view stopMaxTokens = "max_tokens";
inline constexpr std::string_view truncatedNotice =
    "응답이 출력 한도에 걸려 잘렸습니다 — 이어서 쓰라고 하거나 /compact 뒤 다시 요청하세요";
inline constexpr std::string_view summarySystem =
    "You summarize a coding agent's conversation so the agent can continue the work without it. Keep: the user's "
    "goal and instructions, decisions made, files created or changed (with paths), the current state, and what is "
    "still to do. Be brief. Write in the user's language.";
inline constexpr std::string_view summaryOpening = "Summarize this conversation.\n\n";
inline constexpr std::string_view directiveOpening = "\n\nAlso: ";
inline constexpr std::int64_t assumedContextWindow = 131'072;

// Characters (grapheme clusters) of every block, images as 6,400, divided by 4.
std::int64_t estimatedTokens(const std::vector<Message>& messages);
// The token count at which automatic compaction starts; at least 1.
std::int64_t point(std::optional<std::int64_t> window, std::optional<double> threshold,
                   std::optional<std::int64_t> tokens);

// Limit 1 forces a summary; 0 or less never summarises unless a directive is given. `stop` cancels the
// summary call.
std::expected<std::vector<Message>, CompactionFailure> compact(const std::vector<Message>& messages,
                                                               std::int64_t limit,
                                                               const std::optional<std::string>& directive,
                                                               ModelProvider& provider, const std::string& model,
                                                               std::stop_token stop = {});
std::expected<std::vector<Message>, CompactionFailure> manual(const std::vector<Message>& messages,
                                                              std::optional<std::int64_t> window,
                                                              const std::optional<std::string>& directive,
                                                              ModelProvider& provider, const std::string& model,
                                                              std::stop_token stop = {});
// The summary message followed by the kept last messages. Kept tool results whose call was summarised
// away are left out, so every result still follows its call.
std::expected<std::vector<Message>, CompactionFailure> summarize(const std::vector<Message>& messages,
                                                                 ModelProvider& provider, const std::string& model,
                                                                 const std::optional<std::string>& directive,
                                                                 std::stop_token stop = {});
// The request that summarize sends.
ModelRequest summaryRequest(const std::vector<Message>& messages, const std::string& model,
                            const std::optional<std::string>& directive);

std::vector<Message> dropOldToolOutputs(const std::vector<Message>& messages);
JSONValue trimStrings(const JSONValue& value);
bool hasTrimMark(const JSONValue& value);

bool isContextOverflow(const ModelError& error);
// "length" or "max_tokens".
bool outputLimited(const std::optional<std::string>& stopReason);

}  // namespace compaction

// The usage shown for a session: totals over its results and the context tokens in use now.
struct SessionUsage {
  Usage total;
  std::int64_t contextTokens = 0;

  // Takes a session's events one at a time, in log order: `usage()` is then what `of` gives for them.
  class Tally {
   public:
    void add(const SessionEvent& event);
    SessionUsage usage() const;

   private:
    Usage total_;
    std::int64_t lastCall_ = 0;
    // The characters resumed after the last call's count, and the tool calls of the last message kept when it
    // is the assistant's (each is given a made-up result).
    std::int64_t resumed_ = 0;
    std::int64_t trailingCalls_ = 0;
  };

  static SessionUsage of(const std::vector<SessionEvent>& events);
  friend bool operator==(const SessionUsage&, const SessionUsage&) = default;
};

}  // namespace quv
