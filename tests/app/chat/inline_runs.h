// Inline Markdown results compared as styled text: the parser's runs, and the HTML of a reference (a spec
// example's, or cmark's) read back into the same form: text pieces, each with its set of styles and link.
#pragma once

#include <QtCore/QString>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/chat/inline_markdown.h"

namespace quv::app::test {

struct Piece {
  std::string text;  // UTF-8
  bool bold = false;
  bool italic = false;
  bool mono = false;
  bool strike = false;
  std::optional<std::string> link;  // as an HTML writer escapes it for href
  friend bool operator==(const Piece&, const Piece&) = default;
};

using Pieces = std::vector<Piece>;

// Our runs, with line breaks as line feeds (as spaces inside code, as the reference writes them); spaces and
// tabs around line breaks dropped, as a paragraph's reference rendering drops them.
Pieces piecesOf(const inline_markdown::Parsed& parsed);
// The content of one "<p>…</p>" (or bare inline HTML) with em, strong, code, del, a and br; a title is ignored.
// False when another tag appears.
bool piecesOfHtml(std::string_view html, Pieces& out);
// What an HTML writer puts in href for a link target: safe bytes as they are, the rest percent-encoded.
std::string hrefOf(const QString& target);

std::ostream& operator<<(std::ostream& out, const Piece& piece);

}  // namespace quv::app::test
