// The tree check of an initialized repository in temporary folders, and the entry points over a record's bytes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/workflow/init/initialization_tree.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using namespace WorkflowInitialization;
using ::testing::UnorderedElementsAre;

// Sealing changes the bootstrap flags and the state together, so either form agrees with itself
// and a test only has to vary the folder against it.
Record record(bool sealed) {
  Record r(std::string(modeCopy), {"group/app", "0123abc"}, {"quv-workflow 1.4.0", "feedbeef", "passed"},
           {"gitlab", "T3", {"codex"}, true, true, false}, "human confirmation by dev");
  if (sealed) {
    r.bootstrap = {"complete", true, true};
    r.state = std::string(stateComplete);
  }
  return r;
}

// Goes by the checker's own list, so a tree made here lacks no required path and a case can fail
// only through what it adds or through its record.
void required(const test::TempDir& dir) {
  for (std::string_view path : requiredPaths) dir.write(std::string(path), "x\n");
}

// An empty string stands for a pass, so one column of the case table can hold both outcomes.
std::string treeError(const test::TempDir& dir, const JObject& record) {
  const auto outcome = validateTree(record, dir.path());
  return outcome ? "" : outcome.error().description;
}

TEST(InitializationTree, FilesListsFilesOnly) {
  test::TempDir dir;
  dir.write("a.md", "a");
  dir.write("sub/b.md", "b");
  dir.write(".hidden/c", "c");
  dir.write(".git/config", "x");
  dir.write("sub/.git/HEAD", "x");
  // Here .git is a file, as in a linked worktree or a submodule; it is left out of the listing
  // just like the .git folders above.
  dir.write("deep/er/.git", "gitdir: elsewhere");
  fs::create_directories(dir.path() / "empty");
  // The three links have different fates: one to a file is listed under its own name, one to a
  // folder is neither listed nor entered, and a dangling one is dropped without an error.
  fs::create_symlink("a.md", dir.path() / "link-to-file");
  fs::create_symlink("sub", dir.path() / "link-to-folder");
  fs::create_symlink("nowhere", dir.path() / "dangling");
  fs::create_directories(dir.path() / "loop");
  // This link leads back to the root, so a walk that went through folder links would come round to
  // the same files again.
  fs::create_symlink("..", dir.path() / "loop" / "up");
  const auto listed = files(dir.path());
  ASSERT_TRUE(listed);
  EXPECT_THAT(*listed, UnorderedElementsAre("a.md", "sub/b.md", ".hidden/c", "link-to-file"));
  // The folder itself may be reached through a link.
  test::TempDir other;
  fs::create_symlink(dir.path(), other.path() / "repo");
  // Equal listings show that paths are relative to the root as given, whichever way it was
  // reached.
  EXPECT_EQ(files(other.path() / "repo"), listed);

  const auto missing = files(dir.path() / "nothing");
  EXPECT_EQ(missing.error().description, "root_missing:" + (dir.path() / "nothing").string());
  EXPECT_EQ(files(dir.path() / "a.md").error().description, "root_missing:" + (dir.path() / "a.md").string());
}

