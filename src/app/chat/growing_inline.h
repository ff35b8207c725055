// The inline Markdown of a text that grows at its end, as a streaming paragraph's does. The text is parsed
// again only from the last point where what came before was settled (a closed parse: it ends in white space
// and nothing in it waits for what follows), so an update costs about the text added since then, not the
// whole paragraph. The result always equals styledInline of the whole text; a text that does not go on from
// the settled part, or a parse that would run past the whole text's budget, is parsed whole.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstddef>

#include "app/chat/styled_text.h"

namespace quv::app {

class GrowingInline {
 public:
  StyledText update(QStringView text);
  // Where the last update started parsing, in the source text.
  qsizetype parsedFrom() const { return parsedFrom_; }

 private:
  void forget();

  QString settledSource_;  // the source text up to the settled point
  StyledText settled_;     // its parse
  std::size_t settledSteps_ = 0;
  qsizetype parsedFrom_ = 0;
};

}  // namespace quv::app
