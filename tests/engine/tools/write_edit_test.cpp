/*
 * Runs the write and edit tools, and the safe-write and text-matching code under them, on real
 * files in a temporary folder, and checks both the answer and the bytes left on disk. A call may
 * carry a WriteTarget, which records the path and its link count as they were when examined.
 * Without one, writing swaps in a new file; with one, the existing file is written in place after
 * a recheck. The race tests therefore depend on order: take the target, change the folder or
 * links, then write. The last tests make the write itself fail and expect the old content back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/tools/canonical_find.h"
#include "engine/tools/edit_tool.h"
#include "engine/tools/safe_write.h"
#include "engine/tools/write_tool.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

// One text serves both causes, a folder turned into a link and a changed link count, so the tests
// tell them apart by their set-up and not by the message.
const std::string movedText =
    "the path changed after it was checked (a folder on it became a link, or the file is linked elsewhere) \u2014 "
    "nothing was written; check the path and try again";

// Binary mode keeps "\r\n" and invalid UTF-8 as they are. A file that cannot be opened reads as an
// empty string, so comparing with "" does not prove that the file exists.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Uses lstat, so for a symbolic link this is the number of the link itself and not of the file it
// leads to. Returns 0 when the path cannot be examined.
ino_t inode(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Resolves links that may already lie above the temporary folder, so that the only link on a
// checked path is the one a test puts there. With a null buffer realpath allocates the result,
// which is freed here; if it fails, the path comes back unchanged.
std::string realPath(const std::filesystem::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  std::string out = resolved ? resolved : path.string();
  std::free(resolved);
  return out;
}

class WriteEditTest : public ::testing::Test {
 protected:
  // Relative paths resolve against the temporary folder through cwd. Leaving out the target
  // selects the replace-by-new-file route, and passing one selects writing in place.
  ToolOutput write(const std::string& path, const std::string& content, std::optional<WriteTarget> target = {}) {
    ToolContext context{.cwd = dir.path(), .writeTarget = std::move(target)};
    return WriteTool().run(JSONObject{{"file_path", path}, {"content", content}}, context, {});
  }
  // Takes the raw input object so that tests can leave out fields or give them the wrong type.
  ToolOutput edit(JSONObject input, std::optional<WriteTarget> target = {}) {
    ToolContext context{.cwd = dir.path(), .writeTarget = std::move(target)};
    return EditTool().run(input, context, {});
  }
  std::string at(const std::string& relative) { return (dir.path() / relative).string(); }

  test::TempDir dir;
};

TEST_F(WriteEditTest, WriteCreatesUpdatesAndRefuses) {
  EXPECT_EQ(write("a/b/new.txt", "x"), (ToolOutput{"Created " + at("a/b/new.txt") + " (1 bytes)", false, {}}));
  // The second write to the same path answers "Updated", and empty content is accepted: it empties
  // the file, unlike a missing content field, which is refused below.
  EXPECT_EQ(write("a/b/new.txt", ""), (ToolOutput{"Updated " + at("a/b/new.txt") + " (0 bytes)", false, {}}));
  EXPECT_EQ(slurp(at("a/b/new.txt")), "");
  EXPECT_EQ(write("a", "x"), ToolOutput::error(at("a") + " is a directory"));
  EXPECT_EQ(WriteTool().run(JSONObject{{"file_path", "f"}}, ToolContext{.cwd = dir.path()}, {}),
            ToolOutput::error("content is required"));
  EXPECT_EQ(WriteTool().run(JSONObject{{"content", "f"}}, ToolContext{.cwd = dir.path()}, {}),
            ToolOutput::error("file_path is required"));

  // Without a target the file is replaced atomically and keeps its mode.
  dir.write("script.sh", "old");
  ::chmod(at("script.sh").c_str(), 0750);
  // A changed inode number is the evidence of replacement: the name now belongs to a new file, so
  // the mode 0750 has to be carried over from the old one.
  const ino_t before = inode(at("script.sh"));
  EXPECT_FALSE(write("script.sh", "#!/bin/sh\n").isError);
  EXPECT_NE(inode(at("script.sh")), before);
  struct stat st {};
  ::stat(at("script.sh").c_str(), &st);
  // The mask removes the file type bits that st_mode also holds, leaving the permission and set-id
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0750u);

  // With a target it is written in place, parent folders made first.
  const std::string made = at("c/d/e.txt");
  // A link count of 0 says that the file did not exist when the path was examined, which is what a
  // target for a new file looks like.
  EXPECT_EQ(write("c/d/e.txt", "hello", WriteTarget{made, 0}),
            (ToolOutput{"Created " + made + " (5 bytes)", false, {}}));
  const ino_t kept = inode(made);
  EXPECT_FALSE(write("c/d/e.txt", "hi", WriteTarget::of(made)).isError);
  // The same inode shows writing in place. Going from "hello" to "hi" also needs the file cut to 2
  // bytes, or "hillo" would remain.
  EXPECT_EQ(inode(made), kept);
  EXPECT_EQ(slurp(made), "hi");
}

TEST_F(WriteEditTest, EditOutcomes) {
  const std::string path = at("f.txt");
  // The file's content before, the input without file_path, the expected answer, and the content
  // after. For a refused edit, after equals content.
  struct Case {
    std::string content;
    JSONObject input;
    ToolOutput answer;
    std::string after;
  };
  // The string "true" does not switch on replace_all, so that row fails like the one without it.
  // Matches do not overlap: "aaaa" holds "aa" twice, giving "bb", not three times. The answer
  // names a line only for a single replacement, even with replace_all set, and an empty new_string
  // deletes the match.
  const Case cases[] = {
      {"one\ntwo\nthree two\n", {{"old_string", "two"}, {"new_string", "2"}},
       ToolOutput::error("old_string is not unique in " + path +
                         " (2 occurrences) \u2014 add surrounding text to make it unique, or set replace_all"),
       "one\ntwo\nthree two\n"},
      {"one\ntwo\nthree two\n", {{"old_string", "two"}, {"new_string", "2"}, {"replace_all", true}},
       {"Edited " + path + " (2 replacements)", false, {}}, "one\n2\nthree 2\n"},
      {"one\ntwo\nthree two\n", {{"old_string", "two"}, {"new_string", "2"}, {"replace_all", "true"}},
       ToolOutput::error("old_string is not unique in " + path +
                         " (2 occurrences) \u2014 add surrounding text to make it unique, or set replace_all"),
       "one\ntwo\nthree two\n"},
      {"a\r\nb\r\nc d\r\n", {{"old_string", "d"}, {"new_string", ""}, {"replace_all", true}},
       {"Edited " + path + " (1 replacement) at line 3", false, {}}, "a\r\nb\r\nc \r\n"},
      {"aaaa", {{"old_string", "aa"}, {"new_string", "b"}, {"replace_all", true}},
       {"Edited " + path + " (2 replacements)", false, {}}, "bb"},
      {"abc", {{"old_string", "x"}, {"new_string", "y"}, {"replace_all", true}},
       ToolOutput::error("old_string not found in " + path + " \u2014 read the file and copy the exact current text"),
       "abc"},
      {"Abc", {{"old_string", "abc"}, {"new_string", "y"}},
       ToolOutput::error("old_string not found in " + path + " \u2014 read the file and copy the exact current text"),
       "Abc"},
      // Canonically equivalent forms match; bytes outside the match keep their own form.
      {"caf\u00e9 cafe\u0301 x", {{"old_string", "cafe\u0301 x"}, {"new_string", "tea"}},
       {"Edited " + path + " (1 replacement) at line 1", false, {}}, "caf\u00e9 tea"},
      {"\u00e9 e\u0301\n", {{"old_string", "\u00e9"}, {"new_string", "E"}, {"replace_all", true}},
       {"Edited " + path + " (2 replacements)", false, {}}, "E E\n"},
      // A match never ends inside a character made of several code points.
      {"e\u0301", {{"old_string", "e"}, {"new_string", "x"}},
       ToolOutput::error("old_string not found in " + path + " \u2014 read the file and copy the exact current text"),
       "e\u0301"},
      {"bad \xff", {{"old_string", "bad"}, {"new_string", "x"}}, ToolOutput::error(path + " is not UTF-8 text"),
       "bad \xff"},
  };
  for (const auto& c : cases) {
    dir.write("f.txt", c.content);
    // The table is const, so each round adds the path to a copy. It is given relative, while the
    // expected answers hold the absolute path.
    JSONObject input = c.input;
    input["file_path"] = "f.txt";
    EXPECT_EQ(edit(input), c.answer) << JSONValue(input).jsonString();
    EXPECT_EQ(slurp(path), c.after) << JSONValue(input).jsonString();
  }
}

TEST_F(WriteEditTest, EditInputChecksComeBeforeTheFile) {
  // The rows that name "missing" point to a file that does not exist, so an answer about a field
  // proves that the input was checked before the file. Only the last row has valid input and gets
  // as far as looking for it.
  const std::pair<JSONObject, std::string> cases[] = {
      {{{"old_string", "a"}, {"new_string", "b"}}, "file_path is required"},
      {{{"file_path", "missing"}, {"new_string", "b"}}, "old_string must not be empty"},
      {{{"file_path", "missing"}, {"old_string", ""}, {"new_string", "b"}}, "old_string must not be empty"},
      {{{"file_path", "missing"}, {"old_string", "a"}}, "new_string is required"},
      {{{"file_path", "missing"}, {"old_string", "a"}, {"new_string", "a"}}, "new_string must differ from old_string"},
      {{{"file_path", "missing"}, {"old_string", "a"}, {"new_string", "b"}}, "file not found: " + at("missing")},
  };
  for (const auto& [input, text] : cases) EXPECT_EQ(edit(input), ToolOutput::error(text));
  EXPECT_FALSE(std::filesystem::exists(at("missing")));

  // Texts that differ only in how characters are composed are the same text: refused before the file is
  // read, even though the bytes differ and the file holds both forms.
  const std::pair<std::string, std::string> equivalent[] = {
      {"caf\u00e9", "cafe\u0301"},
      {"\u1e0b\u0323", "\u1e0d\u0307"},            // the same marks in another order
      {"\uac00", "\u1100\u1161"},                    // a Hangul syllable and its letters
      {"\u212b", "\u00c5"},                          // the angstrom sign and A with ring
  };
  // Both forms of each pair are in the file, so a search would find something in either direction;
  // the refusal cannot come from a failed match.
  dir.write("both.txt", "caf\u00e9 cafe\u0301 \u1e0b\u0323 \u1e0d\u0307 \uac00 \u1100\u1161 \u212b \u00c5\n");
  const std::string before = slurp(at("both.txt"));
  for (const auto& [a, b] : equivalent) {
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
      EXPECT_EQ(edit({{"file_path", "both.txt"}, {"old_string", from}, {"new_string", to}}),
                ToolOutput::error("new_string must differ from old_string"))
          << from;
    }
  }
  EXPECT_EQ(slurp(at("both.txt")), before);
  // Texts that only look alike are different text.
  dir.write("one.txt", "\u212b\n");
  // U+212B is equivalent to A followed by a combining ring, which is not the same text as a plain
  // A, so this edit is allowed.
  EXPECT_FALSE(edit({{"file_path", "one.txt"}, {"old_string", "\u212b"}, {"new_string", "A"}}).isError);
  EXPECT_EQ(slurp(at("one.txt")), "A\n");

  // Opening a pipe for reading normally blocks until a writer appears. The tool has to answer
  // without waiting, and it reports anything like this as a file that was not found.
  ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
  EXPECT_EQ(edit({{"file_path", "pipe"}, {"old_string", "a"}, {"new_string", "b"}}),
            ToolOutput::error("file not found: " + at("pipe")));
}

TEST_F(WriteEditTest, CanonicalFindRanges) {
  using canonical_find::Range;
  EXPECT_EQ(canonical_find::occurrences("x\u00e9y", "e\u0301"), (std::vector<Range>{{1, 3}}));
  EXPECT_EQ(canonical_find::occurrences("xe\u0301y\u00e9", "\u00e9"), (std::vector<Range>{{1, 4}, {5, 7}}));
  // Regional indicators pair up into flags. The needle is the second half of one flag and the
  // first half of the next, so a match would cut through both characters.
  EXPECT_EQ(canonical_find::occurrences("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", "\U0001F1EA\U0001F1EB"),
            std::vector<Range>{});
  // The third argument limits how many matches are returned and is not a starting offset: the
  // match at 0 is kept and the one at 2 is left out.
  EXPECT_EQ(canonical_find::occurrences("abab", "ab", 1), (std::vector<Range>{{0, 2}}));
}

// The gate examined the file; something moved before the write.
class SafeWriteRaceTest : public WriteEditTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "real");
    dir.write("real/f.txt", "original\n");
    // Resolved only after the file is written, because realpath fails on a path that does not
    // exist.
    file = realPath(at("real/f.txt"));
  }
  // Moves the folder away and puts a symbolic link to it in its place.
  void swapParentForLink() {
    // The rename comes first to free the name for the link. Afterwards real/f.txt still leads to
    // the same file, so only a check of the path itself can notice the change.
    std::filesystem::rename(at("real"), at("moved"));
    std::filesystem::create_directory_symlink("moved", at("real"));
  }
  std::string file;
};

TEST_F(SafeWriteRaceTest, ParentFolderBecameALink) {
  // The target must be taken before the swap; one taken afterwards would describe the path as it
  // is now.
  const WriteTarget target = WriteTarget::of(file);
  swapParentForLink();
  EXPECT_EQ(write("real/f.txt", "changed", target), ToolOutput::error("cannot write " + at("real/f.txt") + ": " + movedText));
  EXPECT_EQ(edit({{"file_path", "real/f.txt"}, {"old_string", "original"}, {"new_string", "x"}}, target),
            ToolOutput::error("cannot write " + at("real/f.txt") + ": " + movedText));
  // Read through the folder's new name, where the original file lives after the swap.
  EXPECT_EQ(slurp(at("moved/f.txt")), "original\n");
}

TEST_F(SafeWriteRaceTest, HardLinkAddedAfterTheCheck) {
  const WriteTarget target = WriteTarget::of(file);
  // The target recorded one link and the file now has two, so a write would also change the
  // content under a name that was not examined.
  ASSERT_EQ(::link(file.c_str(), at("other").c_str()), 0);
  EXPECT_EQ(edit({{"file_path", "real/f.txt"}, {"old_string", "original"}, {"new_string", "x"}}, target),
            ToolOutput::error("cannot write " + at("real/f.txt") + ": " + movedText));
  EXPECT_EQ(slurp(file), "original\n");

  // Two links when examined and still two: written, through both names.
  const WriteTarget linked = WriteTarget::of(file);
  EXPECT_EQ(linked.links, 2u);
  EXPECT_FALSE(edit({{"file_path", "real/f.txt"}, {"old_string", "original"}, {"new_string", "x"}}, linked).isError);
  // The change shows under the second name only because the file is written in place; a replaced
  // file would have left "original" here.
  EXPECT_EQ(slurp(at("other")), "x\n");
}

TEST_F(SafeWriteRaceTest, NewFileIsRemovedWhenTheRecheckFails) {
  // Only the folder is resolved, since the file itself does not exist yet.
  const std::string fresh = realPath(at("real")) + "/new.txt";
  const WriteTarget target = WriteTarget::of(fresh);
  ASSERT_EQ(target.links, 0u);
  swapParentForLink();
  EXPECT_EQ(write("real/new.txt", "data", target),
            ToolOutput::error("cannot write " + at("real/new.txt") + ": " + movedText));
  // The link leads into moved, so a file created during the failed attempt would have been left
  // there.
  EXPECT_FALSE(std::filesystem::exists(at("moved/new.txt")));
}

TEST_F(SafeWriteRaceTest, LinkAtTheLastComponentFailsTheOpen) {
  const WriteTarget target = WriteTarget::of(file);
  std::filesystem::rename(file, at("real/kept.txt"));
  std::filesystem::create_symlink("kept.txt", file);
  // Here the open itself fails with ELOOP, the error for a link at the end of a path that must not
  // be followed, so the system's text appears and not movedText.
  EXPECT_EQ(write("real/f.txt", "x", target),
            ToolOutput::error("cannot write " + at("real/f.txt") + ": " + std::strerror(ELOOP)));
  EXPECT_EQ(slurp(at("real/kept.txt")), "original\n");
}

TEST_F(SafeWriteRaceTest, FailedWritePutsTheOldBytesBack) {
  int calls = 0;
  SafeWriteOps failing = SafeWriteOps::system();
  // Only the first call fails; later ones reach the real pwrite so that the old bytes can be put
  // back. If the 30 new bytes arrive in one call, 15 of them land over the 9 old ones, so
  // restoring also has to shorten the file. errno is set last because the real call may change it.
  failing.pwrite = [&calls](int fd, const void* data, std::size_t size, off_t offset) -> ssize_t {
    if (++calls > 1) return ::pwrite(fd, data, size, offset);
    (void)!::pwrite(fd, data, size / 2, offset);  // part of the new bytes land, then the disk fills
    errno = ENOSPC;
    return -1;
  };
  auto result = safe_write::write("a much longer replacement text", file, WriteTarget::of(file), false, failing);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), (SafeWriteError{SafeWriteError::Kind::failed, std::strerror(ENOSPC)}));
  EXPECT_EQ(slurp(file), "original\n");

  SafeWriteOps noRoom = SafeWriteOps::system();
  // This call reports failure by returning the error number, not through errno. A refused
  // reservation must leave an existing file as it was and must not leave a new, empty one behind.
  noRoom.fallocate = [](int, off_t, off_t) { return ENOSPC; };
  EXPECT_FALSE(safe_write::write("longer than before", file, WriteTarget::of(file), false, noRoom).has_value());
  EXPECT_EQ(slurp(file), "original\n");
  EXPECT_FALSE(safe_write::write("new", at("real/none.txt"), WriteTarget{at("real/none.txt"), 0}, false, noRoom).has_value());
  EXPECT_FALSE(std::filesystem::exists(at("real/none.txt")));
}

// A size limit stands in for a full disk: the grown file cannot be written, and the old one stays.
TEST_F(SafeWriteRaceTest, FullDiskDuringAnEditLeavesTheFileIntact) {
  // This style runs the death test statement in a newly started process, so the size limit and the
  // ignored signal do not reach the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  dir.write("real/f.txt", std::string(3000, 'a') + "\n");
  const WriteTarget target = WriteTarget::of(file);
  // Going over the file size limit normally kills the process with SIGXFSZ; with the signal
  // ignored, the write fails with "File too large" and the tool can answer. The old file has 3001
  // bytes, under the 4096 limit, while the edited one would have 2999 + 2000 = 4999.
  auto editUnderLimit = [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ToolOutput out =
        edit({{"file_path", "real/f.txt"}, {"old_string", "a\n"}, {"new_string", std::string(2000, 'b')}}, target);
    // EXPECT_EXIT matches its pattern against standard error, so the tool's answer is printed
    // there. The exit status is 0 when the edit reported an error, which is the outcome wanted
    // here.
    std::fprintf(stderr, "%s", out.content.c_str());
    std::_Exit(out.isError ? 0 : 1);
  };
  EXPECT_EXIT(editUnderLimit(), ::testing::ExitedWithCode(0), "cannot write .*: File too large");
  EXPECT_EQ(slurp(file), std::string(3000, 'a') + "\n");
}

}  // namespace
}  // namespace quv
