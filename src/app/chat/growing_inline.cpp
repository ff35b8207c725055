#include "app/chat/growing_inline.h"

#include <algorithm>
#include <utility>

namespace quv::app {

void GrowingInline::forget() {
  settledSource_.clear();
  settled_ = {};
  settledSteps_ = 0;
}

StyledText GrowingInline::update(QStringView text) {
  if (!text.startsWith(settledSource_)) forget();
  parsedFrom_ = settledSource_.size();
  const QStringView rest = text.sliced(parsedFrom_);
  auto parsed = inline_markdown::parse(rest, inline_markdown::kStepsPerChar, parsedFrom_ > 0);
  // The whole text's parse takes no more steps than the settled part's and the rest's together: within the
  // whole's budget it could not have run past it.
  const std::size_t budget =
      inline_markdown::kStepsPerChar * static_cast<std::size_t>(std::max<qsizetype>(text.size(), 1));
  if (parsedFrom_ > 0 && (!parsed || settledSteps_ + parsed->steps > budget)) {
    forget();
    return update(text);
  }
  if (!parsed) return {text.toString(), {}};
  const bool closed = parsed->closed;
  const std::size_t steps = parsed->steps;
  StyledText restStyled = styledParse(std::move(*parsed));
  // A closed text ends in unstyled white space, so no range runs across the seam.
  StyledText whole = settled_;
  const qsizetype shift = whole.text.size();
  whole.text += restStyled.text;
  whole.formats.reserve(whole.formats.size() + restStyled.formats.size());
  for (auto& range : restStyled.formats) {
    range.start += static_cast<int>(shift);
    whole.formats.append(std::move(range));
  }
  if (closed) {
    settledSource_ = text.toString();
    settled_ = whole;
    settledSteps_ += steps;
  }
  return whole;
}

}  // namespace quv::app
