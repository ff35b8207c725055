/*
 * Derives the short texts and the final status of tool cards from their raw input and output, and
 * gives typed access to an item's kind. A card's outcome is settled in finish(), which stores the
 * output first and then reads the exit code back out of it.
 */
#include "core/transcript/chat_item.h"

#include <algorithm>

#include "core/composer/image_attachments.h"
#include "engine/base/decimal_integer.h"
#include "engine/base/text.h"

namespace quv {
namespace {

constexpr std::size_t kSummaryChars = 120;
constexpr std::string_view kExitHead = "(exit code ";
constexpr std::string_view kExitTail = ")";

}  // namespace

std::string ToolCard::summary() const {
  static constexpr std::array<std::string_view, 6> keys{"command", "file_path", "query", "url", "pattern", "path"};
  for (std::string_view key : keys) {
    const JSONValue* value = input.find(key);
    const std::string* text = value ? value->asString() : nullptr;
    // An empty string does not end the search: {"command": "", "file_path": "a.txt"} gives
    // "a.txt".
    if (text && !text->empty()) return text::ellipsized(text::firstNonEmptyLine(*text), kSummaryChars);
  }
  const JSONObject* object = input.asObject();
  if (name.starts_with("mcp__") && object && !object->empty()) {
    return text::ellipsized(input.jsonString(), kSummaryChars);
  }
  return {};
}

std::optional<std::int64_t> ToolCard::exitCode() const {
  if (name != "Bash" || !output) return std::nullopt;
  return exitCode(*output);
}

std::optional<std::int64_t> ToolCard::exitCode(std::string_view output) {
  const auto lines = text::splitLines(output, text::LineBreaks::everyLineFeed, text::EmptyPieces::drop);
  // Walks from the end, since the exit code line may be followed by shell notes; the first other
  // line decides, so the same words further up in the output are ignored.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const std::string_view trimmed = text::trim(*line, text::TrimSet::spacesAndTabs);
    if (std::ranges::find(shellNotes, trimmed) != shellNotes.end()) continue;
    if (!trimmed.starts_with(kExitHead) || !trimmed.ends_with(kExitTail) ||
        trimmed.size() < kExitHead.size() + kExitTail.size()) {
      return std::nullopt;
    }
    // "(exit code 2)" has 13 characters, 11 of head and 1 of tail, which leaves "2".
    const auto code =
        decimalInteger(trimmed.substr(kExitHead.size(), trimmed.size() - kExitHead.size() - kExitTail.size()));
    if (!code || *code == 0) return std::nullopt;
    return code;
  }
  return std::nullopt;
}

void ToolCard::finish(std::string text, bool isError) {
  output = std::move(text);
  status = isError ? Status::failed : Status::done;
  // Must come after the output is set, because exitCode() reads it; it overrides a false
  // `isError`.
  if (exitCode()) status = Status::failed;
}

bool operator==(const ToolCard& a, const ToolCard& b) {
  return a.id == b.id && a.name == b.name && a.input == b.input && a.status == b.status && a.output == b.output &&
         a.autoNote == b.autoNote;
}

std::string_view ChatImage::format() const {
  const std::string_view type = mediaType;
  // The view points into mediaType and must not outlive it or a change of it.
  return type.substr(text::graphemePrefix(type, 6).size());
}

std::string ChatImage::line() const { return ImageAttachments::line(format(), fromTool); }

const ToolCard* ChatItem::card() const {
  const Tool* tool = std::get_if<Tool>(&kind);
  return tool ? &tool->card : nullptr;
}

ToolCard* ChatItem::card() {
  Tool* tool = std::get_if<Tool>(&kind);
  return tool ? &tool->card : nullptr;
}

bool ChatItem::streaming() const {
  if (const Answer* answer = std::get_if<Answer>(&kind)) return answer->streaming;
  if (const Thinking* thinking = std::get_if<Thinking>(&kind)) return thinking->streaming;
  return false;
}

}  // namespace quv
