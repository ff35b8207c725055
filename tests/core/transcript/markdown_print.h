// Readable forms of Markdown blocks for test failure messages.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/transcript/markdown_block.h"
#include "core/transcript/markdown_lines.h"

namespace quv {

// GoogleTest finds PrintTo through the argument's namespace, so the overloads must sit beside
// their types. They are inline because several test files include this header.
inline void PrintTo(const MarkdownCode& c, std::ostream* os) {
  *os << "code(" << c.language << ", \"" << c.code << "\", " << (c.closed ? "closed" : "open") << ")";
}

inline void PrintTo(const MarkdownListItem& item, std::ostream* os) {
  *os << item.depth << " " << item.marker << " \"" << item.text << "\"";
}

// Two columns and one row print as "table(a:n|b:m / [1] [2])", where n and m are the numeric
// values of the alignments.
inline void PrintTo(const MarkdownTable& t, std::ostream* os) {
  *os << "table(";
  for (std::size_t i = 0; i < t.header.size(); ++i) {
    *os << (i ? "|" : "") << t.header[i];
    // A wrongly parsed table may have fewer alignments than header cells, and printing it must not
    // read past the end.
    if (i < t.align.size()) *os << ":" << static_cast<int>(t.align[i]);
  }
  for (const auto& row : t.rows) {
    *os << " /";
    for (const auto& cell : row) *os << " [" << cell << "]";
  }
  *os << ")";
}

// Declared early because the list overload below calls it, while its own definition calls the list
// overload for quotes.
inline void PrintTo(const MarkdownBlock& block, std::ostream* os);

inline void PrintTo(const std::vector<MarkdownBlock>& blocks, std::ostream* os) {
  *os << "{";
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    *os << (i ? ", " : "");
    PrintTo(blocks[i], os);
  }
  *os << "}";
}

inline void PrintTo(const MarkdownBlock& block, std::ostream* os) {
  // The final else prints "rule" for whatever is not tested here, so a new kind of block needs its
  // own branch.
  if (const auto* t = std::get_if<MarkdownBlock::Text>(&block.value)) {
    *os << "text(\"" << t->text << "\")";
  } else if (const auto* h = std::get_if<MarkdownBlock::Heading>(&block.value)) {
    *os << "heading(" << h->level << ", \"" << h->text << "\")";
  } else if (const auto* c = std::get_if<MarkdownCode>(&block.value)) {
    PrintTo(*c, os);
  } else if (const auto* l = std::get_if<MarkdownBlock::List>(&block.value)) {
    *os << "list[";
    for (std::size_t i = 0; i < l->items.size(); ++i) {
      *os << (i ? "; " : "");
      PrintTo(l->items[i], os);
    }
    *os << "]";
  } else if (const auto* q = std::get_if<MarkdownBlock::Quote>(&block.value)) {
    *os << "quote";
    PrintTo(q->blocks, os);
  } else if (const auto* t = std::get_if<MarkdownTable>(&block.value)) {
    PrintTo(*t, os);
  } else {
    *os << "rule";
  }
}

namespace markdown_blocks {
inline void PrintTo(const Fence& f, std::ostream* os) {
  *os << "fence(" << f.marker << ", indent " << f.indent << ", \"" << f.language << "\")";
}
// A bullet has no number and prints "-" in that place.
inline void PrintTo(const ListMarker& m, std::ostream* os) {
  *os << "marker(indent " << m.indent << ", " << (m.number ? std::to_string(*m.number) : "-") << ", " << m.marker
      << ", \"" << m.text << "\")";
}
}  // namespace markdown_blocks

}  // namespace quv
