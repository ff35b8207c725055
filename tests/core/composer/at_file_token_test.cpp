/*
 * Checks, by tables of cases, how the @ path being typed at the caret is found and replaced, and
 * how dropped files become such mentions. token() reports the range to replace together with the
 * text typed up to the caret; complete() puts a chosen path over that same range and moves the
 * caret. Ranges and carets count UTF-16 units, not bytes. The mention test for dropped files works
 * on a real folder, because links are resolved there.
 */
#include "core/composer/at_file_token.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quv::at_files {
namespace {

TEST(AtFilesToken, TokensUnderTheCaret) {
  struct Case {
    std::string text;
    std::ptrdiff_t caret;
    std::optional<Token> token;
  };
  // The range spans the whole token, but the query stops at the caret: in the first case
  // "@src/main.c" starts at 4 and is 11 units long, while caret 11 leaves "src/ma". A backslash
  // keeps a blank inside the token, and a caret below 0 or past the end gives nothing.
  const std::vector<Case> cases = {
      {"see @src/main.c now", 11, Token{{4, 11}, "src/ma"}},
      {"see @src/main.c now", 5, Token{{4, 11}, ""}},
      {"@", 1, Token{{0, 1}, ""}},
      {"see x@y", 7, std::nullopt},  // the "@" follows a letter of the same word
      {"a @my\\ fi", 9, Token{{2, 7}, "my fi"}},
      {"a @my\\ file.txt b", 9, Token{{2, 13}, "my fi"}},
      {"x\t@a", 4, Token{{2, 2}, "a"}},
      {"x\n@a", 4, Token{{2, 2}, "a"}},
      {"x\r@a", 4, std::nullopt},         // a carriage return does not end a token
      {"x\u00A0@a", 4, std::nullopt},     // nor does a no-break space
      {"🙂@a", 4, std::nullopt},          // an emoji (two units) before the "@"
      {"🙂 @a", 5, Token{{3, 2}, "a"}},
      {"@a b", 3, std::nullopt},  // after the blank
      {"@a", -1, std::nullopt},
      {"@a", 3, std::nullopt},
      {"", 0, std::nullopt},
      {"@한글/파일 x", 4, Token{{0, 6}, "한글/"}},
  };
  for (const Case& c : cases) EXPECT_EQ(token(c.text, c.caret), c.token) << c.text << " @" << c.caret;
}

TEST(AtFilesToken, CompletionReplacesTheWholeToken) {
  struct Case {
    std::string text;
    std::ptrdiff_t caret;
    std::string path;
    std::optional<Completion> done;
  };
  // The caret lands after the blank that closes a new mention: "see @src/main.c " gives 4 + 11 + 1
  // = 16. Where a blank already follows the token, none is added and the caret stays before it, at
  // 15.
  const std::vector<Case> cases = {
      {"see @src/main.c now", 11, "src/main.c", Completion{"see @src/main.c now", 15}},
      {"see @sr", 7, "src/main.c", Completion{"see @src/main.c ", 16}},
      {"see @sr", 7, "src/", Completion{"see @src/", 9}},  // a folder gets no space
      {"a @my\\ fi", 9, "my file.txt", Completion{"a @my\\ file.txt ", 16}},
      {"🙂 @x", 4, "한.txt", Completion{"🙂 @한.txt ", 10}},
      {"see x@y", 7, "y", std::nullopt},
      {"@a", 9, "a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(complete(c.text, c.caret, c.path), c.done) << c.text;
  EXPECT_EQ(escape("a b  c"), "a\\ b\\ \\ c");
  EXPECT_EQ(unescape("a\\ b\\\\ c"), "a b\\ c");
}

TEST(DroppedFiles, MentionsInsideTheFolderOnly) {
  test::TempDir dir;
  const std::string root = (dir.path() / "work").string();
  dir.write("work/docs/a b.txt", "x");
  dir.write("outside.txt", "x");
  std::filesystem::create_directory_symlink(dir.path() / "work", dir.path() / "link");
  struct Case {
    std::string path;
    bool folder;
    std::string base;
    std::optional<std::string> mention;
  };
  // Unlike a folder completed while typing, a dropped folder does get a closing blank. The working
  // folder itself has no mention.
  const std::vector<Case> cases = {
      {root + "/docs", true, root, "@docs/ "},
      {root + "/docs/", true, root + "/", "@docs/ "},
      {root + "/docs/a b.txt", false, root, "@docs/a\\ b.txt "},
      {root + "/./docs/../docs/a b.txt", false, root, "@docs/a\\ b.txt "},
      {(dir.path() / "link/docs").string(), true, root, "@docs/ "},  // links resolved on both sides
      {root, true, root, std::nullopt},
      {root + "/", true, root, std::nullopt},
      {(dir.path() / "outside.txt").string(), false, root, std::nullopt},
      {root + "x/y", false, root, std::nullopt},  // a sibling whose name begins with the folder's
      {root + "/../outside.txt", false, root, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dropped_files::mention(c.path, c.folder, c.base), c.mention) << c.path;
}

TEST(DroppedFiles, AppendingAndTheOutsideNotice) {
  // The mentions are the first argument and the existing text the second. A blank goes between
  // them only if the text does not already end in a blank or line feed.
  EXPECT_EQ(dropped_files::append("@a.txt ", "hello"), "hello @a.txt ");
  EXPECT_EQ(dropped_files::append("@a.txt ", "hello "), "hello @a.txt ");
  EXPECT_EQ(dropped_files::append("@a.txt ", "hello\n"), "hello\n@a.txt ");
  EXPECT_EQ(dropped_files::append("@a.txt ", ""), "@a.txt ");
  EXPECT_EQ(dropped_files::append("", "hello"), "hello");
  EXPECT_EQ(dropped_files::outsideNotice({"a.txt", "b"}),
            "작업 폴더 밖 파일은 붙일 수 없습니다: a.txt, b\n세션 작업 폴더 안의 파일만 @경로로 붙습니다(quv CLI와 같음).");
}

}  // namespace
}  // namespace quv::at_files
