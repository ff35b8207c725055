/*
 * Tests the input history from storage up to the keys that browse it. InputHistory keeps a capped
 * list, oldest first, and mirrors it to a file with one JSON string per line, appending on record
 * and rewriting the file after a run of appends. HistoryCursor and HistorySearch hold only a
 * position and the draft. They are given the entries on each call that moves or reads them, so
 * these tests drive them with plain vectors and no file.
 */
#include "core/composer/input_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

// Blank lines come back as empty strings and a last line without a line feed still counts, so
// sizes compared below are true line counts. A file that can't be opened gives an empty list.
std::vector<std::string> fileLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(InputHistory, RecordsSkipEmptyAndRepeatedNewest) {
  test::TempDir dir;
  const fs::path file = dir.path() / "data" / "history";
  InputHistory history(file);
  history.record("a");
  history.record("a");
  history.record("");
  history.record("b");
  history.record("a");
  // Only the newest entry is compared: the second "a" is dropped, but the last one stays because
  // "b" came between.
  EXPECT_EQ(history.entries(), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(fileLines(file), (std::vector<std::string>{R"("a")", R"("b")", R"("a")"}));
  EXPECT_EQ(InputHistory(file).entries(), history.entries());
}

TEST(InputHistory, LinesAreJSONStringsReadBackWhole) {
  test::TempDir dir;
  const fs::path file = dir.path() / "history";
  const std::string tricky = "say \"hi\"\nthen a/b\\c \t 한글 😀";
  {
    InputHistory history(file);
    history.record(tricky);
  }
  // The line feed inside the entry is written as a backslash and "n", which keeps one entry on one
  // file line. The slash and the non-ASCII characters stay unescaped.
  EXPECT_EQ(fileLines(file), (std::vector<std::string>{R"("say \"hi\"\nthen a/b\\c \t 한글 😀")"}));
  EXPECT_EQ(InputHistory(file).entries(), (std::vector<std::string>{tricky}));
}

TEST(InputHistory, LoadingSkipsUnreadableLines) {
  test::TempDir dir;
  // 42 and the array are valid JSON but not strings, so they are skipped like the broken line. The
  // byte 0xff is not valid UTF-8, yet it costs only itself: it turns into U+FFFD and the entry
  // survives.
  const fs::path file = dir.write("history",
                                  "\"one\"\n"
                                  "42\n"
                                  "\"\"\n"
                                  "{broken\n"
                                  "\n\n"
                                  "[\"array\"]\n"
                                  "\"two\\nlines\"\n"
                                  "\"bad \xff byte\"\n"
                                  "\"last\"");  // no final line feed
  EXPECT_EQ(InputHistory(file).entries(),
            (std::vector<std::string>{"one", "two\nlines", "bad \uFFFD byte", "last"}));
}

TEST(InputHistory, MissingOrFolderFileGivesEmptyHistory) {
  test::TempDir dir;
  EXPECT_TRUE(InputHistory(dir.path() / "none").entries().empty());
  EXPECT_TRUE(InputHistory(dir.path()).entries().empty());
  EXPECT_TRUE(InputHistory().entries().empty());
}

TEST(InputHistory, KeepsTheNewestFiveHundred) {
  InputHistory memory;
  for (int i = 0; i < 501; ++i) memory.record("line " + std::to_string(i));
  ASSERT_EQ(memory.entries().size(), InputHistory::cap);
  EXPECT_EQ(memory.entries().front(), "line 1");
  EXPECT_EQ(memory.entries().back(), "line 500");

  test::TempDir dir;
  std::string text;
  for (int i = 0; i < 700; ++i) text += "\"row " + std::to_string(i) + "\"\n";
  const fs::path file = dir.write("history", text);
  InputHistory loaded(file);
  ASSERT_EQ(loaded.entries().size(), InputHistory::cap);
  // Of 700 rows the last 500 are kept, so the first is 700 - 500 = 200.
  EXPECT_EQ(loaded.entries().front(), "row 200");
  EXPECT_EQ(loaded.entries().back(), "row 699");
}

TEST(InputHistory, EveryFiveHundredthAppendCompactsTheFile) {
  test::TempDir dir;
  std::string text;
  for (int i = 0; i < 700; ++i) text += "\"old " + std::to_string(i) + "\"\n";
  const fs::path file = dir.write("history", text);
  InputHistory history(file);
  for (int i = 0; i < 499; ++i) history.record("new " + std::to_string(i));
  // Loading trimmed the list in memory to 500 but left the file alone, so appends go on top of all
  // 700 old lines.
  EXPECT_EQ(fileLines(file).size(), 700u + 499u);  // appends only so far
  EXPECT_EQ(history.writes(), 499u);
  history.record("new 499");
  // The 500th append triggers the rewrite and sets the counter back to 0. By then 500 new entries
  // have pushed the old ones out of memory, so the rewritten file starts at "new 0".
  EXPECT_EQ(history.writes(), 0u);
  const auto lines = fileLines(file);
  ASSERT_EQ(lines.size(), InputHistory::cap);
  EXPECT_EQ(lines.front(), R"("new 0")");
  EXPECT_EQ(lines.back(), R"("new 499")");
  EXPECT_EQ(test::modeOf(file), 0600u);
  history.record("after");
  EXPECT_EQ(fileLines(file).size(), InputHistory::cap + 1);
  // The file now has 501 lines while memory dropped "new 0" to stay at the cap. Loading trims the
  // same oldest line, so both agree.
  EXPECT_EQ(InputHistory(file).entries(), history.entries());
}

TEST(InputHistory, MakesAPrivateFolderAndFile) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "app" / "data";
  // Neither "app" nor "data" exists yet, so the first record has to create the folders before the
  // file.
  InputHistory history(folder / "history");
  history.record("x");
  EXPECT_EQ(test::modeOf(folder), 0700u);
  EXPECT_EQ(test::modeOf(folder / "history"), 0600u);
}

TEST(InputHistory, NeverWritesThroughASymbolicLink) {
  test::TempDir dir;
  const fs::path target = dir.write("target", "\"kept\"\n");
  const fs::path file = dir.path() / "history";
  fs::create_symlink(target, file);
  InputHistory history(file);
  EXPECT_TRUE(history.entries().empty());  // not read through the link either
  // 500 records are enough to reach the compaction as well as the appends. A rewrite that renamed
  // a new file over the path would leave the target intact but replace the link, which the
  // is_symlink check would catch.
  for (int i = 0; i < 500; ++i) history.record("line " + std::to_string(i));  // appends and one rewrite
  EXPECT_EQ(history.entries().size(), 500u);
  EXPECT_EQ(dir.read("target"), "\"kept\"\n");
  EXPECT_TRUE(fs::is_symlink(file));
}

TEST(InputHistory, AFolderInPlaceOfTheFileKeepsTheListInMemory) {
  test::TempDir dir;
  const fs::path file = dir.path() / "history";
  fs::create_directory(file);
  InputHistory history(file);
  // One record more than the cap, so trimming in memory is shown to work even though nothing can
  // be stored at this path.
  for (int i = 0; i < 501; ++i) history.record("line " + std::to_string(i));
  EXPECT_EQ(history.entries().size(), 500u);
  EXPECT_EQ(history.entries().back(), "line 500");
  EXPECT_TRUE(fs::is_directory(file));
}

TEST(HistoryCursor, WalksUpAndDownAroundTheDraft) {
  const std::vector<std::string> entries = {"a", "b", "c"};
  HistoryCursor cursor;
  EXPECT_EQ(cursor.down(entries), std::nullopt);
  // The first step up stores the typed text as the draft. Later steps ignore their text argument,
  // which would by then be a history entry and would overwrite the draft.
  EXPECT_EQ(cursor.up(entries, "x"), "c");
  EXPECT_TRUE(cursor.walking());
  EXPECT_EQ(cursor.up(entries, "ignored"), "b");
  EXPECT_EQ(cursor.up(entries, "ignored"), "a");
  EXPECT_EQ(cursor.up(entries, "ignored"), "a");
  EXPECT_EQ(cursor.down(entries), "b");
  EXPECT_EQ(cursor.down(entries), "c");
  // Going down past the newest entry hands back the draft and ends the walk. The draft field keeps
  // its value until reset, so walking() is what tells whether a walk is on.
  EXPECT_EQ(cursor.down(entries), "x");
  EXPECT_FALSE(cursor.walking());
  EXPECT_EQ(cursor.draft, "x");
  EXPECT_EQ(cursor.down(entries), std::nullopt);
  cursor.reset();
  EXPECT_EQ(cursor, HistoryCursor{});

  HistoryCursor empty;
  // With nothing to show, the cursor must stay untouched: no walk begins and "x" is not stored as
  // a draft.
  EXPECT_EQ(empty.up({}, "x"), std::nullopt);
  EXPECT_EQ(empty, HistoryCursor{});
}

TEST(HistorySearch, FindsNewestThenOlderMatches) {
  const std::vector<std::string> entries = {"git status", "make", "git push"};
  HistorySearch search("draft");
  EXPECT_EQ(search.shown(entries), "");
  search.type(entries, "git");
  EXPECT_EQ(search.match(entries), "git push");
  search.older(entries);
  EXPECT_EQ(search.match(entries), "git status");
  // No older match is left, so the search stays on "git status" instead of losing it or wrapping
  // round to "git push".
  search.older(entries);
  EXPECT_EQ(search.match(entries), "git status");
  EXPECT_EQ(search.accepted(entries), "git status");

  // Typing starts again from the newest entry. The search stood at index 0, and "make" at index 1
  // is newer, so going on from the old position would miss it.
  search.type(entries, "ma");
  EXPECT_EQ(search.match(entries), "make");
  search.older(entries);  // nothing older holds "ma": stays
  EXPECT_EQ(search.match(entries), "make");

  // Matching respects case. Without a match the index is empty and accepting falls back to the
  // draft, so the user's text isn't lost.
  search.type(entries, "Git");
  EXPECT_EQ(search.index, std::nullopt);
  EXPECT_EQ(search.shown(entries), "(no match)");
  EXPECT_EQ(search.accepted(entries), "draft");
  // An empty query matches nothing, though it is contained in any entry, and shows an empty
  // string, not "(no match)".
  search.type(entries, "");
  EXPECT_EQ(search.index, std::nullopt);
  EXPECT_EQ(search.shown(entries), "");
  EXPECT_EQ(search.accepted(entries), "draft");

  HistorySearch none("x");
  none.type({}, "git");
  EXPECT_EQ(none.shown({}), "(no match)");
}

TEST(HistorySearch, ShowsLineBreaksAsMarksAndAcceptsThemReal) {
  const std::vector<std::string> entries = {"first line\nsecond line"};
  HistorySearch search("");
  search.type(entries, "second");
  // The mark is for display only, with a blank on either side in place of the line break.
  // Accepting must return the stored entry, or the mark would end up in the input.
  EXPECT_EQ(search.shown(entries), "first line ⏎ second line");
  EXPECT_EQ(search.accepted(entries), "first line\nsecond line");
}

}  // namespace
}  // namespace quv
