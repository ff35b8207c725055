#include "app/chat/growing_inline.h"

#include <algorithm>
#include <utility>

namespace quv::app {

namespace {

std::size_t budgetOf(qsizetype length) {
  return inline_markdown::kStepsPerChar * static_cast<std::size_t>(std::max<qsizetype>(length, 1));
}

}  // namespace

StyledText GrowingInline::finished(inline_markdown::Parsed parsed) const {
  StyledText styled = styledParse(std::move(parsed));
  return finish_ ? finish_(std::move(styled)) : styled;
}

void GrowingInline::forget() {
  settledSource_.clear();
  settled_ = {};
  settledSteps_ = 0;
  triedHead_ = 0;
}

void GrowingInline::settle(QStringView source, StyledText styled, std::size_t steps) {
  const qsizetype shift = settled_.text.size();
  settled_.text += styled.text;
  settled_.formats.reserve(settled_.formats.size() + styled.formats.size());
  for (auto& range : styled.formats) {
    range.start += static_cast<int>(shift);
    settled_.formats.append(std::move(range));
  }
  settledSource_ += source.sliced(settledSource_.size());
  settledSteps_ += steps;
  triedHead_ = 0;
}

void GrowingInline::settleHead(QStringView text) {
  const qsizetype from = settledSource_.size();
  qsizetype head = text.size() - 1;
  while (head > from && text[head - 1] != u' ' && text[head - 1] != u'\n') --head;
  head -= from;
  // A head found open is tried again only once it has doubled, so that the tries cost no more than the rest's
  // own parses.
  if (head <= 0 || head < 2 * triedHead_) return;
  auto parsed = inline_markdown::parse(text.sliced(from, head), inline_markdown::kStepsPerChar, from > 0);
  // Within its own budget, the parse of the whole head is the settled part's followed by this one.
  if (!parsed || !parsed->closed || settledSteps_ + parsed->steps > budgetOf(from + head)) {
    triedHead_ = head;
    return;
  }
  const std::size_t steps = parsed->steps;
  settle(text.first(from + head), finished(std::move(*parsed)), steps);
}

std::optional<StyledText> GrowingInline::parseRest(QStringView text) {
  const qsizetype from = settledSource_.size();
  auto parsed = inline_markdown::parse(text.sliced(from), inline_markdown::kStepsPerChar, from > 0);
  // The whole text's parse takes no more steps than the settled part's and the rest's together: within the
  // whole's budget it could not have run past it.
  if (from > 0 && (!parsed || settledSteps_ + parsed->steps > budgetOf(text.size()))) return std::nullopt;
  if (!parsed) return StyledText{text.toString(), {}};
  const bool closed = parsed->closed;
  const std::size_t steps = parsed->steps;
  StyledText rest = finished(std::move(*parsed));
  if (closed) {
    settle(text, std::move(rest), steps);
    return settled_;
  }
  // A closed text ends in unstyled white space, so no range runs across the seam.
  StyledText whole = settled_;
  const qsizetype shift = whole.text.size();
  whole.text += rest.text;
  whole.formats.reserve(whole.formats.size() + rest.formats.size());
  for (auto& range : rest.formats) {
    range.start += static_cast<int>(shift);
    whole.formats.append(std::move(range));
  }
  return whole;
}

StyledText GrowingInline::update(QStringView text) {
  if (!text.startsWith(settledSource_)) forget();
  parsedFrom_ = settledSource_.size();
  settleHead(text);
  if (auto whole = parseRest(text)) return std::move(*whole);
  forget();
  parsedFrom_ = 0;
  return *parseRest(text);
}

}  // namespace quv::app
