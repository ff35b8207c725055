// The CI action's runs on sealed repositories: plan and apply with their undo records, the refusals before
// any write, files that come from the repository as links or folders, bytes outside UTF-8, a failing rename
// and a rerun after a partial run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "engine/base/clock.h"
#include "engine/workflow/setup/ci_setup.h"
#include "engine/workflow/setup/setup_undo.h"
#include "setup_fixture.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using namespace setup_test;
using namespace WorkflowCISetup;
using Strings = std::vector<std::string>;

Report apply(const test::TempDir& dir, const Hooks& hooks = {}) { return run(dir.path(), sourcePack(), false, true, hooks); }

std::string planLines(std::string_view job, std::string_view include) {
  return "CI 계획:\n  .gitlab/ci/workflow.yml  " + std::string(job) + "\n  .gitlab-ci.yml  " + std::string(include) + "\n";
}

TEST(CIRun, NewJobAndNewCIFile) {
  test::TempDir dir;
  sealedRepository(dir);
  const auto before = tree(dir.path());
  const Report plan = run(dir.path(), sourcePack(), true, true);
  EXPECT_EQ(plan.job, "create");
  EXPECT_EQ(plan.include, "create-file");
  EXPECT_EQ(summary(plan.results), (Strings{"bootstrap-gate passed", "ci-plan passed"}));
  EXPECT_EQ(plan.info, planLines("새로 만든다(merge request에서 Issue 검증 job)", "없어서 include 한 줄짜리로 만든다") +
                           "--plan: 여기서 멈춘다 — 아무것도 쓰지 않았다\n");
  EXPECT_EQ(tree(dir.path()), before);

  const Report refused = run(dir.path(), sourcePack(), false, false);
  EXPECT_EQ(summary(refused.results).back(), "confirmation blocked not_confirmed");
  EXPECT_EQ(refused.info, planLines("새로 만든다(merge request에서 Issue 검증 job)", "없어서 include 한 줄짜리로 만든다"));
  EXPECT_EQ(tree(dir.path()), before);

  const Report done = apply(dir);
  EXPECT_EQ(summary(done.results), (Strings{"bootstrap-gate passed", "ci-plan passed", "confirmation passed",
                                            "files-write passed", "files-readback passed"}));
  EXPECT_EQ(done.written, (Strings{".gitlab/ci/workflow.yml", ".gitlab-ci.yml"}));
  EXPECT_EQ(done.undo, ".git/quv/setup-ci-undo.json");
  EXPECT_EQ(dir.read(".git/quv/setup-ci-undo.json"),
            "{\n  \"job_file\": {\n    \"path\": \".gitlab/ci/workflow.yml\",\n    \"created\": true\n  },\n"
            "  \"ci_file\": {\n    \"path\": \".gitlab-ci.yml\"\n  }\n}\n");
  EXPECT_EQ(dir.read(".gitlab/ci/workflow.yml"), jobContent());
  EXPECT_EQ(dir.read(".gitlab-ci.yml"), includeBlock);

  // Nothing left to do, in plan mode too; a job file someone changed stays as it is.
  std::string changed(jobContent());
  changed[0] = '%';
  dir.write(".gitlab/ci/workflow.yml", changed);
  const auto after = tree(dir.path());
  for (bool planOnly : {true, false}) {
    const Report again = run(dir.path(), sourcePack(), planOnly, false);
    EXPECT_EQ(again.job, "differs");
    EXPECT_EQ(again.include, "present");
    EXPECT_EQ(summary(again.results).back(), "confirmation passed");
    EXPECT_TRUE(again.info.ends_with("쓸 것이 없다 — 아무것도 쓰지 않는다\n"));
  }
  EXPECT_EQ(tree(dir.path()), after);
}

