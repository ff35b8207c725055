/*
 * Holds the inline Markdown parser to outside references and to rules of its own. For the
 * references, ours() turns a parse and fromHtml() turns expected HTML into the same list of styled
 * pieces, so the two compare with a plain equality. The HTML comes from the CommonMark spec text,
 * from cmark run on random strings, or from small tables written here. The remaining tests read
 * the parse result directly, for its step count, its text and its runs.
 */
#include "app/chat/inline_markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "app/chat/styled_text.h"
#include "inline_runs.h"
#include "support/node_peers.h"

namespace quv::app {
namespace {

using test::Pieces;

// An overrun becomes a piece of its own, worded differently from the one fromHtml() gives for
// unreadable HTML, so two failures never compare as equal and the test output names the cause.
Pieces ours(const std::string& markdown) {
  const auto parsed = inline_markdown::parse(QString::fromStdString(markdown));
  if (!parsed) return {{"<budget overrun>"}};
  return test::piecesOf(*parsed);
}

Pieces fromHtml(const std::string& html) {
  Pieces pieces;
  if (!test::piecesOfHtml(html, pieces)) return {{"<unreadable html: " + html + ">"}};
  return pieces;
}

struct Example {
  int number = 0;
  std::string section;
  std::string markdown;
  std::string html;
};

// The examples of the CommonMark spec text, as its own test runner reads them ("→" is a tab).
std::vector<Example> specExamples(const std::string& text) {
  std::vector<Example> examples;
  std::istringstream in(text);
  std::string line, section;
  const std::string fence(32, '`');
  // Counts each example as its fence is met, before any filtering, so a number in a failure
  // message is the example's position in the whole spec text.
  int number = 0;
  while (std::getline(in, line)) {
    if (line.starts_with("<!-- END TESTS -->")) break;
    if (line.starts_with("#")) {
      const auto title = line.find_first_not_of("# ");
      // A line of nothing but "#" and spaces has no title and leaves the section as it was.
      if (title != std::string::npos && line.find_first_not_of('#') != 0) section = line.substr(title);
      continue;
    }
    if (line != fence + " example") continue;
    Example example{++number, section, {}, {}};
    // Points at the half being filled: lines go to the Markdown until a lone "." switches to the
    // HTML, and the closing fence ends both.
    std::string* into = &example.markdown;
    while (std::getline(in, line) && line != fence) {
      if (line == ".") {
        into = &example.html;
        continue;
      }
      *into += line + "\n";
    }
    for (std::string* s : {&example.markdown, &example.html}) {
      // The arrow is three bytes in UTF-8, hence the 3; the search starts over after each
      // replacement until none is left.
      for (std::size_t at; (at = s->find("\u2192")) != std::string::npos;) s->replace(at, 3, "\t");
    }
    examples.push_back(std::move(example));
  }
  return examples;
}

// A paragraph's text as its block hands it on: each line's leading white space and the last line's trailing
// white space gone.
std::string paragraphContent(const std::string& markdown) {
  std::string out;
  std::istringstream in(markdown);
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!first) out += '\n';
    first = false;
    // A blank line makes find_first_not_of return npos; the min turns that into the line's size,
    // so substr yields an empty string instead of throwing.
    out += line.substr(std::min(line.size(), line.find_first_not_of(" \t")));
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
  return out;
}

// Picks the examples that an inline parser can answer alone: one paragraph, from a section on
// inline syntax, with no link definition, image or raw HTML. Those need block structure or are
// shown as plain text here, so the reference HTML would differ by design.
bool inlineOnly(const Example& e) {
  static const std::set<std::string> sections{
      "Backslash escapes", "Entity and numeric character references", "Code spans", "Emphasis and strong emphasis",
      "Links", "Autolinks"};
  // A definition may follow up to three spaces at the start of a line, as in "[foo]: /url"; a
  // reference to it cannot be resolved from the paragraph alone.
  static const std::regex definition(R"((^|\n) {0,3}\[[^\]]+\]:)");
  static const std::regex rawHtml(R"(<[A-Za-z][A-Za-z0-9-]*[\s/>]|</[A-Za-z]|<!|<\?)");
  const auto paragraphs = [](const std::string& html) {
    std::size_t n = 0;
    for (std::size_t at = html.find("<p>"); at != std::string::npos; at = html.find("<p>", at + 1)) ++n;
    return n;
  };
  return sections.contains(e.section) && e.html.starts_with("<p>") && e.html.ends_with("</p>\n") &&
         paragraphs(e.html) == 1 && !std::regex_search(e.markdown, definition) &&
         e.markdown.find("![") == std::string::npos && !std::regex_search(e.markdown, rawHtml);
}

TEST(InlineMarkdown, CommonMarkInlineExamples) {
  if (!quv::test::peerInstalled("commonmark-spec")) GTEST_SKIP() << "run scripts/test-peers";
  std::ifstream file(quv::test::peersFolder() / "node_modules/commonmark-spec/spec.txt");
  std::stringstream text;
  text << file.rdbuf();
  const auto examples = specExamples(text.str());
  // A spec file that is cut short or read wrongly would give few examples and let the loop pass
  // with little compared; this bound and the one on compared rule that out.
  ASSERT_GT(examples.size(), 600u);
  std::size_t compared = 0;
  for (const auto& e : examples) {
    if (!inlineOnly(e)) continue;
    ++compared;
    EXPECT_EQ(ours(paragraphContent(e.markdown)), fromHtml(e.html))
        << "example " << e.number << " (" << e.section << "):\n" << e.markdown;
  }
  EXPECT_GT(compared, 200u);
}

TEST(InlineMarkdown, StrikethroughTakesExactlyTwoTildes) {
  struct Case {
    const char* markdown;
    const char* html;
  };
  // One tilde or three stay as text, as do an opener followed by a space and one never closed. In
  // the escaped case the backslash takes the first tilde, which leaves a single one that cannot
  // open.
  const Case cases[] = {
      {"~~gone~~", "<del>gone</del>"},
      {"a ~~b *c*~~ d", "a <del>b <em>c</em></del> d"},
      {"~one~", "~one~"},
      {"~~~three~~~", "~~~three~~~"},
      {"~~ spaced~~", "~~ spaced~~"},
      {"~~open", "~~open"},
      {"**~~both~~**", "<strong><del>both</del></strong>"},
      {"`~~code~~`", "<code>~~code~~</code>"},
      {"\\~~not~~", "~~not~~"},
  };
  for (const auto& c : cases) EXPECT_EQ(ours(c.markdown), fromHtml(c.html)) << c.markdown;
}

// GitHub's cmark with its strikethrough extension, double tildes only: the HTML of a one-paragraph text.
class Cmark {
 public:
  // Registration has to come before html(), which looks the strikethrough extension up by name.
  Cmark() { cmark_gfm_core_extensions_ensure_registered(); }
  std::string html(const std::string& markdown) {
    const int options = CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE;
    cmark_parser* parser = cmark_parser_new(options);
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension("strikethrough"));
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* document = cmark_parser_finish(parser);
    // The renderer needs the parser's extension list, so the parser is freed only after rendering.
    // The returned buffer belongs to the caller and is copied before it is freed.
    char* rendered = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
    std::string out(rendered);
    free(rendered);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return out;
  }
};

