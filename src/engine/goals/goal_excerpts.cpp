/*
 * Turns session events into bounded text for goal checks. render and flatten build the window of
 * newest events, flattenCited picks records by uuid, and preview gives a short glimpse of one
 * event. They walk an event's blocks through blocksOf and shorten long texts with clip, so one big
 * tool result adds at most its limit plus a marker. proofKind classifies an event, and
 * flattenCited writes that class into each record's header. No state is kept between calls.
 */
#include "engine/goals/goal_excerpts.h"

#include <ranges>
#include <span>
#include <unordered_set>
#include <variant>

#include "engine/base/text.h"

namespace quv::goals {
namespace {

constexpr std::size_t kRenderText = 2000;
constexpr std::size_t kRenderToolResult = 2000;
constexpr std::size_t kRenderToolInput = 1000;
constexpr std::size_t kCitedText = 800;
constexpr std::size_t kCitedToolResult = 1200;
constexpr std::size_t kPreviewBlock = 80;
constexpr std::size_t kPreviewStop = 80;

// An event without blocks gives an empty span, so callers can loop without a check. The span does
// not own the blocks and must not outlive the event.
std::span<const Block> blocksOf(const SessionEvent& event) {
  if (!event.blocks) return {};
  return *event.blocks;
}

template <typename T>
bool anyBlock(const SessionEvent& event) {
  for (const Block& block : blocksOf(event)) {
    if (std::holds_alternative<T>(block)) return true;
  }
  return false;
}

}  // namespace

std::string_view prefix(std::string_view text, std::size_t n) { return text::graphemeBytePrefix(text, n); }

// The marker comes on top of `n`: with n = 80 and the 3-byte ellipsis the result can reach 83
// bytes. A text of exactly `n` bytes is returned whole, without a marker.
std::string clip(std::string_view text, std::size_t n, std::string_view marker) {
  if (text.size() <= n) return std::string(text);
  std::string out(prefix(text, n));
  out += marker;
  return out;
}

std::string render(const SessionEvent& event) {
  const std::string_view kind = SessionEvent::kindText(event.type);
  std::string out = "[";
  out += kind;
  out += "] ";
  // For these two kinds the kind text stands twice, in the brackets and again as the speaker
  // before the colon.
  if (event.type == SessionEvent::Kind::user || event.type == SessionEvent::Kind::assistant) {
    out += kind;
    out += ": ";
  }
  for (const Block& block : blocksOf(event)) {
    if (const auto* t = std::get_if<TextBlock>(&block)) {
      out += clip(t->text, kRenderText, clippedMarker);
      out += ' ';
    } else if (const auto* use = std::get_if<ToolUseBlock>(&block)) {
      out += "[tool_use ";
      out += use->name;
      out += " input=";
      // The cut is made on the serialized JSON, so a clipped input is for reading only and no
      // longer parses.
      out += clip(use->input.jsonString(), kRenderToolInput, clippedMarker);
      out += "] ";
    } else if (const auto* result = std::get_if<ToolResultBlock>(&block)) {
      out += "[tool_result ";
      out += clip(result->content, kRenderToolResult, clippedMarker);
      out += "] ";
    }
  }
  if (event.result) {
    out += "[result subtype=";
    out += RunResult::subtypeText(event.result->subtype);
    out += " turns=";
    out += std::to_string(event.result->numTurns);
    out += ']';
  }
  out += '\n';
  return out;
}

// Walks from the newest event back. With cap 100 and lines of 40, 50 and 30 bytes, newest first,
// it takes 40 + 50 = 90 and stops at the third, since 120 is too much.
std::string flatten(const std::vector<SessionEvent>& events, std::size_t cap) {
  if (events.empty()) return {};
  std::vector<std::string> taken;  // newest first
  std::size_t total = 0;
  for (const SessionEvent& event : std::views::reverse(events)) {
    std::string line = render(event);
    // The newest line skips the size test, so a non-empty transcript never gives an empty window
    // just because its last event is long.
    if (!taken.empty() && total + line.size() > cap) break;
    total += line.size();
    taken.push_back(std::move(line));
  }
  std::string out;
  out.reserve(total);
  for (const std::string& line : std::views::reverse(taken)) out += line;
  // Reached only when the newest line alone exceeds the cap, as each further line was tested
  // before it was added.
  if (out.size() > cap) return std::string(prefix(out, cap));
  return out;
}

std::string flattenCited(const std::vector<SessionEvent>& events, const std::vector<std::string>& refs,
                         std::size_t cap) {
  if (events.empty()) return {};
  // The set holds views into `refs`, which outlives it here; repeated refs collapse into one
  // entry.
  const std::unordered_set<std::string_view> cited(refs.begin(), refs.end());
  std::string out;
  for (const SessionEvent& event : events) {
    if (!cited.contains(event.uuid)) continue;
    out += '[';
    out += event.uuid;
    out += '|';
    out += SessionEvent::kindText(event.type);
    out += "|proof=";
    // "metadata" marks a cited event that proves nothing; it is not one of the proof constants.
    out += proofKind(event).value_or("metadata");
    out += "] ";
    for (const Block& block : blocksOf(event)) {
      if (const auto* result = std::get_if<ToolResultBlock>(&block)) {
        out += "[tool_result] ";
        out += clip(result->content, kCitedToolResult, clippedMarker);
        out += ' ';
      } else if (const auto* use = std::get_if<ToolUseBlock>(&block)) {
        out += "[tool_use ";
        out += use->name;
        out += "] ";
      } else if (const auto* t = std::get_if<TextBlock>(&block)) {
        out += clip(t->text, kCitedText, clippedMarker);
        out += ' ';
      }
    }
    out += '\n';
    // Tested after a whole record is appended, so the cut can fall inside that record, and later
    // cited events are left out.
    if (out.size() > cap) return std::string(prefix(out, cap));
  }
  return out;
}

std::optional<std::string_view> proofKind(const SessionEvent& event) {
  if (event.type == SessionEvent::Kind::assistant) {
    if (anyBlock<TextBlock>(event)) return proof::deliveredOutput;
    return std::nullopt;
  }
  if (event.type != SessionEvent::Kind::user) return std::nullopt;
  // Tested before the text case, so a user event holding text and then a tool result counts as
  // external_fact. For user_input the first block itself must be text.
  if (anyBlock<ToolResultBlock>(event)) return proof::externalFact;
  const auto& blocks = blocksOf(event);
  if (!blocks.empty() && std::holds_alternative<TextBlock>(blocks.front())) return proof::userInput;
  return std::nullopt;
}

std::string preview(const SessionEvent& event) {
  std::string out;
  for (const Block& block : blocksOf(event)) {
    if (const auto* result = std::get_if<ToolResultBlock>(&block)) {
      out += "[tool_result] ";
      out += clip(result->content, kPreviewBlock, ellipsis);
    } else if (const auto* t = std::get_if<TextBlock>(&block)) {
      out += clip(t->text, kPreviewBlock, ellipsis);
    }
    // The stop is tested between blocks: a 79-byte text lets a tool result follow, which adds up
    // to 14 + 83 bytes, 176 in all.
    if (out.size() >= kPreviewStop) break;
  }
  return out;
}

}  // namespace quv::goals
