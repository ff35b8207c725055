// Feeds Markdown answers to the block parser. A first byte below 128: the rest is raw bytes. Otherwise the
// second byte picks an answer of a small corpus and the next two a prefix of it (as a streaming chat sees
// it), and any further bytes each append a piece of Markdown from a vocabulary, so deep quotes, ragged tables
// and tangled lists are reached. Besides not crashing: every text is valid UTF-8, quotes nest no deeper than
// the bound, tables are rectangular, heading levels are 1 to 6 and a list starts at depth 0.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/transcript/markdown_blocks.h"
#include "engine/base/text.h"

namespace {

using quv::MarkdownBlock;
using quv::MarkdownCode;
using quv::MarkdownTable;

constexpr std::string_view answers[] = {
    "## Plan\n\nHere is what changes:\n\n1. Read the config\n   - parse `settings.json`\n   - keep defaults\n"
    "2. Write the patch\n\n```swift\nlet value = try load(\"日本語\")\n\nprint(value)\n```\n\n| Step | Time |\n"
    "|:-----|-----:|\n| read | 2 s |\n| write | 5 s |\n\n> **Note:** the old file stays.\n> > nested\n\nDone ✅\n",
    "Title\n=====\n\nSome *text* with a [link](https://example.com).\r\nSecond line\r\n\r\n- a\n\n  more of a\n"
    "- b\n    1) x\n    1) y\n\n***\n\n~~~ python extra\nprint(1)\n~~~\n",
    "> quote with a list\n> - one\n> - two\n>\n> ```\n> code in a quote\n\n| a \\| b | c |\n|:-:|--|\n| 1 |\n",
};

// clang-format off
constexpr std::string_view pieces[] = {
    "\n", "\r\n", "\r", " ", "  ", "    ", "\t", ">", "> ", "- ", "* ", "+ ", "1. ", "7) ", "1234567890. ", "#",
    "## ", "####### ", "```", "````", "~~~", "```js", "|", "\\|", "\\", "---", "===", ":-:", "--:", "***", "_ _ _",
    "text", "word ", "\xCC\x81", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\xA8", "\xD8\x80", "\xFF", "\xE2\x82",
};
// clang-format on

void check(bool ok) {
  if (!ok) std::abort();
}

void checkBlocks(const std::vector<MarkdownBlock>& blocks, int quoteDepth) {
  check(quoteDepth <= quv::markdown_blocks::kMaxQuoteDepth);
  for (const auto& block : blocks) {
    if (const auto* t = std::get_if<MarkdownBlock::Text>(&block.value)) {
      check(quv::text::isValidUTF8(t->text) && !t->text.empty());
    } else if (const auto* h = std::get_if<MarkdownBlock::Heading>(&block.value)) {
      check(h->level >= 1 && h->level <= 6 && quv::text::isValidUTF8(h->text));
    } else if (const auto* c = std::get_if<MarkdownCode>(&block.value)) {
      check(quv::text::isValidUTF8(c->code) && quv::text::isValidUTF8(c->language));
    } else if (const auto* l = std::get_if<MarkdownBlock::List>(&block.value)) {
      check(!l->items.empty() && l->items.front().depth == 0);
      for (const auto& item : l->items) check(item.depth >= 0 && quv::text::isValidUTF8(item.text));
    } else if (const auto* q = std::get_if<MarkdownBlock::Quote>(&block.value)) {
      checkBlocks(q->blocks, quoteDepth + 1);
    } else if (const auto* t = std::get_if<MarkdownTable>(&block.value)) {
      check(!t->header.empty() && t->align.size() == t->header.size());
      for (const auto& row : t->rows) check(row.size() == t->header.size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input;
  if (size > 0 && data[0] >= 128) {
    const std::string_view answer = size > 1 ? answers[data[1] % std::size(answers)] : answers[0];
    const std::size_t cut = size > 3 ? (static_cast<std::size_t>(data[2]) << 8 | data[3]) : answer.size();
    input = answer.substr(0, cut % (answer.size() + 1));
    for (size_t i = 4; i < size; ++i) input += pieces[data[i] % std::size(pieces)];
  } else {
    input.assign(reinterpret_cast<const char*>(data), size);
  }
  checkBlocks(quv::markdown_blocks::split(input), 0);
  return 0;
}
