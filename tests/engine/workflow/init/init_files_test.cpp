// Init's guarded file access in real folders: path checks, reading with modes, exclusive creates, replaces
// that only take planned bytes, links planted after the checks, and the plan writer's stop at a failure.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/workflow/init/init_files.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using namespace WorkflowInit;

class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

std::string refusal(const std::expected<void, PlanError>& checked) { return checked ? "" : checked.error().code; }
std::string refusal(const std::expected<void, WriteError>& done) {
  if (done) return "";
  const PlanError* error = std::get_if<PlanError>(&done.error());
  return error ? error->code + " " + error->message : "system: " + describe(done.error());
}

TEST(InitFiles, CheckPath) {
  test::TempDir dir;
  dir.write("file", "x");
  dir.write("folder/inner", "x");
  fs::create_symlink(dir.path() / "folder", dir.path() / "link");
  for (const std::string bad : {"", "/abs", "a//b", "a/", "./a", "a/../b", "..", "a\\b"}) {
    const auto checked = checkPath(dir.path(), bad);
    ASSERT_FALSE(checked) << bad;
    EXPECT_EQ(checked.error(), (PlanError{"bad_path", "저장소 안 상대 경로가 아니다"})) << bad;
  }
  EXPECT_EQ(checkPath(dir.path(), "link/inner").error(),
            (PlanError{"symlink_in_path", "link가 심볼릭 링크다(링크를 따라 쓰지 않는다)"}));
  EXPECT_EQ(checkPath(dir.path(), "link").error().code, "symlink_in_path");
  EXPECT_EQ(checkPath(dir.path(), "file/inner").error(), (PlanError{"not_a_directory", "file가 폴더가 아니다"}));
  EXPECT_EQ(checkPath(dir.path(), "folder").error(), (PlanError{"not_a_regular_file", "파일이 아니다(폴더 등)"}));
  EXPECT_TRUE(checkPath(dir.path(), "missing/deeper/file"));
  EXPECT_TRUE(checkPath(dir.path(), "folder/inner"));
}

TEST(InitFiles, ReadFileGivesBytesAndMode) {
  test::TempDir dir;
  const auto missing = readFile(dir.path(), "none");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->bytes);
  EXPECT_EQ(missing->mode, 0u);
  const fs::path script = dir.write("bin/run", "#!/bin/sh\n");
  ::chmod(script.c_str(), 0755);
  const auto read = readFile(dir.path(), "bin/run");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->bytes, "#!/bin/sh\n");
  EXPECT_EQ(read->mode, 0755u);
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(readFile(dir.path(), "fifo").error().code, "not_a_regular_file");
}

TEST(InitFiles, CreateNeverReplaces) {
  Umask mask(077);
  test::TempDir dir;
  ASSERT_EQ(refusal(create(dir.path(), "a/b/new.txt", "new", 0640)), "");
  EXPECT_EQ(dir.read("a/b/new.txt"), "new");
  EXPECT_EQ(test::modeOf(dir.path() / "a"), 0755u);
  EXPECT_EQ(test::modeOf(dir.path() / "a/b"), 0755u);
  EXPECT_EQ(test::modeOf(dir.path() / "a/b/new.txt"), 0640u);
  dir.write("taken", "theirs");
  EXPECT_EQ(refusal(create(dir.path(), "taken", "ours", 0644)), "changed 미리보기 뒤 파일이 생겼다. 덮어쓰지 않았다");
  EXPECT_EQ(dir.read("taken"), "theirs");
  EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"a", "taken"}));
  EXPECT_EQ(test::namesIn(dir.path() / "a/b"), std::vector<std::string>{"new.txt"});
}

TEST(InitFiles, ReplaceOnlyThePlannedBytes) {
  Umask mask(077);
  test::TempDir dir;
  dir.write("f", "old");
  ::chmod((dir.path() / "f").c_str(), 0600);
  ASSERT_EQ(refusal(replace(dir.path(), "f", std::string("old"), "new", 0600)), "");
  EXPECT_EQ(dir.read("f"), "new");
  EXPECT_EQ(test::modeOf(dir.path() / "f"), 0600u);
  EXPECT_EQ(refusal(replace(dir.path(), "f", std::string("old"), "newer", 0644)),
            "changed 미리보기 뒤 파일이 바뀌었다. 쓰지 않았다");
  EXPECT_EQ(dir.read("f"), "new");
  EXPECT_EQ(refusal(replace(dir.path(), "f", std::nullopt, "newer", 0644)), "changed 미리보기 뒤 파일이 바뀌었다. 쓰지 않았다");
  EXPECT_EQ(refusal(replace(dir.path(), "gone", std::string("old"), "x", 0644)), "changed 읽지 못했다");
  EXPECT_FALSE(fs::exists(dir.path() / "gone"));
  ASSERT_EQ(refusal(replace(dir.path(), "fresh", std::nullopt, "x", 0)), "");
  EXPECT_EQ(test::namesIn(dir.path()), (std::vector<std::string>{"f", "fresh"}));
}

