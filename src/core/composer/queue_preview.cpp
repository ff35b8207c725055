#include "core/composer/queue_preview.h"

#include <algorithm>

#include "engine/base/text.h"

namespace quv {

namespace {

std::string_view trimmed(std::string_view text) { return text::trim(text, text::TrimSet::whitespacesAndNewlines); }

// The first line, marked when the prompt holds more than it shows. A CR LF pair is one character that is
// not a line feed, so it does not end a line.
std::string previewLine(std::string_view text) {
  const auto pieces = text::splitLines(text, text::LineBreaks::crlfIsOneCharacter, text::EmptyPieces::drop);
  const std::string_view first = pieces.empty() ? text : pieces.front();
  std::string line(first);
  if (text::graphemeCount(first) < text::graphemeCount(trimmed(text))) line += QueuePreview::continuation;
  return line;
}

}  // namespace

std::optional<QueuePreview> QueuePreview::of(const std::vector<std::string>& queued) {
  if (queued.empty()) return std::nullopt;
  QueuePreview preview;
  preview.header = std::string(headerHead) + std::to_string(queued.size()) + std::string(headerTail);
  const std::size_t shown = std::min(queued.size(), maxShown);
  for (std::size_t i = 0; i < shown; ++i) preview.lines.push_back(previewLine(queued[i]));
  if (queued.size() > maxShown) {
    preview.more = std::string(moreHead) + std::to_string(queued.size() - maxShown) + std::string(moreTail);
  }
  return preview;
}

std::optional<std::string> QueuePreview::merged(const std::vector<std::string>& queued, std::string_view draft) {
  std::vector<std::string_view> parts(queued.begin(), queued.end());
  const std::string_view ownDraft = trimmed(draft);
  if (!ownDraft.empty()) parts.push_back(ownDraft);
  if (parts.empty()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += "\n\n";
    out += parts[i];
  }
  return out;
}

}  // namespace quv
