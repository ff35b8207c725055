// The Markdown block parser: turns a message's text into the blocks the chat draws. It takes any prefix of
// a document (a fence left open, half a table) and never fails, so the chat can split an answer again on
// every streaming update. One forward pass over the lines; a quote's lines are parsed once more per level.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/transcript/markdown_block.h"
#include "core/transcript/markdown_lines.h"

namespace quv::markdown_blocks {

// Quotes nest at most this deep; a line quoted deeper keeps its remaining ">" as written in a paragraph.
inline constexpr int kMaxQuoteDepth = 32;

// CR LF becomes a line feed, lines split at line feeds, and ill-formed UTF-8 reads as U+FFFD.
std::vector<MarkdownBlock> split(std::string_view text);
// The blocks of lines given without their line feeds.
std::vector<MarkdownBlock> parse(Lines lines);
// Top-level blocks with the index of each one's first line.
struct Started {
  std::vector<MarkdownBlock> blocks;
  std::vector<std::size_t> starts;
};
// The blocks of lines[from..] as `parse` gives them when line `from` begins a block, with their first lines.
Started parseFrom(Lines lines, std::size_t from);
// The same for lines[from..] known to be well-formed UTF-8, which are not checked again.
Started parseWellFormedFrom(Lines lines, std::size_t from);
// The items of the list whose first marker line is `from`, and the index of the first line after it.
Taken<std::vector<MarkdownListItem>> list(Lines lines, std::size_t from);
// Whether line `index` begins a block that ends a list: a fence, heading, rule, quote line or table.
bool startsOtherBlock(Lines lines, std::size_t index);

}  // namespace quv::markdown_blocks
