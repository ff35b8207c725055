// The repository's write lock: held, it clears the folders a run writes of killed writers' temporary files and
// nothing else; held by another, it clears nothing, so a live writer's file stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/files.h"
#include "engine/workflow/init/init_write_lock.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using namespace WorkflowInit;
using Strings = std::vector<std::string>;

constexpr const char* kUUID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

Strings sorted(Strings names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(InitWriteLock, NamesOfLeftovers) {
  const std::string id = kUUID;
  const struct {
    std::string name;
    bool leftover;
  } cases[] = {
      {".quv-init-" + id, true},
      {".quv-bootstrap-" + id, true},
      {".quv-bootstrap-restore-" + id, true},
      {".quv-record-" + id, true},
      {".quv-init-notes", false},                                     // a name of the project's own
      {".quv-init-" + std::string("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), false},  // not the writers' form
      {".quv-init-" + id + ".bak", false},
      {".quv-init-" + id.substr(1), false},
      {"quv-init-" + id, false},
      {".quv-other-" + id, false},
      {".quv-seal-pending", false},  // a first seal's waiting lock, which the next seal acts on
  };
  for (const auto& c : cases) EXPECT_EQ(isLeftover(c.name), c.leftover) << c.name;
}

TEST(InitWriteLock, SweepsOnlyLeftoversOfTheFoldersNamed) {
  test::TempDir dir;
  const std::string id = kUUID;
  for (const std::string folder : {"", "docs/", ".agent-workflow/", "other/"}) {
    dir.write(folder + ".quv-init-" + id, "cut");
    dir.write(folder + ".quv-init-notes", "mine");
  }
  dir.write(".agent-workflow/.quv-bootstrap-restore-" + id, "cut");
  fs::create_directory(dir.path() / "sub");
  fs::create_symlink("/etc/hostname", dir.path() / "sub" / (".quv-record-" + id));  // a link is not a writer's file
  // A folder reached through a link is not swept.
  fs::create_directory_symlink(dir.path() / "other", dir.path() / "linked");

  const WriteLock lock(dir.path());
  ASSERT_TRUE(lock.held());
  lock.sweep(foldersOf({"top.txt", "docs/a.md", "docs/b.md", ".agent-workflow/project.yaml", "sub/x", "linked/y"}));
  EXPECT_EQ(sorted(test::namesIn(dir.path())),
            sorted({".agent-workflow", ".quv-init-notes", "docs", "linked", "other", "sub"}));
  EXPECT_EQ(test::namesIn(dir.path() / "docs"), Strings{".quv-init-notes"});
  EXPECT_EQ(test::namesIn(dir.path() / ".agent-workflow"), Strings{".quv-init-notes"});
  EXPECT_EQ(sorted(test::namesIn(dir.path() / "other")), sorted({".quv-init-" + id, ".quv-init-notes"}));
  EXPECT_EQ(test::namesIn(dir.path() / "sub"), Strings{".quv-record-" + id});
}

TEST(InitWriteLock, HeldByAnotherItTakesNothing) {
  test::TempDir dir;
  const std::string live = std::string(".quv-init-") + kUUID;
  dir.write(live, "being written");
  const files::FolderLock other(dir.path());
  ASSERT_TRUE(other.held());
  const WriteLock lock(dir.path());
  EXPECT_TRUE(lock.busy());
  EXPECT_FALSE(lock.held());
  lock.sweep(std::string_view(""));
  EXPECT_EQ(test::namesIn(dir.path()), Strings{live});
}

TEST(InitWriteLock, FoldersOfPaths) {
  EXPECT_EQ(foldersOf({"a", ".quv/workflow.json", "b", ".quv/config.local.json", "x/y/z"}),
            (Strings{"", ".quv", "x/y"}));
}

}  // namespace
}  // namespace quv::workflow
