/*
 * Holds the compiled path glob to the answers of the regular expression it stands for. A grid of
 * patterns and paths runs through both, with the expression as the reference, so most answers need
 * not be written by hand. Texts the compiled form declines go through `glob::matches`, which must
 * still agree with the reference. A final test uses fixed answers for many stars on a long path.
 */
#include "engine/policy/permissions/path_glob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/regex.h"
#include "engine/policy/permissions/glob.h"

namespace quv {
namespace {

// The answer of the anchored regular expression the path glob stands for.
bool byExpression(std::string_view pattern, std::string_view path) {
  // dotAll lets a dot in the expression match a newline, which several of the paths below contain,
  // such as `a\nb`.
  RegexOptions options;
  options.dotAll = true;
  auto re = Regex::compile(glob::pathExpression(pattern), options);
  EXPECT_TRUE(re.has_value()) << pattern;
  auto found = (*re)->matchesWhole(path);
  EXPECT_TRUE(found.has_value()) << pattern << " ~ " << path;
  // A matcher error has already failed the check above; false merely gives the caller something to
  // compare.
  return found.value_or(false);
}

// Every pattern against every path: the compiled glob answers as the expression does.
TEST(PathGlob, AgreesWithTheExpressionOnTrickyPatterns) {
  const std::vector<std::string> patterns = {
      "**",          "**/",          "**/*",        "*",            "?",          "**/*sock*.h", "*sock*.h",
      "src/**/x",    "src/**x",      "src**/x",     "a**b",         "a/**/b/**/c", "***",        "***/x",
      "**/**",       "**/**/x",      "*/*",         "?/?",          "a?c",         "*.[ch]",     "[ab]",
      "x/**.txt",    "é*",           "?é?",         "**/é/*",       "a*b*c*d",     "*a*a*a*a*b", "/**",
      "a/",          "",             "**/a\nb",     "*\n*",         ".*",          "$x^|\\(",    "a**/",
      "\xF0\x9F\x98\x80?",           "*/**/*.md",  "**/*/",     "a/*/c",      "**/a/*",      "**/*/b",
      "*/",          "**/?",         "*a*/b*",      "**/*a*a",      "*?*?/x",     "**/a//c",
  };
  const std::vector<std::string> paths = {
      "",        "a",          "ab",         "a/b",       "a//b",       "/",          "src/x",    "src/a/b/x",
      "srcx",    "src/ax",     "srcfoo/x",   "a/b/c",     "a/x/b/y/c",  "aXb",        "a/b",      "sys/socket.h",
      "socket.h", "x/y/winsock2.h", "sock.h.c", "abc",     "a.c",        "x.[ch]",     "x.c",      "[ab]",
      "x/a.txt", "x/b/c.txt",  "été",        "été/x",     "xéy",        "a/é/b",      "abcd",     "aaaab",
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaab",        "aaaaaaaaaaaaaaaaaaaaaaaaaaaa", "/x", "a\nb", "x/a\nb", "\n",
      ".x",      "$x^|\\(",    "a/",         "\xF0\x9F\x98\x80x",         "d/e/f.md",   "q.md",     "d/",
      "d/e/",    "a/b/c",      "x/a/b",      "a//c",      "q/a/",       "x/y/b",      "ya/bz",    "aXa/bb",
      "b/aXa",   "ab/x",       "abc/x",      "y/a//c",
  };
  for (const std::string& pattern : patterns) {
    // Compiled once and used for every path, so an answer that depended on an earlier path would
    // show up as a mismatch.
    const glob::PathGlob compiled(pattern);
    for (const std::string& path : paths) {
      SCOPED_TRACE("'" + pattern + "' ~ '" + path + "'");
      ASSERT_TRUE(compiled.handles(path));
      EXPECT_EQ(compiled.matches(path), byExpression(pattern, path));
    }
  }
}

// Texts the glob does not handle itself still get the expression's answer through `glob::matches`.
TEST(PathGlob, LeavesInvalidUTF8AndCarriageReturnsToTheExpression) {
  struct Case {
    std::string pattern, path;
  };
  // Each path here holds a carriage return or bytes that are not valid UTF-8. The literal is split
  // before `b` because a hex escape would otherwise take the b as another digit.
  const Case cases[] = {
      {"**", "a\r\nb"}, {"**\n", "a\r\n"}, {"*\r", "a\r"},      {"a?b", "a\xFF" "b"},
      {"*", "\xC3"},    {"\xFF", "\xFF"},  {"\xFF*", "\xFE" "b"}, {"**/x", "\xE9/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " ~ " + c.path);
    EXPECT_FALSE(glob::PathGlob(c.pattern).handles(c.path));
    EXPECT_EQ(glob::matches(c.pattern, c.path), byExpression(c.pattern, c.path));
  }
}

// A pattern of many stars against a long path that almost matches decides at once.
TEST(PathGlob, DecidesPathologicalPatterns) {
  std::string pattern, path(4000, 'a');
  // Builds `*a*a...*ab`, where each of the 40 stars could end at many places among 4000 letters.
  // The path has no b, so a search that tried every placement would run practically forever.
  for (int i = 0; i < 40; ++i) pattern += "*a";
  pattern += "b";
  const glob::PathGlob compiled(pattern);
  EXPECT_FALSE(compiled.matches(path));
  EXPECT_TRUE(compiled.matches(path + "b"));
  EXPECT_FALSE(glob::PathGlob("**/" + pattern).matches(path + "/x"));
}

}  // namespace
}  // namespace quv