// Backticks are left out: cmark-gfm 0.29 forgets later runs of a length once one code span of that length
// closed after a failed search ("`a ``b`` ``c``" leaves "``c``" as text), which the CommonMark examples and the
// case below pin down instead.
TEST(InlineMarkdown, AgreesWithCmarkOnRandomText) {
  static const std::vector<std::string> pieces{"*", "**", "_", "__", "~", "~~", "[", "]", "(", ")",
                                                "<", ">", "\\", "&", "&amp;", "&#38;", " ", " ", " ", "a", "b",
                                                "x", "Q", "한", "글", "http:", "@", ".", "a@b.c"};
  // The fixed seed gives the same strings on each run, so a failure can be repeated.
  std::mt19937 rng(20261217);
  Cmark cmark;
  std::size_t compared = 0;
  for (int n = 0; n < 10000; ++n) {
    // The letters at both ends keep the random part from starting a block such as a quote and from
    // losing white space at the edges, which cmark would strip from a paragraph.
    std::string text = "a";
    const int length = 1 + static_cast<int>(rng() % 24);
    for (int k = 0; k < length; ++k) text += pieces[rng() % pieces.size()];
    text += "z";
    const std::string html = cmark.html(text);
    // Raw HTML is text for us and a tag for cmark; such strings say nothing about the inline rules.
    if (html.find("<p>") != 0 || html.find("raw HTML omitted") != std::string::npos) continue;
    ++compared;
    ASSERT_EQ(ours(text), fromHtml(html)) << "text: " << text << "\ncmark: " << html;
  }
  // Skipped strings are not failures, so this makes sure that most of the 10000 were really
  // compared.
  EXPECT_GT(compared, 8000u);
}

