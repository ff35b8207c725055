#include "engine/policy/permissions/glob.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quv {
namespace {

TEST(Glob, PathPatterns) {
  struct Case {
    const char* pattern;
    std::string path;
    bool matches;
  };
  const Case cases[] = {
      {"/w/**", "/w/a/b/c", true},
      {"/w/**", "/w/", true},
      {"/w/src/**/x", "/w/src/x", true},
      {"/w/src/**/x", "/w/src/a/b/x", true},
      {"/w/src/**/x", "/w/srcx", false},
      {"/w/*.md", "/w/a.md", true},
      {"/w/*.md", "/w/d/a.md", false},
      {"/w/?.md", "/w/a.md", true},
      {"/w/?.md", "/w//.md", false},
      {"/w/a+b(1).txt", "/w/a+b(1).txt", true},
      {"/w/a+b(1).txt", "/w/aab(1).txt", false},
      {"/w/[ab]", "/w/[ab]", true},
      {"/w/[ab]", "/w/a", false},
      {"/w/a.c", "/w/abc", false},
      {"/w/**.txt", "/w/a/b.txt", true},
      {"/w/$x^|\\", "/w/$x^|\\", true},
      {"/w/é*", "/w/été", true},
      {"/w/?", "/w/é", true},
      // A file name that holds a line break is still below the folder.
      {"/w/secret/**", "/w/secret/a\nb", true},
      {"/w/secret/*", "/w/secret/a\nb", true},
      // A final line break is part of the name, not an end of line.
      {"/w/*.md", "/w/a.md\n", false},
      {"/w/**.md", "/w/x/a.md\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
    EXPECT_EQ(glob::matches(c.pattern, c.path), c.matches);
  }
}

TEST(Glob, CommandPatterns) {
  EXPECT_TRUE(glob::matchesCommand("git *", "git push"));
  EXPECT_FALSE(glob::matchesCommand("git *", "git"));
  EXPECT_TRUE(glob::matchesCommand("npm ?est", "npm test"));
  EXPECT_TRUE(glob::matchesCommand("https://*", "https://a.example/x/y"));
  EXPECT_FALSE(glob::matchesCommand("https://*", "http://a.example"));
  EXPECT_TRUE(glob::matchesCommand("a.b", "a.b"));
  EXPECT_FALSE(glob::matchesCommand("a.b", "axb"));
  // Permitting: "*" stops at a line break. Refusing: it crosses, so a break cannot hide a refused command.
  EXPECT_FALSE(glob::matchesCommand("rm *", "rm a\nb"));
  EXPECT_TRUE(glob::matchesCommand("rm *", "rm a\nb", /*refusing=*/true));
  EXPECT_FALSE(glob::matchesCommand("rm *", "rm a\xe2\x80\xa8" "b"));
  EXPECT_TRUE(glob::matchesCommand("rm *", "rm a\xe2\x80\xa8" "b", true));
  EXPECT_FALSE(glob::matchesCommand("ls", "ls\n"));
}

TEST(Glob, SimpleGlob) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"files", "files", true}, {"fil*", "files", true},   {"*", "", true},         {"?", "", false},
      {"f?les", "files", true}, {"*s*s", "sass", true},    {"a*b*c", "abxbc", true}, {"a*b*c", "abxb", false},
      {"Files", "files", false}, {"?", "é", true},         {"*x", "xxxxxxxxy", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    EXPECT_EQ(glob::simpleGlob(c.pattern, c.name), c.matches);
  }
  // Many stars against a long name stay fast (no exponential backtracking).
  EXPECT_FALSE(glob::simpleGlob(std::string(200, '*') + "b", std::string(5000, 'a')));
}

TEST(Glob, CacheStaysBoundedAndIsSharedAcrossThreads) {
  glob::resetCache();
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 300; ++i) {
        const std::string name = std::to_string(t * 1000 + i);
        EXPECT_TRUE(glob::matchesCommand("/w/" + name + " *", "/w/" + name + " x"));
      }
    });
  }
  threads.clear();
  EXPECT_LE(glob::cacheSize(), glob::kCacheLimit);
  EXPECT_GT(glob::cacheSize(), 0u);
  // An evicted expression is simply compiled again.
  EXPECT_TRUE(glob::matchesCommand("/w/0 *", "/w/0 x"));
}

}  // namespace
}  // namespace quv