TEST(InitializationTree, TheChecksInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> files;
    bool sealed;
    const char* error;
  };
  const std::vector<std::string> seal = {".agent-workflow/project.yaml", ".agent-workflow/lock.yaml"};
  // Some rows pin the order of the checks. With both seal files present and an unsealed record,
  // binding and lock both disagree, and the binding error is the one reported. In "two forbidden",
  // product/a is written first but dist/b is named, so the order of writing does not decide.
  const Case cases[] = {
      {"required only", {}, false, ""},
      {"sealed", seal, true, ""},
      {"sealed but record unsealed", seal, false, "project_binding_readback_mismatch"},
      {"lock alone", {".agent-workflow/lock.yaml"}, false, "resolved_lock_readback_mismatch"},
      {"record sealed, tree not", {}, true, "project_binding_readback_mismatch"},
      {"variant at the top", {"AGENTS-T2.md"}, false, "source_agent_variant_leak"},
      {"variant below", {"docs/AGENTS-T2.md"}, false, ""},
      {"two forbidden", {"product/a", "dist/b"}, false, "forbidden_target_path:dist/b"},
      {"a file named dist", {"dist"}, false, "forbidden_target_path:dist"},
      {"development folder", {".agent-workflow/development/x"}, false,
       "forbidden_target_path:.agent-workflow/development/x"},
      {"not anchored", {"src/dist/x", "distribution/x", "products"}, false, ""},
      {"inside .git folders", {".git/dist/x", "sub/.git/AGENTS-T1.md", ".git/.agent-workflow/project.yaml"}, false,
       ""},
  };
  for (const Case& c : cases) {
    // A new folder for each case keeps one row's files from causing the next row's error.
    test::TempDir dir;
    required(dir);
    for (const std::string& file : c.files) dir.write(file, "x");
    EXPECT_EQ(treeError(dir, record(c.sealed).json()), c.error) << c.name;
  }

  test::TempDir dir;
  dir.write("BOOTSTRAP.md", "x");
  // The file exists, but only below docs, so it does not count for the required path at the root.
  dir.write("docs/PROJECT-INITIALIZATION.md", "x");
  dir.write("AGENTS.md", "x");
  EXPECT_EQ(treeError(dir, record(false).json()), "required_target_path_missing:PROJECT-INITIALIZATION.md");

  // A name that is not UTF-8 is listed like any other and ends nothing.
  test::TempDir bytes;
  required(bytes);
  bytes.write("\xff\xfe.md", "x");
  bytes.write("dist/x", "x");
  EXPECT_TRUE(files(bytes.path())->contains("\xff\xfe.md"));
  EXPECT_EQ(treeError(bytes, record(false).json()), "forbidden_target_path:dist/x");

  test::TempDir emptyDist;
  required(emptyDist);
  // An empty dist folder passes where a file named dist fails, because the listing the check works
  // from holds files and no folders.
  fs::create_directories(emptyDist.path() / "dist");
  EXPECT_EQ(treeError(emptyDist, record(false).json()), "");

  test::TempDir bound;
  required(bound);
  bound.write(".agent-workflow/project.yaml", "x");
  JObject noFlag;
  JObject bootstrap;
  // Only the lock flag is set, and it agrees with the absent lock file. The error therefore comes
  // from the binding: a flag that is missing does not match a project.yaml that is there.
  bootstrap.set("resolved_lock_present", false);
  noFlag.set("bootstrap", std::move(bootstrap));
  EXPECT_EQ(treeError(bound, noFlag), "project_binding_readback_mismatch");
  JObject notAnObject;
  // A bootstrap value of the wrong type gets its own error, ahead of the binding mismatch this
  // folder would otherwise give.
  notAnObject.set("bootstrap", "yes");
  EXPECT_EQ(treeError(bound, notAnObject), "bootstrap_object_required");
}

TEST(InitializationTree, ValidateOverBytes) {
  test::TempDir dir;
  required(dir);
  const std::string valid = record(false).marshal();
  EXPECT_EQ(validate(valid, dir.path()), (Verdict{"passed", ""}));
  EXPECT_EQ(validate(valid, std::nullopt), (Verdict{"passed", ""}));
  EXPECT_EQ(validate("[]", dir.path()), (Verdict{"validation_failed", "record_object_required"}));
  // Bytes that do not parse give the JSON parser's message as the error, under the same status as
  // a broken rule.
  EXPECT_EQ(validate("{\"a\":", dir.path()), (Verdict{"validation_failed", "unexpected end of JSON input"}));

  test::TempDir bare;
  EXPECT_EQ(validate(valid, bare.path()).error, "required_target_path_missing:AGENTS.md");
  EXPECT_EQ(validate(valid, std::nullopt).error, "") << "without a folder only the record rules count";
  Record broken = record(false);
  broken.release = "done";
  // Both the record and the folder are wrong here, and the record's error wins: the tree is looked
  // at only once the record's own rules hold.
  EXPECT_EQ(validate(broken.marshal(), bare.path()).error, "release_deployment_conflation");
  EXPECT_EQ(validate(valid, bare.path() / "none").error, "root_missing:" + (bare.path() / "none").string());
}

}  // namespace
}  // namespace quv::workflow