TEST(InlineMarkdown, EveryCodeSpanFindsItsClosingRun) {
  // The single backtick finds no other run of one and stays text, and both double runs after it
  // must still pair up. In the second text the opening pair skips the single backticks and closes
  // after "y", leaving "z`" as text.
  EXPECT_EQ(ours("`a ``b`` ``c``"), fromHtml("`a <code>b</code> <code>c</code>"));
  EXPECT_EQ(ours("``x` `y``z`"), fromHtml("<code>x` `y</code>z`"));
}

TEST(InlineMarkdown, WorkStaysLinearOnHostileText) {
  struct Case {
    const char* name;
    QString text;
  };
  QString backticks;
  // Runs of 1 to 1000 backticks, each length once, so none has a closing partner. A parser that
  // searched the rest of the text for each run would do quadratic work on these 501500 characters.
  for (int n = 1; n <= 1000; ++n) backticks += QString(n, u'`') + u'a';
  const Case cases[] = {
      {"brackets", QString(100000, u'[')},
      {"stars", QString("*a").repeated(50000)},
      {"backtick runs", backticks},
      {"unclosed links", QString("[a](b").repeated(20000)},
      {"underscores", QString("_a_ _").repeated(20000)},
      {"autolink starts", QString("<a@b").repeated(20000)},
  };
  // Within the budget, and twice the text takes about twice the steps.
  for (const auto& c : cases) {
    const auto whole = inline_markdown::parse(c.text);
    const auto half = inline_markdown::parse(QStringView(c.text).first(c.text.size() / 2));
    ASSERT_TRUE(whole && half) << c.name;
    // Linear work gives a ratio near 2 and quadratic work one near 4, so 2.2 leaves some room for
    // uneven halves. Steps are counted rather than time, which keeps the result independent of the
    // machine.
    EXPECT_LE(static_cast<double>(whole->steps), 2.2 * static_cast<double>(half->steps)) << c.name;
  }
}

TEST(InlineMarkdown, AnOverrunShowsTheTextAsWritten) {
  const QString text = "**bold** and `code` &amp; [a](https://x.example)";
  // A budget of one step cannot cover this text. parse() then returns nothing, and styledInline()
  // must fall back to the source with its marks and entity untouched and no formats.
  const StyledText styled = styledInline(text, 1);
  EXPECT_EQ(styled.text, text);
  EXPECT_TRUE(styled.formats.isEmpty());
  EXPECT_FALSE(inline_markdown::parse(text, 1));
}

TEST(InlineMarkdown, WhitespaceAndBlockSyntaxStayAsWritten) {
  struct Case {
    const char* markdown;
    QString shown;
  };
  const Case cases[] = {
      {"  a  \n  b", QString("  a  ") + QChar(0x2028) + "  b"},
      {"# x", "# x"},
      {"> y", "> y"},
      {"1. z", "1. z"},
      {"    indented", "    indented"},
      {"- item\n---", QString("- item") + QChar(0x2028) + "---"},
      {"![alt](pic.png)", "![alt](pic.png)"},
      {"<b>raw</b>", "<b>raw</b>"},
  };
  for (const auto& c : cases) {
    const auto parsed = inline_markdown::parse(QString::fromUtf8(c.markdown));
    ASSERT_TRUE(parsed) << c.markdown;
    EXPECT_EQ(parsed->text, c.shown) << c.markdown;
    // A single run means that nothing in the text was taken for a style or a link.
    ASSERT_EQ(parsed->runs.size(), 1u) << c.markdown;
    EXPECT_FALSE(parsed->runs[0].link) << c.markdown;
  }
}

TEST(InlineMarkdown, RunsCarryStylesAndTargetsOverUtf16Ranges) {
  const auto parsed = inline_markdown::parse(u"한 **굵게** `코드` [링크](https://example.com/한 \"t\")");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->text, u"한 굵게 코드 링크");
  // The six runs are "한 ", "굵게", a space, "코드", a space and "링크". Ranges count UTF-16 units, so
  // "굵게" starts at 2 with length 2; in UTF-8 bytes it would be 4 and 6.
  ASSERT_EQ(parsed->runs.size(), 6u);
  EXPECT_TRUE(parsed->runs[1].bold);
  EXPECT_EQ(parsed->runs[1].start, 2);
  EXPECT_EQ(parsed->runs[1].length, 2);
  EXPECT_TRUE(parsed->runs[3].mono);
  ASSERT_TRUE(parsed->runs[5].link);
  // The title is left out of the target, and "한" is not percent-encoded at this stage; hrefOf()
  // does that for the comparison.
  EXPECT_EQ(*parsed->runs[5].link, u"https://example.com/한");
}

}  // namespace
}  // namespace quv::app
