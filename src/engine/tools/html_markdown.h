// HTML to Markdown for the model: the page's tree rendered element by element (page furniture left out,
// inline formatting kept, blocks separated by one blank line, preformatted code carried through as fenced
// blocks), then tidied line by line. Rendering walks the tree with an explicit stack, so any depth renders.
#pragma once

#include <string>
#include <string_view>

namespace quv::html_markdown {

// The Markdown of a page's HTML text. Never fails.
std::string convert(std::string_view html);

// Every run of white space (Unicode White_Space, line breaks included) as one space; ends kept, reduced.
std::string collapse(std::string_view text);
// Every line (split at line feeds) trimmed of spaces and tabs; blank lines dropped, or, with
// `keepBlankLines`, kept as one between non-blank lines; no blank line at either end.
std::string tidy(std::string_view text, bool keepBlankLines);

}  // namespace quv::html_markdown
