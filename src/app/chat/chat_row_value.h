// What one transcript row is drawn from, and when two of them draw the same. ChatRowContext is what the
// column hands every row; ChatRowValue is a row's whole input: one segment (an item on its own or a block of
// tool calls), the seconds its thinking took and the context. The column redraws a row only when its value
// changed; lengths are compared before contents, and a NaN time never equals anything.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/transcript/chat_display.h"

namespace quv::app {

struct ChatRowContext {
  bool detailsExpanded = false;
  std::optional<std::string> cwd;        // an empty folder is not an absent one
  std::optional<std::string> sessionID;
  friend bool operator==(const ChatRowContext&, const ChatRowContext&) = default;
};

// Equal when both are absent or both present and numerically equal (NaN equals nothing).
bool sameSeconds(const std::optional<double>& a, const std::optional<double>& b);

struct ChatRowValue {
  ChatSegment segment;
  // A single thinking item's seconds; for a group, those of its items by id.
  std::optional<double> thinkingSeconds;
  std::vector<std::pair<std::int64_t, double>> groupSeconds;
  ChatRowContext row;
  // Of an image row: a hash of the whole base64 text, taken once per value.
  std::uint64_t imageHash = 0;

  // The segment's value with the transcript's times for it.
  static ChatRowValue make(ChatSegment segment, const std::map<std::int64_t, double>& seconds,
                           const ChatRowContext& row);

  std::int64_t id() const { return segment.id(); }
  // Whether the row's drawing reads the context (thinking blocks, tool cards and groups).
  bool readsContext() const;

  friend bool operator==(const ChatRowValue& a, const ChatRowValue& b);
};

// Whether two values of a segment draw the same: equal, or differing only in a context the row does not read.
bool sameDrawing(const ChatRowValue& a, const ChatRowValue& b);

// The key of an image's base64 text: a 64-bit hash of all of it.
std::uint64_t imageKey(std::string_view base64);

}  // namespace quv::app
