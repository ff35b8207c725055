// What the chat draws of a transcript: items on their own and blocks of grouped tool cards with a counted
// summary (the trailing calls of a running prompt form one live block), and the small texts of tool cards,
// live calls and thinking rows. Pure functions over transcript items. Lengths count user-perceived
// characters, and a CR LF pair is one character that does not split a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/transcript/chat_item.h"
#include "engine/base/clock.h"

namespace quv {

// A block of tool cards with the thinking items between them.
struct ToolGroup {
  std::vector<ChatItem> items;
  std::string summary;  // the counted summary of the block's cards; may be empty
  bool live = false;    // the trailing calls while a run goes on

  // The complement of the first item's id (never an item's id; kept while the block grows); -1 when empty.
  std::int64_t id() const { return items.empty() ? -1 : ~items.front().id; }
  friend bool operator==(const ToolGroup&, const ToolGroup&) = default;
};

struct ChatSegment {
  std::variant<ChatItem, ToolGroup> value;

  std::int64_t id() const;
  const ChatItem* item() const { return std::get_if<ChatItem>(&value); }
  const ToolGroup* group() const { return std::get_if<ToolGroup>(&value); }
  friend bool operator==(const ChatSegment&, const ChatSegment&) = default;
};

namespace chat_display {

inline constexpr std::size_t liveCmdLines = 6;
inline constexpr std::size_t tailCount = 3;
inline constexpr std::size_t tailKeep = 8192;  // bytes of a running command's output its keeper retains
inline constexpr double tookShown = 0.1;       // seconds from which a finished card shows how long it took
inline constexpr std::size_t previewLines = 3;

// The noun of a groupable tool: tools with one key are counted together.
struct Noun {
  std::string_view key;
  std::string (*text)(std::int64_t count);
};
// The noun of "Bash", "Read", "Grep", "Glob", "WebFetch" and "WebSearch"; nullptr for every other tool.
const Noun* noun(std::string_view tool);

// Where one segment lies in the items it was made from: an item on its own, a block of done calls, or the
// live block of a running prompt's trailing calls.
struct SegmentSpan {
  std::size_t begin = 0;
  std::size_t size = 1;
  bool group = false;
  bool live = false;
  friend bool operator==(const SegmentSpan&, const SegmentSpan&) = default;
};

std::vector<ChatSegment> segments(std::span<const ChatItem> items, bool running);
// Where the segments of `items` lie, without making them: segments() is segmentOf() over each of these.
std::vector<SegmentSpan> spans(std::span<const ChatItem> items, bool running);
// The segment a span of `items` holds.
ChatSegment segmentOf(std::span<const ChatItem> items, const SegmentSpan& span);
// Where the trailing block of groupable calls that have not failed begins (thinking items passed over).
std::optional<std::size_t> liveStart(std::span<const ChatItem> items);
// The end (exclusive) of the group of done calls that starts at `from`; nothing when none starts there.
std::optional<std::size_t> groupEnd(std::span<const ChatItem> items, std::size_t from, bool running);
// "파일 3개 읽음, 패턴 2개 검색": each key's count, keys in order of first appearance.
std::string summary(std::span<const ChatItem> items);
bool foldable(std::string_view tool);
// Tools whose output is not previewed unless the call failed.
bool quiet(std::string_view tool);
// The call in progress a live block names: the newest one that has started, else the earliest one.
std::optional<ToolCard> liveCall(std::span<const ChatItem> items);
std::string liveLine(const ToolGroup& group, WallTime now);

struct ShellShown {
  std::string desc;
  std::string cmd;
  friend bool operator==(const ShellShown&, const ShellShown&) = default;
};
// The description and command of a "Bash" call, cleaned of control characters; nothing unless both are
// non-empty.
std::optional<ShellShown> shellShown(const ToolCard& card);
// "$ " and the command's lines (two blanks before every line after the first), at most six.
std::vector<std::string> commandLines(std::string_view cmd);
// "4.2초", "1분 1초", "1시간 2분 5초".
std::string callDuration(double seconds);
// "59초", "1분", "1분 1초", "1시간 0분".
std::string duration(double seconds);
// The last `count` lines of a running command's output that hold more than white space, as plain text.
std::vector<std::string> tailLines(std::string_view text, std::size_t count);

struct Preview {
  std::string lines;
  std::size_t more = 0;
  friend bool operator==(const Preview&, const Preview&) = default;
};
// The first lines of a card's output; nothing without output or for a quiet tool's call that did not fail.
std::optional<Preview> preview(const ToolCard& card);
// "✓ 3줄".
std::string lineCount(std::string_view text);
std::string thinkingHeader(std::optional<double> seconds, bool streaming);

}  // namespace chat_display
}  // namespace quv
