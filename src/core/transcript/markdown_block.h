// One block of a message's Markdown as the chat draws it: paragraphs, headings, fenced code, flat lists,
// quotes, tables and rules. Inline formatting stays in the texts; the chat view renders it.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace quv {

struct MarkdownCode {
  std::string language;  // empty when the fence names none
  std::string code;      // the block's lines joined with line feeds
  bool closed = false;   // false while the text ends inside the block (a streaming answer)
  friend bool operator==(const MarkdownCode&, const MarkdownCode&) = default;
};

struct MarkdownListItem {
  int depth = 0;       // 0 for the outermost level
  std::string marker;  // "•" for a bullet, else the number and its delimiter ("3." or "3)")
  std::string text;    // continuation lines joined with line feeds
  friend bool operator==(const MarkdownListItem&, const MarkdownListItem&) = default;
};

struct MarkdownTable {
  enum class Align { leading, center, trailing };
  std::vector<std::string> header;
  std::vector<Align> align;                    // as long as header
  std::vector<std::vector<std::string>> rows;  // each exactly as long as header
  friend bool operator==(const MarkdownTable&, const MarkdownTable&) = default;
};

struct MarkdownBlock {
  struct Text {  // a paragraph; may hold line feeds
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Heading {
    int level = 1;  // 1 to 6
    std::string text;
    friend bool operator==(const Heading&, const Heading&) = default;
  };
  struct List {  // flat: nesting is each item's depth
    std::vector<MarkdownListItem> items;
    friend bool operator==(const List&, const List&) = default;
  };
  struct Quote {  // the quoted lines parsed again; nesting is bounded, so copies and compares stay shallow
    std::vector<MarkdownBlock> blocks;
    friend bool operator==(const Quote&, const Quote&) = default;
  };
  struct Rule {
    friend bool operator==(const Rule&, const Rule&) = default;
  };

  std::variant<Text, Heading, MarkdownCode, List, Quote, MarkdownTable, Rule> value;

  static MarkdownBlock text(std::string text) { return {Text{std::move(text)}}; }
  static MarkdownBlock heading(int level, std::string text) { return {Heading{level, std::move(text)}}; }
  static MarkdownBlock code(MarkdownCode code) { return {std::move(code)}; }
  static MarkdownBlock list(std::vector<MarkdownListItem> items) { return {List{std::move(items)}}; }
  static MarkdownBlock quote(std::vector<MarkdownBlock> blocks) { return {Quote{std::move(blocks)}}; }
  static MarkdownBlock table(MarkdownTable table) { return {std::move(table)}; }
  static MarkdownBlock rule() { return {Rule{}}; }

  friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};

}  // namespace quv
