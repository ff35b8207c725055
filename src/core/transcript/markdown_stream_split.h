// The Markdown blocks of a streaming answer, split again on every update at a cost that does not grow with the
// answer. It keeps the last text, its lines and the first line of each top-level block. When the new text
// extends the old, blocks before the second-last cannot change (a block's extent depends only on lines up to
// the next block's first line, one more for a table, and only the old last line can change), so parsing starts
// again at the second-last block's first line; a code fence left open at the end only tests its new lines for
// the closing fence, and a paragraph whose last line only grew, in a way that cannot open or end a block, takes
// the new text without a parse. Any other text is split afresh. The stretch of text last found well-formed
// UTF-8 is kept too, so that a parse checks only the bytes added since. The blocks always equal
// markdown_blocks::split(text). A caller that knows the new text extends the last can hand over just what was
// added.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/transcript/markdown_block.h"
#include "core/transcript/markdown_lines.h"

namespace quv {

class MarkdownStreamSplit {
 public:
  const std::vector<MarkdownBlock>& update(std::string_view text);
  // The same for the last text followed by `more`, without reading the last text again (update compares it).
  const std::vector<MarkdownBlock>& append(std::string_view more);
  const std::vector<MarkdownBlock>& blocks() const { return blocks_; }
  // The lines the last update handed to the parser (an open fence's new lines count too).
  std::size_t linesParsed() const { return linesParsed_; }
  // How many leading blocks the last update left as they were (none when it split afresh).
  std::size_t keptBlocks() const { return kept_; }

 private:
  // The top-level code block open at the end: its fence on line `line`, and its complete lines (all but the
  // text's last) joined in `complete`, `completeLines` of them.
  struct OpenFence {
    markdown_blocks::Fence fence;
    std::size_t line = 0;
    std::size_t completeLines = 0;
    std::string complete;
  };

  std::string_view line(std::size_t index) const;
  std::vector<std::string_view> lines(std::size_t from) const;
  void findLines(std::size_t fromLine);
  void reparse(std::size_t fromBlock);
  // Whether the text from byte `start`, a line's start, to its end is well-formed UTF-8.
  bool wellFormedFrom(std::size_t start);
  bool growFence();
  // Takes the text added after `oldSize` into the last block, a paragraph, when it only lengthens its last line
  // and that cannot change any block; false otherwise.
  bool growParagraph(std::size_t oldSize);
  void noteOpenFence();
  void showFenceCode(std::size_t shown);

  std::string text_;
  std::vector<std::size_t> lineStarts_;
  std::vector<MarkdownBlock> blocks_;
  std::vector<std::size_t> blockStarts_;
  std::optional<OpenFence> fence_;
  // text_[wellFormedFrom_, wellFormedTo_) is well-formed UTF-8; it begins at a line's start.
  std::size_t wellFormedFrom_ = 0;
  std::size_t wellFormedTo_ = 0;
  std::size_t linesParsed_ = 0;
  std::size_t kept_ = 0;
};

}  // namespace quv
