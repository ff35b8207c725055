// Schema patterns rewritten for ICU: the translation table, and what the translated patterns match.
#include <string>

#include <gtest/gtest.h>

#include "engine/base/regex.h"
#include "engine/workflow/json/jschema.h"

namespace quv::workflow {
namespace {

// Checks pattern translation twice: as text, against a table of exact outputs and refusals, and by
// behaviour, where matches translates a source, compiles the result and searches a text with it.
// The whitespace set stands here without brackets, so the table can build both \s and its negation
// \S from the same members.
const std::string kSet = R"(\t\n\x0B\f\r\x1C-\x1F \x{85}\p{Z})";

TEST(JSchemaPattern, TranslationTable) {
  // A dot excludes only \n, and $ becomes an optional \n before the very end. Within a class, a
  // leading ] is a plain character and gets a backslash, as do [ and &&, which ICU would read as
  // set syntax. Outside a class & stays as it is.
  const struct {
    std::string source, expected;
  } cases[] = {
      {"", ""},
      {"^a.b$", R"(^a[^\n]b(?:\n?\z))"},
      {"[]x]", R"([\]x])"},
      {"[^]x]", R"([^\]x])"},
      {"[^^]", "[^^]"},
      {"[a&&b]", R"([a\&\&b])"},
      {"[[a]", R"([\[a])"},
      {"a&b[.$]", R"(a&b[.$])"},
      {R"(\d\D)", R"(\p{Nd}\P{Nd})"},
      {R"([\d\D])", R"([\p{Nd}\P{Nd}])"},
      {R"(\s)", "[" + kSet + "]"},
      {R"(\S)", "[^" + kSet + "]"},
      {R"([\s])", "[" + kSet + "]"},
      {R"(a\Z)", R"(a\z)"},
      {R"([\Z])", R"([\z])"},
      {R"(\.\$\[\]x)", R"(\.\$\[\]x)"},
      {R"([\]a])", R"([\]a])"},
      {"é.🎉$", "é[^\\n]🎉(?:\\n?\\z)"},
      {"\\é", "\\é"},
      {"a\\", "a\\"},
  };
  for (const auto& c : cases) {
    auto translated = JSchema::translatePattern(c.source);
    ASSERT_TRUE(translated) << c.source;
    EXPECT_EQ(*translated, c.expected) << c.source;
  }
}

TEST(JSchemaPattern, Refusals) {
  // The message quotes the source with its backslashes doubled, then names the escape as written.
  // \S is refused only within a class; alone it becomes a negated set.
  const struct {
    std::string source, message;
  } cases[] = {
      {R"(\w+)", R"(pattern "\\w+": \w (Unicode word rules) is not supported)"},
      {R"(a\W)", R"(pattern "a\\W": \W (Unicode word rules) is not supported)"},
      {R"([\b])", R"(pattern "[\\b]": \b (Unicode word rules) is not supported)"},
      {R"(\B)", R"(pattern "\\B": \B (Unicode word rules) is not supported)"},
      {R"([\S])", R"(pattern "[\\S]": \S inside a character class is not supported)"},
  };
  for (const auto& c : cases) {
    auto translated = JSchema::translatePattern(c.source);
    ASSERT_FALSE(translated) << c.source;
    EXPECT_EQ(translated.error().message, c.message);
  }
}

// Whether the translated source matches somewhere in the text, as the validator searches.
bool matches(const std::string& source, const std::string& text) {
  auto translated = JSchema::translatePattern(source);
  EXPECT_TRUE(translated) << source;
  auto regex = Regex::compile(*translated);
  EXPECT_TRUE(regex) << *translated;
  // The search is not anchored, so a pattern must bring its own ^ and $ to cover the whole text.
  auto found = (*regex)->matchesAnywhere(text);
  EXPECT_TRUE(found) << source;
  return found && *found;
}

TEST(JSchemaPattern, BehaviourUnderIcu) {
  // For ^a$ the translated end takes one \n at most: "a\n" matches, "a\n\n" leaves a second one
  // over, and "a\r\n" fails at \r. With \Z not even one is allowed. The digit ٣ shows that \d goes
  // beyond ASCII.
  const struct {
    std::string source, text;
    bool expected;
  } cases[] = {
      {"^.$", "\n", false},
      {"^.$", "\r", true},
      {"^a.b$", "a\nb", false},
      {"^a$", "a\n", true},
      {"^a$", "a\n\n", false},
      {"^a$", "a\r\n", false},
      {"a$", "a\nb", false},
      {R"(^\d$)", "٣", true},
      {R"(^\d$)", "x", false},
      {R"(^\D$)", "٣", false},
      {R"(^\s$)", "\xC2\x85", true},
      {R"(^\s$)", "\xE3\x80\x80", true},
      {R"(^\s$)", "\x1C", true},
      {R"(^\s$)", "\x0B", true},
      {R"(^\s$)", "a", false},
      {R"(^\S$)", "\xE3\x80\x80", false},
      {R"(^\S$)", "a", true},
      {R"(^[\s]$)", "\xE2\x80\xA8", true},
      {R"(^a\Z)", "a\n", false},
      {"^[]x]+$", "]x]", true},
      {"^[]x]+$", "a", false},
      {"^[a&&b]+$", "a&b", true},
      {"^[a&&b]+$", "c", false},
      {"^[[a]+$", "[a", true},
      {"^[^]]$", "]", false},
      {"^[^]]$", "a", true},
  };
  for (const auto& c : cases) EXPECT_EQ(matches(c.source, c.text), c.expected) << c.source << " on " << c.text;
}

}  // namespace
}  // namespace quv::workflow
