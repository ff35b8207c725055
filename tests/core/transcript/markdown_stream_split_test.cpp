#include "core/transcript/markdown_stream_split.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/transcript/markdown_blocks.h"
#include "markdown_print.h"

namespace quv {
namespace {

using markdown_blocks::split;

// Answers shaped like a model's: fences (open at the end too), tables, setext headings, nested lists with blank
// lines between items, quotes holding lists and fences, CR LF lines, a character cut in half, bytes that are
// not UTF-8 in a paragraph, a fence and the paragraph after them, and lines that begin with white space past
// ASCII or end in a line separator.
const char* const kAnswers[] = {
    "Intro paragraph\nwith two lines.\n\n```python\ndef f():\n    return 1\n```\n\nAfter the fence.\n",
    "Title\n=====\n\nSub\n---\n\n| a | b |\n|:--|--:|\n| 1 | 2 |\n| 3 |\n\ntext after\n",
    "- one\n  - nested\n\n  continued after a blank\n- two\n\n1. first\n2) second\n\n    indented\n\nend",
    "> quoted *text*\n> - a list\n> ```\n> code in quote\n> ```\n\n> > deeper\nplain\n---\n***\n",
    "para\n```\nopen fence that never closes\n\n  indented line\n",
    "a | b\n--|--\nx | y\nno pipe ends it\n# heading\nsetext?\n===\n~~~ts\nconst x = 1;\n~~~\n",
    "line one\r\nline two\r\n\r\n```\r\ncode\r\n```\r\n한국어 문단 \xED\x95\x9C\xEA\xB8\x80\n",
    "```\n```\n```\n\n- a\n\n\n- b\n    ```\n    in list\n    ```\n",
    "one \xFF bad byte\nand more\n\nnext \xE3\x81 cut short é\n```\n\xC3 in a fence\n```\n\nfine again 한글\n\nlast",
    "Para\n\n\xE3\x80\x80 after an ideographic space\n\nEnds in a line separator\xE2\x80\xA8 and goes on | piped",
};

void expectEveryPrefix(const std::string& answer, const std::string& label) {
  MarkdownStreamSplit stream;
  for (std::size_t n = 0; n <= answer.size(); ++n) {
    const std::string_view prefix(answer.data(), n);
    ASSERT_EQ(stream.update(prefix), split(prefix)) << label << ", prefix of " << n << ":\n" << prefix;
  }
}

TEST(MarkdownStreamSplit, EqualsAFullSplitOnEveryPrefix) {
  for (std::size_t i = 0; i < std::size(kAnswers); ++i) expectEveryPrefix(kAnswers[i], "answer " + std::to_string(i));
}

TEST(MarkdownStreamSplit, EqualsAFullSplitOnRandomDocumentsGrownInPieces) {
  static const std::vector<std::string> lines{
      "plain words", "**bold** text", "# Heading", "## Sub", "===", "---", "***", "- item", "  - nested item",
      "    - deeper", "1. first", "2) second", "> quote", "> > nested quote", "> - quoted item", "```", "```cpp",
      "~~~", "| a | b |", "|---|:-:|", "| 1 | 2 |", "a | b", "--|--", "", "", "   ", "\tindented", "한국어 줄",
      "  continued", "x\r", "\xE3\x80\x80", "word | pipe", "ends in LS\xE2\x80\xA8", "\xC2\x85next line first",
      "Plain sentence, then more words", "é then \xEA\xB8\x80"};
  std::mt19937 rng(7);
  for (int doc = 0; doc < 1000; ++doc) {
    std::string text;
    const int count = 1 + static_cast<int>(rng() % 30);
    for (int i = 0; i < count; ++i) text += lines[rng() % lines.size()] + "\n";
    if (rng() % 2) text.pop_back();
    // Half the documents are handed over whole, half as the pieces added.
    const bool appended = doc % 2 == 1;
    MarkdownStreamSplit stream;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t from = at;
      at = std::min(text.size(), at + 1 + rng() % 12);
      const std::string_view prefix(text.data(), at);
      const auto& blocks = appended ? stream.append(prefix.substr(from)) : stream.update(prefix);
      ASSERT_EQ(blocks, split(prefix)) << "document " << doc << " at " << at << ":\n" << prefix;
    }
  }
}

TEST(MarkdownStreamSplit, ATextThatDoesNotExtendTheLastIsSplitAfresh) {
  MarkdownStreamSplit stream;
  stream.update("# One\n\nfirst answer");
  EXPECT_EQ(stream.update("other"), split("other"));
  EXPECT_EQ(stream.update(""), split(""));
  EXPECT_EQ(stream.update("- a\n- b"), split("- a\n- b"));
}

// Growing an open fence reads only the new lines, however long the fence already is; a growing paragraph reads
// the last two blocks, and nothing while its last line only lengthens.
TEST(MarkdownStreamSplit, AnOpenFenceGrowsByItsNewLinesOnly) {
  std::string text = "Intro\n\n```\n";
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
  MarkdownStreamSplit stream;
  stream.update(text);
  text += "more";
  stream.update(text);
  EXPECT_EQ(stream.linesParsed(), 1u);
  text += " text\nnext line\n";
  EXPECT_EQ(stream.update(text), split(text));
  EXPECT_EQ(stream.linesParsed(), 3u);  // "more text", "next line" and the empty last line
  // A paragraph grown after two blocks is parsed from the second-last block on.
  MarkdownStreamSplit paragraphs;
  std::string prose = "# T\n\n";
  for (int i = 0; i < 500; ++i) prose += "Paragraph " + std::to_string(i) + ".\n\n";
  paragraphs.update(prose);
  prose += "tail";
  paragraphs.update(prose);
  EXPECT_EQ(paragraphs.linesParsed(), 5u);  // paragraphs 498 and 499, their blank lines, "tail"
  // A last line that only grows, and cannot open or end a block, is not parsed again.
  prose += "ed words";
  EXPECT_EQ(paragraphs.update(prose), split(prose));
  EXPECT_EQ(paragraphs.linesParsed(), 0u);
}

}  // namespace
}  // namespace quv
