#include "engine/session/session_id.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

// The sessions folder checked from itself (the store's own case, one step to check) and from the folder above
// it (every step down checked): the same answer for every kind of entry and name.
TEST(SessionID, AFolderCheckedFromItsOwnSessionsFolderIsCheckedAsFromAbove) {
  test::TempDir dir;
  const fs::path above = dir.path() / "data";
  const fs::path sessions = above / "sessions";
  fs::create_directories(sessions / "folder");
  std::ofstream(sessions / "file") << "x";
  fs::create_directory_symlink(sessions / "folder", sessions / "link");
  fs::create_directory_symlink(dir.path() / "nowhere", sessions / "dangling");
  ::mkfifo((sessions / "fifo").c_str(), 0600);

  const struct {
    std::string id;
    bool found;
  } cases[] = {{"folder", true}, {"missing", true}, {"file", false}, {"link", false}, {"dangling", false},
               {"fifo", false},  {".hidden", false}, {"..", false},  {"a/b", false},  {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::optional<fs::path> own = sessionid::folder(sessions, c.id, sessions);
    EXPECT_EQ(own, sessionid::folder(sessions, c.id, above));
    EXPECT_EQ(own.has_value(), c.found);
    if (own) {
      EXPECT_EQ(*own, sessions / c.id);
    }
  }
}

}  // namespace
}  // namespace quv