TEST(InitFiles, ALinkPlantedAfterTheChecksIsNeverFollowed) {
  test::TempDir dir;
  test::TempDir outside;
  fs::create_directory(dir.path() / "docs");
  ASSERT_TRUE(checkPath(dir.path(), "docs/guide.md"));
  // The folder swapped for a link between planning and writing.
  fs::remove(dir.path() / "docs");
  fs::create_directory_symlink(outside.path(), dir.path() / "docs");
  EXPECT_EQ(refusal(create(dir.path(), "docs/guide.md", "x", 0644)),
            "symlink_in_path docs가 심볼릭 링크다(링크를 따라 쓰지 않는다)");
  outside.write("guide.md", "theirs");
  EXPECT_EQ(refusal(replace(dir.path(), "docs/guide.md", std::string("theirs"), "x", 0644)),
            "symlink_in_path docs가 심볼릭 링크다(링크를 따라 쓰지 않는다)");
  EXPECT_EQ(outside.read("guide.md"), "theirs");
  EXPECT_EQ(test::namesIn(outside.path()), std::vector<std::string>{"guide.md"});
  // A link as the file itself is refused as well.
  fs::create_symlink(outside.path() / "guide.md", dir.path() / "top.md");
  EXPECT_EQ(refusal(create(dir.path(), "top.md", "x", 0644)), "changed 미리보기 뒤 파일이 생겼다. 덮어쓰지 않았다");
  EXPECT_EQ(refusal(replace(dir.path(), "top.md", std::string("theirs"), "x", 0644)), "changed 읽지 못했다");
  EXPECT_EQ(outside.read("guide.md"), "theirs");
}

Item item(std::string path, Action action, std::optional<std::string> after, std::optional<std::string> whole = {}) {
  Item out;
  out.path = std::move(path);
  out.action = action;
  out.after = std::move(after);
  out.whole = std::move(whole);
  out.mode = 0644;
  return out;
}

TEST(InitFiles, WriteStopsAtTheFirstFailure) {
  test::TempDir dir;
  dir.write("edited", "theirs");
  Plan plan;
  plan.dir = dir.path();
  plan.items = {item("same", Action::same, std::nullopt), item("first", Action::create, "1"),
                item("edited", Action::update, "ours", std::string("planned")), item("third", Action::create, "3")};
  EXPECT_TRUE(plan.changes());
  const Written written = write(plan);
  EXPECT_EQ(written.written, std::vector<std::string>{"first"});
  EXPECT_EQ(written.error, "edited: 미리보기 뒤 파일이 바뀌었다. 쓰지 않았다");
  EXPECT_EQ(dir.read("edited"), "theirs");
  EXPECT_FALSE(fs::exists(dir.path() / "third"));

  Plan quiet;
  quiet.dir = dir.path();
  quiet.items = {item("a", Action::same, std::nullopt), item("b", Action::skip, std::nullopt)};
  EXPECT_FALSE(quiet.changes());
  const Written none = write(quiet);
  EXPECT_TRUE(none.written.empty());
  EXPECT_FALSE(none.error);

  // Created, edited and deleted by someone else after planning: each "changed", their bytes kept.
  test::TempDir raced;
  raced.write("appended", "planned");
  raced.write("deleted", "planned");
  Plan late;
  late.dir = raced.path();
  late.items = {item("created", Action::create, "ours")};
  raced.write("created", "theirs");
  EXPECT_EQ(write(late).error, "created: 미리보기 뒤 파일이 생겼다. 덮어쓰지 않았다");
  EXPECT_EQ(raced.read("created"), "theirs");
  late.items = {item("appended", Action::append, "planned+ours", std::string("planned"))};
  raced.write("appended", "planned+theirs");
  EXPECT_EQ(write(late).error, "appended: 미리보기 뒤 파일이 바뀌었다. 쓰지 않았다");
  EXPECT_EQ(raced.read("appended"), "planned+theirs");
  late.items = {item("deleted", Action::update, "ours", std::string("planned"))};
  fs::remove(raced.path() / "deleted");
  EXPECT_EQ(write(late).error, "deleted: 읽지 못했다");
  EXPECT_FALSE(fs::exists(raced.path() / "deleted"));
  for (const std::string& name : test::namesIn(raced.path())) EXPECT_FALSE(name.starts_with(".quv-init-")) << name;
}

}  // namespace
}  // namespace quv::workflow
