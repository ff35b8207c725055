// The setup writers (the seal, the CI files) under the repository's write lock: an approved run clears the
// folders it writes of the temporary files killed writers left, and a run that finds the lock held by another
// writer stops before anything, leaving that writer's files alone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/base/files.h"
#include "engine/workflow/setup/ci_setup.h"
#include "engine/workflow/setup/setup_bootstrap.h"
#include "setup_fixture.h"

namespace quv::workflow {
namespace {

using namespace setup_test;
using Strings = std::vector<std::string>;

constexpr std::string_view kUUID = "0F8B2C1E-6A4D-4E7B-9C3A-5D2E1F0A9B8C";

struct Writer {
  const char* name;
  std::function<void(const test::TempDir&)> prepare;
  std::function<std::vector<WorkflowCheckResult>(const test::TempDir&, bool plan)> run;
  Strings leftovers;    // in the folders it writes
  std::string blocked;  // its result when the lock is held
};

TEST(SetupWriteLock, ApprovedRunsClearTheirFoldersAndAHeldLockStopsThem) {
  const auto id = std::string(kUUID);
  const Writer writers[] = {
      {"bootstrap", [](const test::TempDir& dir) { writeRecord(dir); },
       [](const test::TempDir& dir, bool plan) {
         return WorkflowSetupBootstrap::run(dir.path(), sourcePack(), std::nullopt, false, "", plan, true).results;
       },
       {".agent-workflow/.quv-bootstrap-" + id, ".agent-workflow/.quv-bootstrap-restore-" + id, ".quv/.quv-record-" + id},
       "write blocked init_running"},
      {"ci", [](const test::TempDir& dir) { sealedRepository(dir); },
       [](const test::TempDir& dir, bool plan) {
         return WorkflowCISetup::run(dir.path(), sourcePack(), plan, true).results;
       },
       {".gitlab/ci/.quv-init-" + id, ".quv-init-" + id}, "files-write blocked init_running"},
  };
  for (const Writer& writer : writers) {
    SCOPED_TRACE(writer.name);
    test::TempDir dir;
    writer.prepare(dir);
    for (const std::string& path : writer.leftovers) dir.write(path, "cut");
    dir.write("notes/.quv-init-" + id, "not a folder the writer writes");

    // A plan run takes no lock and removes nothing.
    const auto before = tree(dir.path());
    (void)writer.run(dir, true);
    EXPECT_EQ(tree(dir.path()), before);

    {
      const files::FolderLock other(dir.path());
      ASSERT_TRUE(other.held());
      const auto results = writer.run(dir, false);
      EXPECT_EQ(summary(results), Strings{writer.blocked});
      ASSERT_EQ(results.size(), 1u);
      EXPECT_EQ(results[0].findings.at(0).message,
                "다른 workflow 쓰기(init·setup)가 이 저장소에서 실행 중이다 — 끝난 뒤 다시 실행한다");
      EXPECT_EQ(tree(dir.path()), before);
    }

    const auto results = writer.run(dir, false);
    EXPECT_EQ(results.back().status, WorkflowCheckResult::Status::passed) << summary(results).back();
    for (const std::string& path : writer.leftovers) EXPECT_FALSE(std::filesystem::exists(dir.path() / path)) << path;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ("notes/.quv-init-" + id)));
  }
}

}  // namespace
}  // namespace quv::workflow
