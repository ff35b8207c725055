// Issue templates: reading a template, rendering a body, parsing it back, and the line functions.
#include "engine/workflow/contract/issue_template.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quv::workflow {
namespace {

// Takes the value unchecked, so it is only for texts that init accepts; a text that should be
// refused goes to init directly and through errorOf.
IssueTemplate templateOf(std::string_view text) { return IssueTemplate::init(text).value(); }

// Works for the results of init, render and parse alike. A success gives a text that no expected
// message equals, so an unexpected success shows up as a failed comparison.
std::string errorOf(const auto& result) { return result ? std::string("(no error)") : result.error().message; }

// What render puts after the last field when the contract is "{}". It starts with a newline
// because the field's text has already ended its own line, so this one makes the blank line before
// the heading.
constexpr std::string_view kTail =
    "\n## Machine-readable Contract\n\n<!-- agent-workflow-contract:v1:start\n{}\nagent-workflow-contract:v1:end -->\n";

TEST(IssueTemplateRender, TheThreeLineTemplateGivesThirteenLinesAndParsesBack) {
  const IssueTemplate tmpl = templateOf("## Summary\n\n## Scope");
  // Scope is given but empty, which is not the same as missing: its heading is followed by two
  // blank lines and no text line. With no head text, the body starts with the blank line that
  // precedes the first heading.
  const std::string body = tmpl.render({{"Summary", "a"}, {"Scope", ""}}, "{}").value();
  EXPECT_EQ(body,
            "\n## Summary\n\na\n\n## Scope\n\n\n## Machine-readable Contract\n\n"
            "<!-- agent-workflow-contract:v1:start\n{}\nagent-workflow-contract:v1:end -->\n");
  EXPECT_EQ(tmpl.parse(body).value(), (std::vector<IssueField>{{"Summary", "a"}, {"Scope", ""}}));
}

TEST(IssueTemplateRender, HeadAndFixedTextSurroundTheAuthorsText) {
  const IssueTemplate tmpl = templateOf(
      "\r\nIntro line\r\n\r\n## Goal \r\n\r\n<!-- say why -->\r\n- [ ] checked\r\n\r\n## Notes\r\n\r\n\r\n");
  // The names come without the carriage return and the trailing space of "## Goal ".
  EXPECT_EQ(tmpl.fields(), (std::vector<std::string>{"Goal", "Notes"}));
  const auto parts = tmpl.blocks();
  EXPECT_EQ(parts.head, (std::vector<std::string>{"Intro line"}));
  // One entry for each field, in the order of the fields. Goal's entry is the text between its
  // heading and the next with the blank edges cut off; Notes has no such text but still gets an
  // empty entry, which keeps the two lists in step.
  EXPECT_EQ(parts.fixed, (std::vector<std::vector<std::string>>{{"<!-- say why -->", "- [ ] checked"}, {}}));
  // The fields are given in reverse, yet the body follows the template's order. The contract is
  // written out afresh and not copied: " [ ] " becomes "[]".
  const std::string body = tmpl.render({{"Notes", "n"}, {"Goal", "g1\n\ng2"}}, " [ ] ").value();
  EXPECT_EQ(body,
            "Intro line\n\n## Goal\n\ng1\n\ng2\n\n<!-- say why -->\n- [ ] checked\n\n## Notes\n\nn\n"
            "\n## Machine-readable Contract\n\n<!-- agent-workflow-contract:v1:start\n[]\n"
            "agent-workflow-contract:v1:end -->\n");
  EXPECT_EQ(tmpl.parse(body).value(), (std::vector<IssueField>{{"Goal", "g1\n\ng2"}, {"Notes", "n"}}));
}

TEST(IssueTemplateRender, CleansFieldTextsAndKeepsWhatTheParseCanReadBack) {
  const IssueTemplate tmpl = templateOf("## A\n## B\n## C");
  // A loses its blank first and last lines but keeps the spaces and the tab inside its lines, and
  // C, a lone ideographic space, counts as empty. B shows which heading-like lines are harmless:
  // "## A" belongs to an earlier field, the contract heading has a space after it, and "##  C" has
  // one space too many. Only an exact match would end the field.
  const auto body = tmpl.render({{"A", "\r\n \r\nx  \r\ny\t\r\n\r\n"},
                                 {"B", "## A\n## Machine-readable Contract \n##  C"},
                                 {"C", "\u3000"}},
                                "{}");
  ASSERT_TRUE(body) << errorOf(body);
  EXPECT_EQ(tmpl.parse(*body).value(),
            (std::vector<IssueField>{{"A", "x  \ny\t"}, {"B", "## A\n## Machine-readable Contract \n##  C"}, {"C", ""}}));
}

TEST(IssueTemplateRender, RefusalsInTheirOrder) {
  const IssueTemplate tmpl = templateOf("## Summary\n## Scope\n## Risks");
  struct Case {
    std::vector<IssueField> fields;
    std::string contract;
    std::string message;
  };
  // The first case has three faults, a repeated Scope, an unknown Nope and missing fields, and
  // reports just the repeat. Unknown names come next, with any missing fields added to the same
  // message, and missing fields are reported alone when no name is unknown. Summary is refused "##
  // Risks" although Scope lies between them, so the headings of all later fields count, not just
  // the next one. In the last case the line matches once its carriage return is gone.
  const std::vector<Case> cases = {
      {{{"Scope", ""}, {"Nope", ""}, {"Scope", ""}}, "{}", "field \"Scope\" is given twice"},
      {{{"Other", ""}, {"Summary", ""}, {"Two\t", ""}, {"Three", ""}},
       "{}",
       "field \"Other\" is not in the template (nor \"Two\\t\", \"Three\") (its fields: Summary, Scope, Risks); "
       "missing: Scope, Risks"},
      {{{"Other", ""}, {"Summary", ""}, {"Scope", ""}, {"Risks", ""}},
       "{}",
       "field \"Other\" is not in the template (its fields: Summary, Scope, Risks)"},
      {{{"Risks", ""}}, "{}", "fields missing: Summary, Scope"},
      {{{"Summary", ""}, {"Scope", ""}, {"Risks", ""}}, " ", "contract is not JSON: unexpected end of JSON input"},
      {{{"Summary", "x\n## Risks\ny"}, {"Scope", ""}, {"Risks", ""}},
       "{}",
       "field \"Summary\" has a line \"## Risks\" that would end the field"},
      {{{"Summary", ""}, {"Scope", "\r\n## Machine-readable Contract\r\n"}, {"Risks", ""}},
       "{}",
       "field \"Scope\" has a line \"## Machine-readable Contract\" that would end the field"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(tmpl.render(c.fields, c.contract)), c.message) << c.message;
}

TEST(IssueTemplateRead, TemplatesWithoutUsableHeadings) {
  struct Case {
    std::string text;
    std::string message;
  };
  // A heading is "## " at the start of a line, so three hashes, one hash, no space or a tab do not
  // make one. "##   " does, but its name is empty once trimmed, and a no-break space is trimmed as
  // well. Names are compared after trimming, which makes "## A " a repeat of "## A", while the
  // message quotes the line as it was written.
  const std::vector<Case> cases = {
      {"", "template has no field heading"},
      {"### Deep\n# One\n##Two\n##\tTab", "template has no field heading"},
      {"## A\n##   \n", "template heading \"##   \" is empty or repeated"},
      {"## A\n## \u00a0\n", "template heading \"## \u00a0\" is empty or repeated"},
      {"## A\ntext\n## A \n", "template heading \"## A \" is empty or repeated"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(IssueTemplate::init(c.text)), c.message) << c.text;
  // The invalid byte turns into the replacement character, which is not white space, so the
  // heading has a name and the template is accepted.
  EXPECT_EQ(templateOf("## \xff\n").fields(), std::vector<std::string>{"\uFFFD"});
  // A carriage return that ends a template line would be lost in the body, so the template drops it.
  const IssueTemplate crs = templateOf("Head\r\r\n## A\r\r\nfixed\r");
  // In "Head\r\r\n" one carriage return goes with the newline and the other is dropped as the end
  // of the line; "fixed\r" loses its own without any newline after it.
  EXPECT_EQ(crs.lines(), (std::vector<std::string>{"Head", "## A", "fixed"}));
  const std::string body = crs.render({{"A", "x"}}, "{}").value();
  EXPECT_EQ(crs.parse(body).value(), (std::vector<IssueField>{{"A", "x"}}));
}

TEST(IssueTemplateParse, StraysFromTheTemplate) {
  const IssueTemplate tmpl = templateOf("Head\n\n## A\n\nfixed one\nfixed two\n## B");
  const std::string good = tmpl.render({{"A", "a"}, {"B", "b"}}, "{}").value();
  // The template has no blank line between "fixed two" and "## B", but render sets one there: its
  // spacing is its own and not the template's.
  EXPECT_EQ(good, "Head\n\n## A\n\na\n\nfixed one\nfixed two\n\n## B\n\nb\n" + std::string(kTail));
  struct Case {
    std::string body;
    std::string message;
  };
  // Template lines must match exactly, so "Head " and a contract heading with a trailing space
  // both fail. The fixed text must stand complete at the end of its field: "x" in place of "fixed
  // one" fails, and so does a field with fewer lines than the fixed text. The message joins those
  // lines with a space. Blank lines around headings are not required, as the bodies here have
  // none.
  const std::vector<Case> cases = {
      {"Head \n## A\nfixed one\nfixed two\n## B\n## Machine-readable Contract",
       "body does not start with the template text \"Head\""},
      {"\n \n", "body does not start with the template text \"Head\""},
      {"Head\n## B\n", "body lacks the heading \"## A\" where the template has it"},
      {"Head\n## A\nfixed one\nfixed two\n", "body lacks the heading \"## B\" where the template has it"},
      {"Head\n## A\nx\nfixed two\n## B\n## Machine-readable Contract",
       "field \"A\" lacks the template text \"fixed one fixed two\""},
      {"Head\n## A\nfixed two\n## B\n## Machine-readable Contract",
       "field \"A\" lacks the template text \"fixed one fixed two\""},
      {"Head\n## A\nfixed one\nfixed two\n## B\nb\n",
       "body lacks the \"## Machine-readable Contract\" section after the fields"},
      {"Head\n## A\nfixed one\nfixed two\n## B\nb\n## Machine-readable Contract ",
       "body lacks the \"## Machine-readable Contract\" section after the fields"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(tmpl.parse(c.body)), c.message) << c.body;
  // Blank lines before the head, between the sections and before the contract heading are allowed.
  EXPECT_EQ(tmpl.parse("\r\n \n\u2003\nHead\n\n\n## A\n\n x \n\nfixed one\nfixed two\n\n\n\n## B\n\n\n"
                       "## Machine-readable Contract\nanything")
                .value(),
            (std::vector<IssueField>{{"A", " x "}, {"B", ""}}));
}

TEST(IssueTemplateLines, LineFunctions) {
  // Only the pair \r\n is folded, in a single pass: a lone \r stays, and \r\r\n becomes \r\n, so
  // the result can still hold a pair.
  EXPECT_EQ(IssueTemplate::lf("a\r\nb\rc\r\r\n"), "a\nb\rc\r\n");
  // There is no empty result: an empty text is one empty line, and a final newline adds an empty
  // line at the end.
  EXPECT_EQ(IssueTemplate::splitLines(""), std::vector<std::string>{""});
  EXPECT_EQ(IssueTemplate::splitLines("a\nb"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(IssueTemplate::splitLines("a\n"), (std::vector<std::string>{"a", ""}));
  // A cut-off UTF-8 sequence becomes one replacement character, even when two of its bytes are
  // there, and it does not swallow the newline that follows.
  EXPECT_EQ(IssueTemplate::splitLines("\xc3\n\xe2\x80"), (std::vector<std::string>{"\uFFFD", "\uFFFD"}));
  EXPECT_EQ(IssueTemplate::trimSpace("\t\v\f\r\n \u0085\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000x y\u3000"),
            "x y");
  // The separators 0x1C to 0x1F are not white space here, and neither are the zero-width space and
  // the byte order mark below.
  EXPECT_EQ(IssueTemplate::trimSpace("\x1c\x1d x \x1e\x1f"), "\x1c\x1d x \x1e\x1f");
  EXPECT_EQ(IssueTemplate::trimSpace("\u200bx\ufeff"), "\u200bx\ufeff");
  EXPECT_EQ(IssueTemplate::trimBlank({" ", "", "a", "", "b ", "\t"}), (std::vector<std::string>{"a", "", "b "}));
  EXPECT_EQ(IssueTemplate::trimBlank({" ", "\u3000"}), std::vector<std::string>{});
  // Blank lines at the edges go, while indentation, trailing spaces and inner blank lines stay.
  EXPECT_EQ(IssueTemplate::clean("\r\n\r\n  a  \r\n\r\nb\r\n \r\n"), "  a  \n\nb");
  // Every carriage return at the end of a line goes, but those in the middle of one are text and
  // stay.
  EXPECT_EQ(IssueTemplate::clean("a\r\r\nb\r\rc\r"), "a\nb\r\rc");
  EXPECT_EQ(quoteJoin({"a", "b\"", "\x01"}), "\"a\", \"b\\\"\", \"\\x01\"");
}

// Random fields built from the pieces that stress the layout: parse(render(f)) gives clean(f) back.
TEST(IssueTemplateRender, RoundTripOverRandomFields) {
  // Third's fixed text is also one of the pieces, so a field can end in the very line that the
  // template puts after it; parse must take off just the template's copy.
  const IssueTemplate tmpl = templateOf("Lead text\n\n## First\n\n<!-- hint -->\n\n## Second\n\n## Third\n- [ ] done");
  const std::vector<std::string> pieces = {"word",  " ",   "  ",    "\t",    "\r\n", "\n",   "\r",      "\u3000",
                                           "\u00a0", "\u2028", "\u0085", "\x1c", "é한", "## First", "## Second ",
                                           "##",    "#",   "- [ ] done", "<!-- hint -->", "\xff", "Lead text"};
  // The fixed seed repeats the same draws in every run, so a failure can be reproduced.
  std::mt19937 random(161);
  int rendered = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<IssueField> fields;
    for (const auto& name : tmpl.fields()) {
      std::string text;
      // From 0 to 11 pieces, so empty fields occur too.
      const int count = static_cast<int>(random() % 12);
      for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
      fields.push_back({name, text});
    }
    std::shuffle(fields.begin(), fields.end(), random);
    const auto body = tmpl.render(fields, "{\"a\": [1, {}]}");
    // A refusal is acceptable for this one reason only; the names are complete and the contract is
    // valid, so any other message is a failure.
    if (!body) {
      EXPECT_TRUE(body.error().message.ends_with("that would end the field")) << body.error().message;
      continue;
    }
    ++rendered;
    const auto parsed = tmpl.parse(*body);
    ASSERT_TRUE(parsed) << parsed.error().message << "\n" << *body;
    for (const auto& field : *parsed) {
      // The fields were shuffled and parse answers in template order, so they are matched by name
      // and not by position. Every template field was given, so the search finds one.
      const auto given = std::ranges::find(fields, field.name, &IssueField::name);
      EXPECT_EQ(field.text, IssueTemplate::clean(given->text)) << *body;
    }
  }
  // Keeps the test from passing when render refuses most rounds and little is compared.
  EXPECT_GT(rendered, 2000);
}

}  // namespace
}  // namespace quv::workflow
