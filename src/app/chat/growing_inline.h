// The inline Markdown of a text that grows at its end, as a streaming paragraph's does. The text is parsed
// again only from the last point where what came before was settled (a closed parse: it ends in white space
// and nothing in it waits for what follows), and each update tries to settle up to its last white space, so
// an update costs about the text added since then and the word it ends in, not the whole paragraph. The
// result always equals styledInline of the whole text; a text that does not go on from the settled part, or a
// parse that would run past the whole text's budget, is parsed whole.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstddef>
#include <optional>

#include "app/chat/styled_text.h"

namespace quv::app {

class GrowingInline {
 public:
  // What is done to each piece parsed before it joins the result (the same to a whole as to its pieces).
  using Finish = StyledText (*)(StyledText);

  explicit GrowingInline(Finish finish = nullptr) : finish_(finish) {}

  StyledText update(QStringView text);
  // Where the last update started parsing, in the source text.
  qsizetype parsedFrom() const { return parsedFrom_; }

 private:
  void forget();
  // Takes `styled`, the parse of the text after the settled part up to the end of `source`, as settled.
  void settle(QStringView source, StyledText styled, std::size_t steps);
  // Settles the text after the settled part up to its last white space, if that parses closed.
  void settleHead(QStringView text);
  // The parse of the text after the settled part joined to the settled one; nothing when it is past the budget.
  std::optional<StyledText> parseRest(QStringView text);

  // A piece parsed, finished.
  StyledText finished(inline_markdown::Parsed parsed) const;

  Finish finish_;
  QString settledSource_;  // the source text up to the settled point
  StyledText settled_;     // its parse
  std::size_t settledSteps_ = 0;
  qsizetype parsedFrom_ = 0;
  qsizetype triedHead_ = 0;  // the length of the head after the settled part last found open
};

}  // namespace quv::app
