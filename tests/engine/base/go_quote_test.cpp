/*
 * Checks text::goQuote(), which puts text in double quotes and escapes quotes, backslashes and
 * control characters, with short forms for tab, newline and return and two hex digits for others,
 * as in \x1f.
 */
#include "engine/base/go_quote.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

TEST(GoQuote, EscapesControlsQuotesAndBackslashes) {
  struct Case {
    std::string in;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{
           {"", R"("")"},
           {"builder", R"("builder")"},
           {"a\"b\\c", R"("a\"b\\c")"},
           {"\t\n\r", R"("\t\n\r")"},
           {std::string("\0\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
           {"웹 — ok/", "\"웹 — ok/\""},  // everything else unchanged, slashes and non-ASCII included
       }) {
    EXPECT_EQ(text::goQuote(c.in), c.out);
  }
}

}  // namespace
}  // namespace quv
