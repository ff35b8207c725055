#include "engine/icu_pattern/pattern_parser.h"

#include <gtest/gtest.h>

#include "engine/icu_pattern/automaton_pattern.h"

namespace quv::icu_pattern {
namespace {

// How a pattern reads: not at all, or as an automaton pattern that is exact, exact on ASCII lines only,
// or widened.
enum class Reading { none, exact, asciiExact, widened, nothing };

Reading readingOf(const char* pattern, bool caseInsensitive = false) {
  const std::optional<Node> tree = parse(pattern, caseInsensitive);
  if (!tree) return Reading::none;
  const AutomatonPattern wide = translate(*tree);
  if (wide.matchesNothing) return Reading::nothing;
  if (wide.exact) return Reading::exact;
  return translate(*tree, {.asciiLines = true}).exact ? Reading::asciiExact : Reading::widened;
}

TEST(PatternParserTest, WhatIsReadAndHowExactly) {
  struct Case {
    const char* pattern;
    bool caseInsensitive;
    Reading reading;
  };
  const Case cases[] = {
      {"sockaddr_in6", false, Reading::exact},
      {"sockaddr_in6", true, Reading::exact},
      {"\\w+_MAX|foo", false, Reading::exact},
      {"(?i)\\w+_max", false, Reading::exact},
      {"[a-z&&[^x]]+y", false, Reading::exact},
      {"[\\w--\\d]\\p{Lu}\\P{Ll}[[:alpha:]]", true, Reading::exact},
      {"^a|b$", false, Reading::exact},
      {"(?m)a$", false, Reading::exact},
      {"a$b", false, Reading::widened},  // "$" before more pattern is dropped
      {"(?m)^a", false, Reading::widened},
      {"\\w+\\b", false, Reading::asciiExact},
      {"(?i)\\w+_max\\b", false, Reading::asciiExact},
      {"(?w)\\bx", false, Reading::widened},
      {"(a)\\1", false, Reading::widened},
      {"(?<n>a)\\k<n>", false, Reading::widened},
      // A reference to a group of one character of a class: one branch per ASCII member, exact there.
      {"(\\w)\\1\\1", false, Reading::asciiExact},
      {"x([a-c])y\\1(?:z\\1)*", false, Reading::exact},  // a class of ASCII alone: pinned on every line
      {"\\b(\\w+)\\s+\\1\\b", false, Reading::widened},
      {"(\\w)*\\1", false, Reading::widened},   // the group may not have matched
      {"(?:(\\w)|b)\\1", false, Reading::widened},
      {"(?i)(\\w)\\1", false, Reading::widened},  // compared by case folding
      {"a(?=b)", false, Reading::widened},
      {"(?<!a)b", false, Reading::widened},
      {"a*+a", false, Reading::widened},
      {"(?>a*)a", false, Reading::widened},
      {"a{2,5}?b", false, Reading::exact},
      {"\\Qa.b\\E+", false, Reading::exact},
      {"s(?#note)s", true, Reading::exact},
      {"\\x{41}\\u00DF\\U0001F600\\0101\\N{LATIN SMALL LETTER A}", false, Reading::exact},
      {"a\\nb", false, Reading::nothing},  // no line holds a line feed
      {"[^\\x{0}-\\x{10FFFF}]", false, Reading::nothing},
      // Constructs this reading leaves to ICU alone.
      {"(?x) a b", false, Reading::none},
      {"(?d)a", false, Reading::none},
      {"\\X", false, Reading::none},
      {"\\G", false, Reading::none},
      {"\\cA", false, Reading::none},
      {"\\p{javaLowerCase}", false, Reading::none},
      {"(a)\\10", false, Reading::none},
      {"^*a", false, Reading::none},
      {"a{,3}", false, Reading::none},
      {"(", false, Reading::none},
      {"[a", false, Reading::none},
      {"a}", false, Reading::none},
      {"\\", false, Reading::none},
      {"\xFF", false, Reading::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readingOf(c.pattern, c.caseInsensitive), c.reading) << c.pattern << (c.caseInsensitive ? " (i)" : "");
  }
}

// The branches that name a line's starts: one for each character the group may begin with, or a few
// classes of them, which are never exact where a reference stands for one character.
TEST(PatternParserTest, BranchesOfAPinnedGroup) {
  struct Case {
    const char* pattern;
    std::size_t pins;
    std::size_t branches;
    bool exact;
  };
  const Case cases[] = {
      {"(\\w)\\1", 0, 63, true},       {"(\\w)\\1", 8, 8, false},     {"\\B(\\w)\\1", 8, 8, false},
      {"\\b(\\w+)\\s+\\1\\b", 0, 63, false}, {"([a-c]+)_\\1", 8, 3, false}, {"x(\\w)\\1", 0, 0, false},
  };
  for (const Case& c : cases) {
    const auto tree = parse(c.pattern, false);
    ASSERT_TRUE(tree) << c.pattern;
    const AutomatonPattern a = translate(*tree, {.asciiLines = true, .pinClasses = c.pins});
    EXPECT_EQ(a.branches.size(), c.branches) << c.pattern << " " << c.pins;
    EXPECT_EQ(a.branchesExact, c.exact) << c.pattern << " " << c.pins;
  }
}

// The tree keeps ICU's literal runs: a quantifier takes the last character only, a flag setting ends a
// run, a comment or a quote does not.
TEST(PatternParserTest, LiteralRunsAsICUGathersThem) {
  auto runs = [](const char* pattern, bool caseInsensitive) {
    std::vector<std::u32string> out;
    const std::optional<Node> tree = parse(pattern, caseInsensitive);
    if (!tree) return out;
    const Node& seq = tree->kind == Node::Kind::sequence ? *tree : tree->children[0];
    for (const Node& child : seq.children) {
      if (child.kind == Node::Kind::literal) out.push_back(child.text);
      if (child.kind == Node::Kind::repeat) out.push_back(U"(" + child.children[0].text + U")");
    }
    return out;
  };
  EXPECT_EQ(runs("abc+d", false), (std::vector<std::u32string>{U"ab", U"(c)", U"d"}));
  EXPECT_EQ(runs("s(?i)s", false), (std::vector<std::u32string>{U"s", U"s"}));
  EXPECT_EQ(runs("s(?#x)s\\Qs\\Es\\x73", true), (std::vector<std::u32string>{U"sssss"}));
  EXPECT_EQ(runs("\\Qab\\E+", false), (std::vector<std::u32string>{U"a", U"(b)"}));
}

// Bracket sets: "&&" and "--" apply to all before them and all after, up to the next operator; the
// case closure comes before the complement.
TEST(PatternParserTest, SetOperationsAndClosure) {
  auto members = [](const char* pattern, bool caseInsensitive) {
    const std::optional<Node> tree = parse(pattern, caseInsensitive);
    EXPECT_TRUE(tree) << pattern;
    const Node* node = tree ? &*tree : nullptr;
    while (node && node->kind == Node::Kind::sequence) node = &node->children[0];
    return node ? node->set : CodePointSet();
  };
  CodePointSet bd;
  bd.add('b', 'b');
  bd.add('d', 'd');
  EXPECT_EQ(members("[a-z&&[b-d]--c]", false), bd);
  EXPECT_EQ(members("[a-z--[c]x]", false).contains('x'), false);
  EXPECT_EQ(members("[a-z0-9&&[^5]]", false).contains('5'), false);
  EXPECT_TRUE(members("[a-z0-9&&[^5]]", false).contains('7'));
  const CodePointSet notK = members("[^k]", true);
  EXPECT_FALSE(notK.contains('K'));
  EXPECT_FALSE(notK.contains(0x212A));
  EXPECT_FALSE(members("\\P{Lu}", true).contains('A'));
  EXPECT_TRUE(members("[\\p{Lu}]", true).contains(0xDF));  // ẞ is upper case, and ß folds with it
  EXPECT_TRUE(members("[]a]", false).contains(']'));
  EXPECT_TRUE(members("[\\d-z]", false).contains('-'));
}

}  // namespace
}  // namespace quv::icu_pattern
