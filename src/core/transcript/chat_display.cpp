/*
 * Decides how chat items are shown: runs of calls to certain tools fold into groups with a counted
 * summary, and commands, output and times become short texts. spans() cuts the list into index
 * ranges with liveStart() and groupEnd(), segmentOf() builds a segment from one range, and
 * segments() does both. While running, the foldable calls at the end of the list form one live
 * group, whose line comes from liveLine(). No state is kept between calls. A span holds indices,
 * so use it with the same list it was computed from.
 */
#include "core/transcript/chat_display.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "core/transcript/chat_texts.h"
#include "engine/base/text.h"
#include "engine/foundation/terminal_text.h"
#include "engine/json/json_members.h"

namespace quv {

// A segment holds either one item or a group, so without an item the group can be read directly.
std::int64_t ChatSegment::id() const {
  if (const ChatItem* single = item()) return single->id;
  return group()->id();
}

namespace chat_display {
namespace {

constexpr std::size_t kLiveLineChars = 80;
constexpr std::size_t kDescriptionMax = 100;
constexpr std::size_t kLineChars = 200;
constexpr std::string_view kFFFD = "\xEF\xBF\xBD";

using text::EmptyPieces;
using text::LineBreaks;

// The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> lines(std::string_view text, EmptyPieces empty) {
  return text::splitLines(text, LineBreaks::crlfIsOneCharacter, empty);
}

// The texts are passed as references because a string_view cannot itself be a template argument.
// Each instance is then a plain function that fits in the noun table: n = 3 gives the head, "3"
// and the tail.
template <std::string_view const& Head, std::string_view const& Tail>
std::string counted(std::int64_t n) {
  return std::string(Head) + std::to_string(n) + std::string(Tail);
}

// A failed call is still returned here; liveStart() and groupEnd() test the status themselves.
const ToolCard* groupable(const ChatItem& item) {
  const ToolCard* card = item.card();
  return card && foldable(card->name) ? card : nullptr;
}

// Every scalar kept but C0 and C1 controls (a tab and a line feed stay when line breaks are kept) and the
// bidirectional embedding, override and isolate controls.
std::string cleaned(std::string_view text, bool keepBreaks) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    // Works on scalars, not bytes, since a C1 control takes two bytes in UTF-8. A carriage return
    // is dropped even when breaks are kept, so "\r\n" becomes "\n".
    const text::ScalarAt s = text::scalarAt(text, at);
    const char32_t c = s.scalar;
    const bool kept = keepBreaks && (c == U'\t' || c == U'\n');
    const bool dropped = (c <= 0x1F && !kept) || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
                         (c >= 0x2066 && c <= 0x2069);
    if (!dropped) out.append(text.substr(at, s.length));
    at += s.length;
  }
  return out;
}

}  // namespace

// The table is static, so the returned pointer stays valid. Grep and Glob share the key "search",
// which makes summary() count them together.
const Noun* noun(std::string_view tool) {
  static constexpr std::array<std::pair<std::string_view, Noun>, 6> table{{
      {"Bash", {"shell", counted<chat_texts::shellCommands, chat_texts::shellCommandsRan>}},
      {"Read", {"read", counted<chat_texts::files, chat_texts::filesRead>}},
      {"Grep", {"search", counted<chat_texts::patterns, chat_texts::patternsSearched>}},
      {"Glob", {"search", counted<chat_texts::patterns, chat_texts::patternsSearched>}},
      {"WebFetch", {"fetch", counted<chat_texts::pages, chat_texts::pagesFetched>}},
      {"WebSearch", {"web", counted<chat_texts::webSearches, chat_texts::webSearchTimes>}},
  }};
  for (const auto& [name, entry] : table) {
    if (name == tool) return &entry;
  }
  return nullptr;
}

bool foldable(std::string_view tool) { return noun(tool) != nullptr; }

bool quiet(std::string_view tool) { return tool == "Read" || tool == "Grep" || tool == "Glob"; }

