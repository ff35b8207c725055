// The inline Markdown of one block's text (a paragraph, a heading, a list item, a table cell): code spans,
// emphasis and strong emphasis, "~~" strikethrough, inline links, autolinks, backslash escapes and character
// references. Nothing else is read: block syntax ("#", ">", "1.", indentation), raw HTML and images stay text,
// and every space and line break is kept (a line feed becomes U+2028, a break inside the block).
//
// The work is linear in the text; a parse that takes more than `stepsPerChar` steps a character gives up, so
// that a hostile text costs a bounded time and is shown as written.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstddef>
#include <optional>
#include <vector>

namespace quv::app::inline_markdown {

inline constexpr std::size_t kStepsPerChar = 64;

struct Run {
  qsizetype start = 0;  // UTF-16 offset into the shown text
  qsizetype length = 0;
  bool bold = false;
  bool italic = false;
  bool mono = false;
  bool strike = false;
  std::optional<QString> link;  // the target, inside a link
  friend bool operator==(const Run&, const Run&) = default;
};

struct Parsed {
  QString text;           // what is shown: escapes and references resolved, line feeds as U+2028
  std::vector<Run> runs;  // in order, without gaps, covering all of the text
  std::size_t steps = 0;  // the work the parse took
  // The text ends in a space or line feed and nothing in it waits for what follows: no open bracket, no
  // delimiter left that could still open, no code span, link or reference cut off by the end. Any text parsed
  // after a closed one then parses on its own: the runs of the whole are these followed by the rest's (two
  // that meet in one style joined), and the whole takes no more steps than the two parses did.
  bool closed = false;
};

// The parse of `text`, or nothing when it ran past its budget. With `afterSpace`, `text` is parsed as the rest
// of a text whose part before it was closed (see Parsed::closed).
std::optional<Parsed> parse(QStringView text, std::size_t stepsPerChar = kStepsPerChar, bool afterSpace = false);

}  // namespace quv::app::inline_markdown
