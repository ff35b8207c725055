#include "core/transcript/markdown_stream_split.h"

#include <algorithm>
#include <cstring>

#include "core/transcript/markdown_blocks.h"
#include "engine/base/text.h"

namespace quv {

std::string_view MarkdownStreamSplit::line(std::size_t index) const {
  const std::size_t start = lineStarts_[index];
  if (index + 1 == lineStarts_.size()) return std::string_view(text_).substr(start);
  std::string_view line(text_.data() + start, lineStarts_[index + 1] - 1 - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // CR LF reads as one line feed
  return line;
}

std::vector<std::string_view> MarkdownStreamSplit::lines(std::size_t from) const {
  std::vector<std::string_view> out;
  out.reserve(lineStarts_.size() - from);
  for (std::size_t i = from; i < lineStarts_.size(); ++i) out.push_back(line(i));
  return out;
}

// Lines from `fromLine` on are found again; those before stay.
void MarkdownStreamSplit::findLines(std::size_t fromLine) {
  std::size_t start = fromLine < lineStarts_.size() ? lineStarts_[fromLine] : 0;
  lineStarts_.resize(fromLine);
  lineStarts_.push_back(start);
  while (true) {
    const void* found = std::memchr(text_.data() + start, '\n', text_.size() - start);
    if (!found) break;
    start = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()) + 1;
    lineStarts_.push_back(start);
  }
}

bool MarkdownStreamSplit::wellFormedFrom(std::size_t start) {
  const bool known = wellFormedFrom_ <= start && start <= wellFormedTo_;
  const std::size_t check = known ? wellFormedTo_ : start;
  if (!text::isValidUTF8(std::string_view(text_).substr(check))) return false;
  if (!known) wellFormedFrom_ = start;
  wellFormedTo_ = text_.size();
  return true;
}

namespace {

// Whether a paragraph ending in `s` drops characters from its end (it drops line breaks there).
bool endsInLineBreak(std::string_view s) {
  return text::trimTrailing(s, text::TrimSet::lineBreaks).size() != s.size();
}

}  // namespace

bool MarkdownStreamSplit::growParagraph(std::size_t oldSize) {
  auto* paragraph = blocks_.empty() ? nullptr : std::get_if<MarkdownBlock::Text>(&blocks_.back().value);
  const std::size_t start = lineStarts_.back();
  if (!paragraph || start >= oldSize) return false;
  if (!(wellFormedFrom_ <= start && wellFormedTo_ == oldSize) || !wellFormedFrom(start)) return false;
  // A line that begins with a letter, or with a character past ASCII that is not white space, opens no block
  // and ends none however it goes on, as long as it holds no "|" (a table row's); and it is the last
  // paragraph's.
  const std::string_view last = std::string_view(text_).substr(start);
  const auto first = static_cast<unsigned char>(last.front());
  if (first < 0x80 ? (first | 0x20) < 'a' || (first | 0x20) > 'z'
                   : text::trimLeading(last, text::TrimSet::whitespacesAndNewlines).size() != last.size()) {
    return false;
  }
  if (last.find('|') != std::string_view::npos) return false;
  // The paragraph's text then ends in the line's, unless line breaks at the end were dropped.
  if (endsInLineBreak(last.substr(0, oldSize - start)) || endsInLineBreak(last)) return false;
  paragraph->text.append(std::string_view(text_).substr(oldSize));
  return true;
}

void MarkdownStreamSplit::reparse(std::size_t fromBlock) {
  const std::size_t fromLine = fromBlock < blockStarts_.size() ? blockStarts_[fromBlock] : 0;
  if (fromBlock >= blockStarts_.size()) fromBlock = 0;
  blocks_.resize(fromBlock);
  blockStarts_.resize(fromBlock);
  // The parser never looks back, so the lines before the first block parsed again are left out.
  const std::vector<std::string_view> rest = lines(fromLine);
  auto parsed = wellFormedFrom(lineStarts_[fromLine]) ? markdown_blocks::parseWellFormedFrom(rest, 0)
                                                      : markdown_blocks::parseFrom(rest, 0);
  linesParsed_ += rest.size();
  for (auto& block : parsed.blocks) blocks_.push_back(std::move(block));
  for (const std::size_t start : parsed.starts) blockStarts_.push_back(fromLine + start);
}

void MarkdownStreamSplit::noteOpenFence() {
  fence_.reset();
  if (blocks_.empty()) return;
  const auto* code = std::get_if<MarkdownCode>(&blocks_.back().value);
  const std::size_t at = blockStarts_.back();
  // The fence line itself must be complete: a growing info string changes the language.
  if (!code || code->closed || at + 1 >= lineStarts_.size()) return;
  auto fence = markdown_blocks::fenceOpen(line(at));
  if (!fence) return;
  OpenFence open{std::move(*fence), at, 0, {}};
  for (std::size_t i = at + 1; i + 1 < lineStarts_.size(); ++i) {
    if (!text::isValidUTF8(line(i))) return;  // the parser showed it repaired; leave that to it
    if (open.completeLines > 0) open.complete += '\n';
    open.complete += markdown_blocks::dropIndent(line(i), open.fence.indent);
    ++open.completeLines;
  }
  fence_ = std::move(open);
}

// The open block's code: its complete lines and the last line, which is not code yet while it is empty. The
// first `shown` bytes of the complete lines are in the code already.
void MarkdownStreamSplit::showFenceCode(std::size_t shown) {
  std::string& code = std::get<MarkdownCode>(blocks_.back().value).code;
  code.resize(std::min(shown, code.size()));
  code.append(fence_->complete, code.size());
  const std::string_view last = markdown_blocks::dropIndent(line(lineStarts_.size() - 1), fence_->fence.indent);
  if (lineStarts_.size() - 1 > fence_->line && !last.empty()) {
    if (fence_->completeLines > 0) code += '\n';
    code += last;
  }
}

// Takes the new lines into the open fence; false when one of them closes it or is not valid UTF-8.
bool MarkdownStreamSplit::growFence() {
  const std::size_t lastLine = lineStarts_.size() - 1;
  const std::size_t firstNew = fence_->line + 1 + fence_->completeLines;
  for (std::size_t i = firstNew; i <= lastLine; ++i) {
    const std::string_view l = line(i);
    if (markdown_blocks::fenceCloses(l, fence_->fence) || !text::isValidUTF8(l)) return false;
  }
  linesParsed_ += lastLine + 1 - firstNew;
  for (std::size_t i = firstNew; i < lastLine; ++i) {
    if (fence_->completeLines > 0) fence_->complete += '\n';
    fence_->complete += markdown_blocks::dropIndent(line(i), fence_->fence.indent);
    ++fence_->completeLines;
  }
  return true;
}

const std::vector<MarkdownBlock>& MarkdownStreamSplit::update(std::string_view text) {
  linesParsed_ = 0;
  const bool extends = !lineStarts_.empty() && text.size() >= text_.size() &&
                       std::memcmp(text.data(), text_.data(), text_.size()) == 0;
  if (!extends) {
    kept_ = 0;
    text_.assign(text);
    wellFormedFrom_ = wellFormedTo_ = 0;
    lineStarts_.clear();
    blockStarts_.clear();
    findLines(0);
    reparse(0);
    noteOpenFence();
    return blocks_;
  }
  return append(text.substr(text_.size()));
}

const std::vector<MarkdownBlock>& MarkdownStreamSplit::append(std::string_view more) {
  if (lineStarts_.empty()) return update(more);
  linesParsed_ = 0;
  kept_ = blocks_.size();
  if (more.empty()) return blocks_;
  const std::size_t oldSize = text_.size();
  text_.append(more);
  findLines(lineStarts_.size() - 1);
  if (const std::size_t shown = fence_ ? fence_->complete.size() : 0; fence_ && growFence()) {
    kept_ = blocks_.size() - 1;
    showFenceCode(shown);
    return blocks_;
  }
  if (!fence_ && growParagraph(oldSize)) {
    kept_ = blocks_.size() - 1;
    return blocks_;
  }
  kept_ = blocks_.size() >= 2 ? blocks_.size() - 2 : 0;
  reparse(kept_);
  noteOpenFence();
  return blocks_;
}

}  // namespace quv