// Walks back from the end. Thinking items are stepped over without moving `start`, so the run
// begins at a call: for text, thinking, Read, thinking, Bash the result is 2. A failed call or
// other item ends the walk.
std::optional<std::size_t> liveStart(std::span<const ChatItem> items) {
  std::optional<std::size_t> start;
  for (std::size_t i = items.size(); i-- > 0;) {
    if (items[i].isThinking()) continue;
    const ToolCard* card = groupable(items[i]);
    if (!card || card->status == ToolCard::Status::failed) break;
    start = i;
  }
  return start;
}

// Returns the index after the last call of the group. Thinking between calls is included, thinking
// after the last one is not: Read, thinking, Grep, thinking, text gives 3 from index 0.
std::optional<std::size_t> groupEnd(std::span<const ChatItem> items, std::size_t from, bool running) {
  if (from >= items.size() || !groupable(items[from])) return std::nullopt;
  std::optional<std::size_t> end;
  for (std::size_t i = from; i < items.size(); ++i) {
    if (items[i].isThinking()) continue;
    const ToolCard* card = groupable(items[i]);
    if (!card || card->status == ToolCard::Status::failed) break;
    // One unfinished call rules out the whole group, not just the part from there on.
    if (card->unfinished()) return std::nullopt;
    end = i + 1;
  }
  // No end means the first call had failed. While running, a group that reaches the end of the
  // list may still grow, so it is not closed yet.
  if (!end || (running && *end == items.size())) return std::nullopt;
  return end;
}

std::string summary(std::span<const ChatItem> items) {
  struct Count {
    const Noun* noun;
    std::int64_t n;
  };
  std::vector<Count> counts;
  for (const ChatItem& item : items) {
    const ToolCard* card = item.card();
    const Noun* kind = card ? noun(card->name) : nullptr;
    if (!kind) continue;
    // Merges by key and keeps the order of first appearance: Grep, Read, Glob gives two searches,
    // then one read.
    auto seen = std::ranges::find_if(counts, [&](const Count& c) { return c.noun->key == kind->key; });
    if (seen == counts.end()) {
      counts.push_back({kind, 1});
    } else {
      ++seen->n;
    }
  }
  std::string out;
  for (const Count& c : counts) {
    if (!out.empty()) out += ", ";
    out += c.noun->text(c.n);
  }
  return out;
}

std::vector<SegmentSpan> spans(std::span<const ChatItem> items, bool running) {
  std::vector<SegmentSpan> out;
  const std::optional<std::size_t> live = running ? liveStart(items) : std::nullopt;
  // Closed groups cannot reach past this bound: the item that stopped liveStart() stops groupEnd()
  // too.
  const std::size_t bound = live.value_or(items.size());
  for (std::size_t i = 0; i < bound;) {
    const std::optional<std::size_t> end = groupEnd(items, i, running);
    if (!end) {
      out.push_back(SegmentSpan{.begin = i});
      // An item that starts no group stands alone, and the next one is tried as a start.
      ++i;
      continue;
    }
    out.push_back(SegmentSpan{.begin = i, .size = *end - i, .group = true});
    i = *end;
  }
  if (live) out.push_back(SegmentSpan{.begin = *live, .size = items.size() - *live, .group = true, .live = true});
  return out;
}

ChatSegment segmentOf(std::span<const ChatItem> items, const SegmentSpan& span) {
  if (!span.group) return ChatSegment{items[span.begin]};
  const std::span<const ChatItem> run = items.subspan(span.begin, span.size);
  if (!span.live) return ChatSegment{ToolGroup{{run.begin(), run.end()}, summary(run), false}};
  // A live group keeps all its items, but its summary counts finished calls only; liveLine() adds
  // the one still open.
  ToolGroup group{{run.begin(), run.end()}, {}, true};
  std::vector<ChatItem> finished;
  for (const ChatItem& item : group.items) {
    const ToolCard* card = item.card();
    if (card && !card->unfinished()) finished.push_back(item);
  }
  group.summary = summary(finished);
  return ChatSegment{std::move(group)};
}