TEST(CIRun, ExistingFiles) {
  test::TempDir dir;
  sealedRepository(dir);
  dir.write(".gitlab/ci/workflow.yml", jobContent());
  // Bytes that are not UTF-8 stay in the file; the record keeps the decoded text.
  const std::string old = "# caf\xE9\nstages:\n  - test\n";
  const fs::path ci = dir.write(".gitlab-ci.yml", old);
  ::chmod(ci.c_str(), 0640);
  const Report done = apply(dir);
  EXPECT_EQ(done.include, "append-block");
  EXPECT_EQ(summary(done.results).back(), "files-readback passed");
  EXPECT_EQ(done.written, Strings{".gitlab-ci.yml"});
  EXPECT_EQ(dir.read(".gitlab-ci.yml"), old + "\n" + std::string(includeBlock));
  EXPECT_EQ(test::modeOf(ci), 0640u);
  EXPECT_EQ(dir.read(".git/quv/setup-ci-undo.json"),
            "{\n  \"job_file\": {\n    \"path\": \".gitlab/ci/workflow.yml\"\n  },\n  \"ci_file\": {\n"
            "    \"path\": \".gitlab-ci.yml\",\n    \"previous\": \"# caf\xEF\xBF\xBD\\nstages:\\n  - test\\n\"\n  }\n}\n");

  // The job file in place and no .gitlab-ci.yml: no record is needed.
  test::TempDir fresh;
  sealedRepository(fresh);
  fresh.write(".gitlab/ci/workflow.yml", jobContent());
  const Report created = apply(fresh);
  EXPECT_TRUE(created.undo.empty());
  EXPECT_FALSE(fs::exists(fresh.path() / ".git/quv"));
  EXPECT_EQ(fresh.read(".gitlab-ci.yml"), includeBlock);

  // An empty .gitlab-ci.yml has no text to keep: the record names only the job file created.
  test::TempDir empty;
  sealedRepository(empty);
  empty.write(".gitlab-ci.yml", "");
  const Report fromEmpty = apply(empty);
  EXPECT_EQ(fromEmpty.include, "append-block");
  EXPECT_EQ(empty.read(".gitlab-ci.yml"), "\n" + std::string(includeBlock));
  EXPECT_EQ(empty.read(".git/quv/setup-ci-undo.json"),
            "{\n  \"job_file\": {\n    \"path\": \".gitlab/ci/workflow.yml\",\n    \"created\": true\n  },\n"
            "  \"ci_file\": {\n    \"path\": \".gitlab-ci.yml\"\n  }\n}\n");

  fresh.write(".gitlab-ci.yml", "include: [a.yml]\n");
  const Report manual = apply(fresh);
  EXPECT_EQ(summary(manual.results).back(), "ci-plan failed include_manual");
  EXPECT_EQ(fresh.read(".gitlab-ci.yml"), "include: [a.yml]\n");
}

TEST(CIRun, RefusalsBeforeWriting) {
  test::TempDir unsealed;
  writeRecord(unsealed);
  const Report gate = apply(unsealed);
  EXPECT_EQ(summary(gate.results), Strings{"bootstrap-gate blocked state_bootstrap_required"});
  EXPECT_TRUE(gate.job.empty());
  EXPECT_TRUE(gate.info.starts_with("Bootstrap Gate(AGENTS.md §3.1): bootstrap-required\n"));

  const Report pack = run(unsealed.path(), bootstrap_test::repinnedPack("sha256:" + std::string(64, '7')), false, true);
  EXPECT_EQ(summary(pack.results), Strings{"bootstrap-gate blocked pack_unavailable"});
  EXPECT_EQ(pack.results[0].findings[0].message, "팩의 distribution manifest가 팩이 고정한 원본과 다르다");

  for (bool gitFile : {true, false}) {
    test::TempDir dir;
    writeRecord(dir);
    seal(dir);
    if (gitFile) dir.write(".git", "gitdir: /elsewhere\n");
    const auto before = tree(dir.path());
    const Report report = apply(dir);
    EXPECT_EQ(summary(report.results).back(), "files-write failed undo_not_recorded");
    EXPECT_EQ(report.results.back().findings[0].message,
              "되돌리기 기록을 남기지 못해 쓰지 않았다: 저장소의 .git 디렉터리를 찾을 수 없다");
    EXPECT_TRUE(report.written.empty());
    EXPECT_EQ(tree(dir.path()), before);
  }
}

