// The process-wide caches of parsed Markdown, keyed by the exact text, for the main thread: the blocks of
// finished answers (2,000 texts) and the styled inline texts of paragraphs, headings, list items and cells
// (8,000 texts). A streaming answer is split on every call and never stored. Misses are sampled in the timing
// log as "md.split" and "md.inline"; a hit costs one lookup.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/chat/styled_text.h"
#include "core/transcript/markdown_block.h"

namespace quv::app {

class MarkdownCache {
 public:
  using Blocks = std::shared_ptr<const std::vector<MarkdownBlock>>;
  using Inline = std::shared_ptr<const StyledText>;

  static constexpr std::size_t kBlockEntries = 2000;
  static constexpr std::size_t kInlineEntries = 8000;

  static Blocks blocks(std::string_view text, bool streaming);
  // (`inline` is a keyword.)
  static Inline inlineText(std::string_view text);

  // Misses since the last reset: texts split, inline texts parsed.
  static std::size_t splits();
  static std::size_t inlineParses();
  static bool holdsBlocks(std::string_view text);
  static bool holdsInline(std::string_view text);
  // Empties both caches and zeroes the counters. Tests only.
  static void resetForTesting();
};

}  // namespace quv::app