std::vector<ChatSegment> segments(std::span<const ChatItem> items, bool running) {
  std::vector<ChatSegment> out;
  for (const SegmentSpan& span : spans(items, running)) out.push_back(segmentOf(items, span));
  return out;
}

// Searches from the back and prefers the last unfinished call that has a start time. If none has
// started, `earliest` has moved to the first unfinished call in the list, the next in line.
std::optional<ToolCard> liveCall(std::span<const ChatItem> items) {
  const ToolCard* earliest = nullptr;
  for (std::size_t i = items.size(); i-- > 0;) {
    const ToolCard* card = items[i].card();
    if (!card || !card->unfinished()) continue;
    if (card->startedAt) return *card;
    earliest = card;
  }
  if (earliest) return *earliest;
  return std::nullopt;
}

// Joins the summary, the current call and its running time, leaving out what is missing. A Bash
// call with a description shows that; other calls show the tool name and their summary.
std::string liveLine(const ToolGroup& group, WallTime now) {
  std::vector<std::string> parts;
  if (!group.summary.empty()) parts.push_back(group.summary);
  if (const std::optional<ToolCard> call = liveCall(group.items)) {
    std::string what;
    if (const std::optional<ShellShown> shell = shellShown(*call)) {
      what = shell->desc;
    } else {
      what = call->name;
      if (const std::string line = call->summary(); !line.empty()) what += " " + line;
    }
    parts.push_back(text::ellipsized(what, kLiveLineChars));
    if (call->startedAt) parts.push_back(callDuration(std::chrono::duration<double>(now - *call->startedAt).count()));
  }
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += " · ";
    out += part;
  }
  return out;
}

std::optional<ShellShown> shellShown(const ToolCard& card) {
  if (card.name != "Bash") return std::nullopt;
  const std::string_view description = json_members::stringOrEmpty(card.input, "description");
  const std::string_view trimmed = text::trim(description, text::TrimSet::whitespacesAndNewlines);
  const std::string firstLine = cleaned(lines(trimmed, EmptyPieces::keep).front(), false);
  // Trimmed again because cleaning can expose a space: a control character followed by " build"
  // leaves " build".
  const std::string desc =
      text::ellipsized(text::trim(firstLine, text::TrimSet::spaceSeparators), kDescriptionMax, kDescriptionMax - 1);
  const std::string_view command = json_members::stringOrEmpty(card.input, "command");
  const std::string cmd = cleaned(text::trim(command, text::TrimSet::whitespacesAndNewlines), true);
  // Both texts are needed; without them liveLine() falls back to the tool name.
  if (desc.empty() || cmd.empty()) return std::nullopt;
  return ShellShown{desc, cmd};
}

std::vector<std::string> commandLines(std::string_view cmd) {
  const std::vector<std::string_view> pieces = lines(cmd, EmptyPieces::keep);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < pieces.size() && i < liveCmdLines; ++i) {
    std::string line = (i == 0 ? "$ " : "  ") + text::ellipsized(pieces[i], kLineChars);
    // Marks the last line shown when the command has more lines than that.
    if (i + 1 == liveCmdLines && pieces.size() > liveCmdLines) line += " …";
    out.push_back(std::move(line));
  }
  return out;
}