TEST(CIRun, FilesFromTheRepositoryAreNotFollowed) {
  test::TempDir outside;
  const fs::path target = outside.write("ci.yml", "stages:\n  - test\n");
  {
    test::TempDir dir;
    sealedRepository(dir);
    fs::create_directory(dir.path() / ".gitlab-ci.yml");
    const Report report = apply(dir);
    ASSERT_EQ(summary(report.results).back(), "ci-plan blocked ci_unreadable");
    EXPECT_EQ(report.results.back().findings[0].message, ".gitlab-ci.yml를 읽지 못했다");
  }
  {
    test::TempDir dir;
    sealedRepository(dir);
    fs::create_symlink(target, dir.path() / ".gitlab-ci.yml");
    const Report report = apply(dir);
    EXPECT_EQ(summary(report.results).back(), "ci-plan blocked ci_unreadable");
    EXPECT_TRUE(report.written.empty());
  }
  {
    test::TempDir dir;
    sealedRepository(dir);
    fs::create_directory_symlink(outside.path(), dir.path() / ".gitlab");
    const Report report = apply(dir);
    EXPECT_EQ(summary(report.results).back(), "ci-plan blocked job_unreadable");
    EXPECT_EQ(report.results.back().findings[0].message,
              ".gitlab/ci/workflow.yml를 읽지 못했다: .gitlab가 심볼릭 링크다(링크를 따라 쓰지 않는다)");
  }
  {
    test::TempDir dir;
    sealedRepository(dir);
    fs::create_directory_symlink(outside.path(), dir.path() / ".git/quv");
    const Report report = apply(dir);
    EXPECT_EQ(summary(report.results).back(), "files-write failed undo_not_recorded");
    EXPECT_FALSE(fs::exists(dir.path() / ".gitlab-ci.yml"));
  }
  EXPECT_EQ(test::namesIn(outside.path()), Strings{"ci.yml"});
  EXPECT_EQ(outside.read("ci.yml"), "stages:\n  - test\n");
}

TEST(CIRun, FailedRenameThenAFullRun) {
  test::TempDir dir;
  sealedRepository(dir);
  const std::string old = "include:\n  - a.yml\n";
  dir.write(".gitlab-ci.yml", old);
  Hooks failing;
  failing.ops.rename = [](int, const std::string&, const std::string&) { return false; };
  const Report partial = apply(dir, failing);
  ASSERT_EQ(summary(partial.results).back(), "files-write failed ci_write_failed");
  EXPECT_EQ(partial.written, Strings{".gitlab/ci/workflow.yml"});
  EXPECT_EQ(dir.read(".gitlab-ci.yml"), old);
  EXPECT_EQ(test::namesIn(dir.path()), (Strings{".agent-workflow", ".git", ".gitlab", ".gitlab-ci.yml", ".quv"}));
  const std::string first = dir.read(".git/quv/setup-ci-undo.json");
  EXPECT_NE(first.find("\"created\": true"), std::string::npos);

  ManualClock clock;
  const Report full = apply(dir, {.clock = &clock});
  EXPECT_EQ(summary(full.results).back(), "files-readback passed");
  EXPECT_EQ(full.job, "exists");
  EXPECT_EQ(dir.read(".gitlab-ci.yml"), old + "  - local: .gitlab/ci/workflow.yml\n");
  const std::string kept = "setup-ci-undo." + SetupUndo::stamp(ManualClock::defaultStart) + ".json";
  EXPECT_EQ(test::namesIn(dir.path() / ".git/quv"), (Strings{kept, "setup-ci-undo.json"}));
  EXPECT_EQ(dir.read(".git/quv/" + kept), first);
  EXPECT_EQ(dir.read(".git/quv/setup-ci-undo.json"),
            "{\n  \"job_file\": {\n    \"path\": \".gitlab/ci/workflow.yml\"\n  },\n  \"ci_file\": {\n"
            "    \"path\": \".gitlab-ci.yml\",\n    \"previous\": \"include:\\n  - a.yml\\n\"\n  }\n}\n");
}

}  // namespace
}  // namespace quv::workflow
