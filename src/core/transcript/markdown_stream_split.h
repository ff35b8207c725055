// The Markdown blocks of a streaming answer, split again on every update at a cost that does not grow with the
// answer. It keeps the last text, its lines and the first line of each top-level block. When the new text
// extends the old, blocks before the second-last cannot change (a block's extent depends only on lines up to
// the next block's first line, one more for a table, and only the old last line can change), so parsing starts
// again at the second-last block's first line; a code fence left open at the end only tests its new lines for
// the closing fence. Any other text is split afresh. The blocks always equal markdown_blocks::split(text). A
// caller that knows the new text extends the last can hand over just what was added.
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
  bool growFence();
  void noteOpenFence();
  void showFenceCode();

  std::string text_;
  std::vector<std::size_t> lineStarts_;
  std::vector<MarkdownBlock> blocks_;
  std::vector<std::size_t> blockStarts_;
  std::optional<OpenFence> fence_;
  std::size_t linesParsed_ = 0;
  std::size_t kept_ = 0;
};

}  // namespace quv