std::string callDuration(double seconds) {
  // The upper limit keeps the conversion to an integer in range. NaN passes through both max and
  // min in this argument order, so the next line must catch it.
  const double clamped = std::min(std::max(seconds * 1000, 0.0), 9.0e15);
  const std::int64_t ms = std::isnan(clamped) ? 0 : static_cast<std::int64_t>(std::floor(clamped));
  namespace t = chat_texts;
  if (ms < 60'000) return fmt::format("{:.1f}{}", static_cast<double>(ms) / 1000, t::seconds);
  // The seconds left over after whole minutes, used by both longer forms: 3725 s gives 1 hour, 2
  // minutes and 5 seconds.
  const std::int64_t s = (ms % 60'000) / 1000;
  if (ms < 3'600'000) return fmt::format("{}{}{}{}", ms / 60'000, t::minutesAnd, s, t::seconds);
  return fmt::format("{}{}{}{}{}{}", ms / 3'600'000, t::hoursAnd, (ms % 3'600'000) / 60'000, t::minutesAnd, s,
                     t::seconds);
}

std::string duration(double seconds) {
  // NaN fails the comparison and becomes 0, as negative values do; fractions are cut off.
  const std::int64_t s = seconds > 0 ? static_cast<std::int64_t>(std::min(seconds, 9.0e15)) : 0;
  namespace t = chat_texts;
  if (s <= 59) return fmt::format("{}{}", s, t::seconds);
  // From an hour on the seconds are dropped: 3725 gives 1 hour 2 minutes. Below that, 125 gives 2
  // minutes 5 seconds and 120 just 2 minutes.
  if (s >= 3600) return fmt::format("{}{}{}{}", s / 3600, t::hoursAnd, (s / 60) % 60, t::minutes);
  if (s % 60 == 0) return fmt::format("{}{}", s / 60, t::minutes);
  return fmt::format("{}{}{}{}", s / 60, t::minutesAnd, s % 60, t::seconds);
}

// Leading replacement characters go first, as a text cut in the middle of a character can start
// with them.
std::vector<std::string> tailLines(std::string_view text, std::size_t count) {
  while (text.starts_with(kFFFD)) text.remove_prefix(kFFFD.size());
  // Must stay a named local, because `pieces` points into it.
  const std::string plain = terminal_text::plain(text);
  const std::vector<std::string_view> pieces = lines(plain, EmptyPieces::drop);
  std::vector<std::string> out;
  // Collects from the end until `count` lines are found, so blank lines use up no place; the
  // reverse below restores reading order.
  for (std::size_t i = pieces.size(); i-- > 0 && out.size() < count;) {
    std::string line;
    for (char c : pieces[i]) {
      if (c == '\t') {
        // Tabs are widened before the line is shortened, so the length limit counts the added
        // spaces.
        line += "    ";
      } else {
        line += c;
      }
    }
    if (text::isBlank(line)) continue;
    out.push_back(text::ellipsized(line, kLineChars));
  }
  std::ranges::reverse(out);
  return out;
}

std::optional<Preview> preview(const ToolCard& card) {
  if (!card.output) return std::nullopt;
  // Output of the quiet tools is hidden unless the call failed, when it may tell why.
  if (quiet(card.name) && card.status != ToolCard::Status::failed) return std::nullopt;
  const std::vector<std::string_view> pieces = lines(*card.output, EmptyPieces::keep);
  Preview out;
  for (std::size_t i = 0; i < pieces.size() && i < previewLines; ++i) {
    if (i > 0) out.lines += '\n';
    out.lines += pieces[i];
  }
  // The test keeps the unsigned subtraction from wrapping; two lines over the limit give 2.
  out.more = pieces.size() > previewLines ? pieces.size() - previewLines : 0;
  return out;
}

std::string lineCount(std::string_view text) {
  return fmt::format("{}{}{}", chat_texts::lineCountMark, lines(text, EmptyPieces::keep).size(),
                     chat_texts::lineCountUnit);
}

std::string thinkingHeader(std::optional<double> seconds, bool streaming) {
  if (streaming) return std::string(chat_texts::thinkingStreaming);
  // Written as a negated test so that NaN counts as too short as well. Under one second no time is
  // given, which avoids showing 0 seconds.
  if (!seconds || !(*seconds >= 1)) return std::string(chat_texts::thinkingDone);
  return std::string(chat_texts::thinkingTook) + duration(*seconds);
}

}  // namespace chat_display
}  // namespace quv
