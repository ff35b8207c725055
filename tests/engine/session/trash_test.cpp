/*
 * Runs Trash on a temporary folder laid out as files and info, where put moves an item into files
 * and writes a matching .trashinfo record. The tests cover the record's text, the numbering of
 * names already taken, failed moves, and how the home trash is found from the environment.
 */
#include "engine/session/trash.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/base/isotime.h"
#include "support/temp_dir.h"
#include "test_files.h"

namespace quv {
namespace {

using testing::slurp;
using testing::spit;

TEST(TrashTest, PutMovesTheItemAndRecordsWhereItCameFrom) {
  test::TempDir tmp;
  // The space, percent sign and non-ASCII letter stay as they are in the file names; only the Path
  // field encodes them.
  std::filesystem::path item = tmp.path() / "my session %1 ü";
  std::filesystem::create_directories(item / "sub");
  spit(item / "sub" / "f.txt", "keep me");
  Trash trash(tmp.path() / "Trash");
  WallTime when = *isotime::parse("2026-12-16T03:04:05Z");

  auto moved = trash.put(item, when);
  ASSERT_TRUE(moved.has_value()) << moved.error().describe();
  EXPECT_EQ(*moved, tmp.path() / "Trash" / "files" / "my session %1 ü");
  EXPECT_FALSE(std::filesystem::exists(item));
  EXPECT_EQ(slurp(*moved / "sub" / "f.txt"), "keep me");
  EXPECT_EQ(slurp(tmp.path() / "Trash" / "info" / "my session %1 ü.trashinfo"),
            "[Trash Info]\nPath=" + Trash::encodePath(item.string()) +
                "\nDeletionDate=" + Trash::deletionDate(when) + "\n");
}

TEST(TrashTest, NamesThatAreTakenGetANumber) {
  test::TempDir tmp;
  Trash trash(tmp.path() / "Trash");
  std::vector<std::filesystem::path> got;
  for (int i = 0; i < 3; ++i) {
    std::filesystem::create_directories(tmp.path() / "a" / "same");
    spit(tmp.path() / "a" / "same" / "n", std::to_string(i));
    // Each put moves the folder away, so it is made anew every round. Numbering starts at 2: same,
    // same.2, same.3.
    got.push_back(*trash.put(tmp.path() / "a" / "same"));
  }
  // A stray item without an info file still owns its name.
  std::filesystem::create_directories(tmp.path() / "Trash" / "files" / "same.4");
  // same.4 is held by the stray folder, so this item becomes same.5.
  std::filesystem::create_directories(tmp.path() / "a" / "same");
  got.push_back(*trash.put(tmp.path() / "a" / "same"));

  const auto files = tmp.path() / "Trash" / "files";
  EXPECT_EQ(got, (std::vector<std::filesystem::path>{files / "same", files / "same.2", files / "same.3", files / "same.5"}));
  EXPECT_EQ(slurp(files / "same.2" / "n"), "1");
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "Trash" / "info" / "same.3.trashinfo"));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "Trash" / "info" / "same.4.trashinfo"));
}

TEST(TrashTest, FailuresLeaveNoInfoFileBehind) {
  test::TempDir tmp;
  Trash trash(tmp.path() / "Trash");
  auto missing = trash.put(tmp.path() / "nothing-here");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, ENOENT);
  EXPECT_EQ(trash.put("relative/missing").error().code, ENOENT);
  EXPECT_FALSE(trash.put("/").has_value());
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "Trash" / "info" / "nothing-here.trashinfo"));
}

TEST(TrashTest, InfoFieldsUseTheFreedesktopForms) {
  // The letter ü is encoded as its two UTF-8 bytes, C3 and BC, while slashes stay as separators.
  EXPECT_EQ(Trash::encodePath("/home/me/a b/ü%#?.x~_-"), "/home/me/a%20b/%C3%BC%25%23%3F.x~_-");
  // The current time has no fixed value to compare, so only the length and separators are checked.
  std::string date = Trash::deletionDate(std::chrono::system_clock::now());
  ASSERT_EQ(date.size(), 19u);
  EXPECT_EQ(date[4], '-');
  EXPECT_EQ(date[10], 'T');
  EXPECT_EQ(date[16], ':');
}

TEST(TrashTest, HomeTrashFollowsXDGDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may make the pointer from getenv invalid; afterwards saved is only
  // tested for null.
  std::string keep = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(Trash::home().root(), "/data/home/Trash");
  ::setenv("XDG_DATA_HOME", "relative", 1);
  // A relative value is ignored, and the default folder under HOME is used.
  EXPECT_EQ(Trash::home().root(), std::filesystem::path(std::getenv("HOME")) / ".local/share/Trash");
  if (saved) ::setenv("XDG_DATA_HOME", keep.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace quv
