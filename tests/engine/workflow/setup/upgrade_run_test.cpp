// The upgrade action on a real git repository installed from the older revision 1.0.0+quv.1 of the pack
// (its files, a record of their digests and a seal, committed), with the shipped 1.0.0+quv.2 as the app's
// pack: the plan, the apply with its initialization block and read-back, and the stops.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "engine/workflow/init/init_exec_git.h"
#include "engine/workflow/init/init_file_plan.h"
#include "engine/workflow/init/init_region.h"
#include "engine/workflow/pack/sealer/workflow_pack_sealer.h"
#include "engine/workflow/pack/workflow_pack_embedded.h"
#include "engine/base/files.h"
#include "engine/workflow/setup/setup_upgrade.h"
#include "engine/workflow/init/init_gitlab_adapter.h"
#include "setup_gitlab_fixture.h"
#include "upgrade_fixture.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using namespace setup_test;
using Strings = std::vector<std::string>;

// Counts every git call, so a stop before git can be told.
class CountingGit final : public WorkflowInit::Git {
 public:
  mutable std::atomic<int> calls = 0;
  WorkflowInit::GitResult<std::string> topLevel(const fs::path& dir, std::stop_token stop) const override {
    ++calls;
    return real.topLevel(dir, stop);
  }
  WorkflowInit::GitResult<Strings> remotes(const fs::path& dir, std::stop_token stop) const override {
    ++calls;
    return real.remotes(dir, stop);
  }
  WorkflowInit::GitResult<bool> tracked(const fs::path& dir, const std::string& path, std::stop_token stop) const override {
    ++calls;
    return real.tracked(dir, path, stop);
  }
  WorkflowInit::GitResult<bool> ignored(const fs::path& dir, const std::string& path, std::stop_token stop) const override {
    ++calls;
    return real.ignored(dir, path, stop);
  }
  WorkflowInit::GitResult<std::string> head(const fs::path& dir, std::stop_token stop) const override {
    ++calls;
    return real.head(dir, stop);
  }
  WorkflowInit::GitResult<Strings> changed(const fs::path& dir, std::stop_token stop) const override {
    ++calls;
    return real.changed(dir, stop);
  }

 private:
  WorkflowInit::ExecGit real;
};

// The signed-in GitLab user.
class User final : public WorkflowInit::Platform {
 public:
  std::string name = "dev.user";
  std::expected<gitlab::GitLabClient::Project, gitlab::Failure> readProject(std::stop_token) const override {
    return gitlab::GitLabClient::Project{};
  }
  std::expected<std::string, gitlab::Failure> currentUser(std::stop_token) const override { return name; }
};

class Upgrade : public ::testing::Test {
 protected:
  test::TempDir dir;
  CountingGit counting;
  User user;
  const WorkflowPackContent& app = sourcePack();

  void SetUp() override {
    const WorkflowPackContent& old = revision("1.0.0+quv.1");
    ASSERT_EQ(old.version(), "1.0.0+quv.1");
    ASSERT_EQ(app.version(), "1.0.0+quv.2");
    installedRepository(dir);
  }

  WorkflowBootstrap::FileOps ops;

  WorkflowSetupUpgrade::Env env(const fs::path& where, const WorkflowPackContent* pack = nullptr) const {
    return {where, &counting, &user, pack ? pack : &app,
            [] { return std::chrono::sys_days{std::chrono::year{2026} / 3 / 4} + std::chrono::hours{5}; }, ops};
  }
  WorkflowSetupUpgrade::Report run(bool plan, bool approved, std::optional<std::string> agent = "AB01") const {
    return WorkflowSetupUpgrade::run(env(dir.path()), agent, plan, approved);
  }
};

TEST_F(Upgrade, PlanThenApply) {
  const auto before = tree(dir.path());
  const auto planned = run(true, false);
  EXPECT_EQ(summary(planned.results), (Strings{"git-repository passed", "pack passed", "bootstrap-gate passed",
                                               "agent-id passed", "upgrade-plan passed", "identity passed"}));
  EXPECT_EQ(planned.rollbackRevision + "\n", git(dir.path(), {"rev-parse", "HEAD"}));
  EXPECT_TRUE(planned.initializationAdded);
  EXPECT_EQ(planned.from, "1.0.0+quv.1");
  EXPECT_EQ(planned.to, "1.0.0+quv.2");
  EXPECT_FALSE(planned.files.empty());
  EXPECT_EQ(planned.files.back().path, ".quv/workflow.json");
  EXPECT_TRUE(planned.info.starts_with("미리보기 — upgrade 1.0.0+quv.1 → 1.0.0+quv.2 (되돌릴 리비전 " +
                                       planned.rollbackRevision + ")\n"))
      << planned.info;
  EXPECT_TRUE(planned.info.ends_with("--plan: 여기서 멈춘다 — 아무것도 쓰지 않았다\n"));
  EXPECT_EQ(tree(dir.path()), before);

  const auto refused = run(false, false);
  EXPECT_EQ(summary(refused.results).back(), "confirmation blocked not_confirmed");
  EXPECT_EQ(tree(dir.path()), before);

  const std::string head = git(dir.path(), {"rev-parse", "HEAD"});
  const auto applied = run(false, true);
  EXPECT_EQ(summary(applied.results),
            (Strings{"git-repository passed", "pack passed", "bootstrap-gate passed", "agent-id passed",
                     "upgrade-plan passed", "identity passed", "confirmation passed", "write passed", "read-back passed"}))
      << applied.info;
  ASSERT_FALSE(applied.written.empty());
  EXPECT_EQ(applied.written.back(), ".quv/workflow.json");
  for (const auto& row : applied.files) {
    const bool writes = row.action == "create" || row.action == "update";
    EXPECT_EQ(std::find(applied.written.begin(), applied.written.end(), row.path) != applied.written.end(), writes)
        << row.path;
    if (!writes) {
      EXPECT_EQ(dir.read(row.path), before.at(row.path)) << row.path;
    }
  }
  for (const std::string& path : applied.dropped) EXPECT_TRUE(fs::exists(dir.path() / path)) << path;
  auto rec = WorkflowRecord::read(dir.path()).value().value();
  EXPECT_EQ(rec.pack, WorkflowSetupUpgrade::appPack(app));
  for (const std::string& path : applied.dropped) EXPECT_FALSE(rec.files.contains(path)) << path;
  ASSERT_TRUE(rec.initialization);
  ASSERT_NE((*rec.initialization)["from"], nullptr);
  EXPECT_EQ(*(*rec.initialization)["from"]->string(), "upgrade");
  EXPECT_EQ(git(dir.path(), {"diff", "--cached"}), "");
  EXPECT_EQ(git(dir.path(), {"rev-parse", "HEAD"}), head);

  const auto again = run(true, false);
  EXPECT_EQ(again.info, "이미 1.0.0+quv.2 — 바꿀 것이 없다\n");
  EXPECT_EQ(summary(again.results).size(), 5u);
  EXPECT_TRUE(again.rollbackRevision.empty());
}

TEST_F(Upgrade, Stops) {
  for (const char* bad : {"ab12", "ABC", "ABCDE"}) {
    counting.calls = 0;
    const auto report = run(true, false, bad);
    EXPECT_EQ(summary(report.results), Strings{"agent-id blocked agent_id_invalid"}) << bad;
    EXPECT_EQ(counting.calls, 0) << bad;
  }
  fs::create_directories(dir.path() / "sub");
  const auto below = WorkflowSetupUpgrade::run(env(dir.path() / "sub"), std::string("AB01"), true, false);
  EXPECT_EQ(summary(below.results), Strings{"git-repository blocked not_top_level"});

  dir.write("README.quv-test", "x");
  git(dir.path(), {"add", "README.quv-test"});
  git(dir.path(), {"commit", "-q", "-m", "more"});
  dir.write("README.quv-test", "changed");
  EXPECT_EQ(summary(run(true, false).results).back(), "identity blocked worktree_changed");
}

TEST_F(Upgrade, AFileChangedBeforeItsTurnIsRefused) {
  const auto planned = run(true, false);
  std::vector<std::string> writes;
  for (const auto& row : planned.files) {
    if (row.action == "update") writes.push_back(row.path);
  }
  ASSERT_GE(writes.size(), 2u);  // a pack file and the record
  const std::string victim = writes[writes.size() - 2];
  const std::string oldRecord = dir.read(WorkflowRecord::path);
  auto real = ops.rename;
  bool changed = false;
  // The first file put in place changes the last pack file on disk, as another writer would.
  ops.rename = [&, real](int folder, const std::string& from, const std::string& to) {
    if (!changed) {
      changed = true;
      dir.write(victim, "changed meanwhile\n");
    }
    return real(folder, from, to);
  };
  const auto applied = run(false, true);
  ASSERT_FALSE(applied.results.empty());
  const auto& last = applied.results.back();
  EXPECT_EQ(summary(applied.results).back(), "write failed write_failed");
  EXPECT_TRUE(last.findings.at(0).message.starts_with(victim + ": ")) << last.findings.at(0).message;
  EXPECT_FALSE(applied.written.empty());
  EXPECT_EQ(std::find(applied.written.begin(), applied.written.end(), victim), applied.written.end());
  EXPECT_EQ(dir.read(WorkflowRecord::path), oldRecord);
}

TEST_F(Upgrade, AnApprovedRunClearsWhatKilledWritersLeftUnderTheWriteLock) {
  const std::string id = "0F8B2C1E-6A4D-4E7B-9C3A-5D2E1F0A9B8C";
  const Strings leftovers = {".quv-init-" + id, ".gitlab/merge_request_templates/.quv-init-" + id,
                             ".quv/.quv-record-" + id};
  for (const std::string& path : leftovers) dir.write(path, "cut");
  const auto before = tree(dir.path());
  {
    // Another writer holds the lock: its files are live, and the run stops before it reads the record.
    const files::FolderLock other(dir.path());
    ASSERT_TRUE(other.held());
    const auto report = run(false, true);
    EXPECT_EQ(summary(report.results), (Strings{"git-repository passed", "write blocked init_running"}));
    EXPECT_EQ(tree(dir.path()), before);
  }
  const auto applied = run(false, true);
  EXPECT_EQ(summary(applied.results).back(), "read-back passed") << applied.info;
  for (const std::string& path : leftovers) EXPECT_FALSE(fs::exists(dir.path() / path)) << path;
}

TEST_F(Upgrade, AManifestOtherThanThePin) {
  const WorkflowPackContent repinned = bootstrap_test::repinnedPack(WorkflowInit::digest("another"));
  const auto report = WorkflowSetupUpgrade::run(env(dir.path(), &repinned), std::string("AB01"), true, false);
  EXPECT_EQ(summary(report.results), (Strings{"git-repository passed", "pack blocked pack_unavailable"}));
  EXPECT_EQ(report.results.back().findings.at(0).message, "팩의 distribution manifest가 팩이 고정한 원본과 다르다");
}

TEST_F(Upgrade, PreviewAndBlockGoldens) {
  std::string mine = dir.read(".gitlab/issue_templates/bug.md");
  for (int i = 1; i <= 8; ++i) mine += i == 3 ? "token glpat-abcdefghijklmnopqrstu\n" : "mine " + std::to_string(i) + "\n";
  dir.write(".gitlab/issue_templates/bug.md", mine);
  git(dir.path(), {"commit", "-q", "-am", "local edit"});
  const auto planned = run(true, false);
  const std::string head = planned.rollbackRevision;
  ASSERT_EQ(head + "\n", git(dir.path(), {"rev-parse", "HEAD"}));
  EXPECT_EQ(planned.info,
            "미리보기 — upgrade 1.0.0+quv.1 → 1.0.0+quv.2 (되돌릴 리비전 " + head + ")\n"
            "  새 판으로 바꿈 (2):\n"
            "    .gitlab/merge_request_templates/default.md — 손대지 않은 파일 — 새 판으로\n"
            "    AGENTS.md — 구역 내용을 새 판으로(구역 밖은 그대로)\n"
            "  새로 만듦 (1):\n"
            "    .gitlab/merge_request_templates/release.md — 새 판에 생긴 파일\n"
            "  같아서 그대로 둠 (12):\n"
            "    .agent-workflow/registry/taxonomy.yaml\n"
            "    .agent-workflow/rules/issue-authoring-rules.json\n"
            "    .agent-workflow/schemas/issue-contract-v1.2.0.schema.json\n"
            "    .agent-workflow/schemas/issue-contract-v1.3.0.schema.json\n"
            "    .gitlab/issue_templates/feature.md\n"
            "    .gitlab/issue_templates/project-initialization.md\n"
            "    .gitlab/issue_templates/research.md\n"
            "    .gitlab/issue_templates/task.md\n"
            "    .gitlab/label-projection-policy.md\n"
            "    .gitlab/label-projection-project-policy.json\n"
            "    BOOTSTRAP.md\n"
            "    PROJECT-INITIALIZATION.md\n"
            "  건너뜀(덮어쓰지 않음) (1):\n"
            "    .gitlab/issue_templates/bug.md — 고친 파일 — 덮어쓰지 않는다\n"
            "      차이: 이 저장소 → 새 판, +0 -8줄\n"
            "        - mine 1\n"
            "        - mine 2\n"
            "        - token <가림>\n"
            "        - mine 4\n"
            "        - mine 5\n"
            "        - mine 6\n"
            "        … 바뀐 줄 2개 더\n"
            "  새 판에 없음 — 지우지 않고 기록에서만 뺌 (1):\n"
            "    .gitlab/merge_request_templates/quick-fix.md\n"
            "  .quv/workflow.json — 팩 판·파일 기준을 1.0.0+quv.2로\n"
            "  초기화 기록이 없어 이 upgrade를 근거로 더한다(from: upgrade, copy-into-existing-target, 되돌릴 리비전 = "
            "지금 HEAD, 초기화 Issue 없음)\n"
            "  봉인(.agent-workflow/project.yaml·.agent-workflow/lock.yaml)은 그대로 둔다. git: 브랜치·인덱스·커밋은 "
            "건드리지 않는다\n"
            "--plan: 여기서 멈춘다 — 아무것도 쓰지 않았다\n");
  const auto bug = std::find_if(planned.files.begin(), planned.files.end(),
                                [](const auto& row) { return row.path == ".gitlab/issue_templates/bug.md"; });
  ASSERT_NE(bug, planned.files.end());
  EXPECT_EQ(*bug, (WorkflowSetupUpgrade::FileLine{".gitlab/issue_templates/bug.md", "skip",
                                                  "고친 파일 — 덮어쓰지 않는다", 0, 8}));
  EXPECT_EQ(planned.dropped, Strings{".gitlab/merge_request_templates/quick-fix.md"});

  const auto applied = run(false, true);
  ASSERT_EQ(summary(applied.results).back(), "read-back passed") << applied.info;
  EXPECT_EQ(dir.read(".gitlab/issue_templates/bug.md"), mine);
  const std::string text = dir.read(WorkflowRecord::path);
  const std::size_t at = text.find("  \"initialization\": {\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.substr(at),
            "  \"initialization\": {\n"
            "    \"record\": {\n"
            "      \"record_type\": \"target-project-initialization\",\n"
            "      \"version\": \"1.0.0\",\n"
            "      \"mode\": \"copy-into-existing-target\",\n"
            "      \"target\": {\n"
            "        \"repository_identity\": \"group/demo\",\n"
            "        \"initial_revision\": \"" + head + "\"\n"
            "      },\n"
            "      \"template\": {\n"
            "        \"template_id\": \"quv-workflow-1.0.0\",\n"
            "        \"revision\": \"" + app.pin().sourceRevision + "\",\n"
            "        \"qualification_state\": \"passed\"\n"
            "      },\n"
            "      \"selection\": {\n"
            "        \"platform\": \"gitlab\",\n"
            "        \"execution_variant\": \"T3\",\n"
            "        \"consumers\": [\n"
            "          \"cli\",\n"
            "          \"desktop\"\n"
            "        ],\n"
            "        \"runtime\": true,\n"
            "        \"development\": true,\n"
            "        \"tools\": false\n"
            "      },\n"
            "      \"authorization\": \"human confirmation (--yes of a command the human gave) by GitLab user dev.user "
            "at 2026-03-04T05:00:00Z; recorded by quv workflow upgrade (init before PROJECT-INITIALIZATION.md was "
            "followed)\",\n"
            "      \"rollback_revision\": \"" + head + "\",\n"
            "      \"copy\": {\n"
            "        \"performed\": true,\n"
            "        \"strategy\": \"copy-template-tree\",\n"
            "        \"template_git_metadata_copied\": false,\n"
            "        \"destructive_delete\": false,\n"
            "        \"unexpected_overwrite\": false\n"
            "      },\n"
            "      \"bootstrap\": {\n"
            "        \"execution\": \"complete\",\n"
            "        \"project_binding_present\": true,\n"
            "        \"resolved_lock_present\": true\n"
            "      },\n"
            "      \"operational_qualification\": \"not-run\",\n"
            "      \"release\": \"not-run\",\n"
            "      \"deployment\": \"not-run\",\n"
            "      \"state\": \"bootstrap-complete\"\n"
            "    },\n"
            "    \"approved_by\": \"dev.user\",\n"
            "    \"approved_at\": \"2026-03-04T05:00:00Z\",\n"
            "    \"approval\": \"--yes\",\n"
            "    \"project_id\": \"demo\",\n"
            "    \"project_id_from\": \"gitlab-project-path\",\n"
            "    \"from\": \"upgrade\"\n"
            "  }\n"
            "}\n");
  auto rec = WorkflowRecord::read(dir.path()).value().value();
  EXPECT_EQ(rec.files.at(".gitlab/issue_templates/bug.md").skipped, true);
}

TEST_F(Upgrade, ALabelPolicyWithTwoPlaceholders) {
  auto folder = WorkflowPackSealer::readFolder(WORKFLOW_PACK_SOURCE);
  ASSERT_TRUE(folder) << folder.error();
  std::string* policy = nullptr;
  for (auto& [path, bytes] : folder->first) {
    if (path.ends_with(WorkflowInit::labelPolicyPack)) policy = &bytes;
  }
  ASSERT_NE(policy, nullptr);
  const std::string line = "  \"project_id\": \"<project-id>\",\n";
  const std::size_t at = policy->find(line);
  ASSERT_NE(at, std::string::npos);
  policy->insert(at, line);
  auto record = WorkflowPackSealer::seal(folder->first, folder->second, WorkflowPackSealer::Keys::random());
  ASSERT_TRUE(record) << record.error();
  auto broken = WorkflowPackContent::load(*record);
  ASSERT_TRUE(broken) << broken.error().describe();
  const auto report = WorkflowSetupUpgrade::run(env(dir.path(), &*broken), std::string("AB01"), true, false);
  EXPECT_EQ(summary(report.results), (Strings{"git-repository passed", "pack passed", "bootstrap-gate passed",
                                              "agent-id passed", "pack blocked pack_unavailable"}));
}

TEST_F(Upgrade, OtherRecordedPacks) {
  const std::vector<std::pair<std::function<void(WorkflowRecord&)>, std::string>> cases = {
      {[](WorkflowRecord& r) { r.pack.name = "x9"; }, "pack_other"},
      {[](WorkflowRecord& r) { r.pack.version = "1.0.0+quv.3"; }, "downgrade"},
      {[&](WorkflowRecord& r) { r.pack = WorkflowSetupUpgrade::appPack(revision("1.1.0+quv.1")); }, "release_other"},
  };
  const auto original = WorkflowRecord::read(dir.path()).value().value();
  for (const auto& [change, code] : cases) {
    WorkflowRecord rec = original;
    change(rec);
    writeRecord(dir, rec);
    EXPECT_EQ(summary(run(true, false).results),
              (Strings{"git-repository passed", "pack passed", "bootstrap-gate passed", "agent-id passed",
                       "upgrade-plan blocked " + code}));
  }
}

// Through the fake glab: the signed-in user must be the one the record registers the session's agent to
// before an apply adds an initialization block naming that user.
class UpgradeGlab : public SetupGitLabTest {
 protected:
  void upgradeInstall() {
    install(dir);
    shell("git add -A && git -c user.name=t -c user.email=t@example.com commit -q -m installed");
  }
  WorkflowSetupUpgrade::Report apply() {
    const WorkflowInit::ExecGit git;
    const WorkflowInit::ClientPlatform platform(client());
    WorkflowSetupUpgrade::Env env{dir.path(), &git, &platform, &sourcePack(), [] { return std::chrono::system_clock::now(); }, {}};
    return WorkflowSetupUpgrade::run(env, std::string("AB01"), false, true);
  }
};

TEST_F(UpgradeGlab, AnotherSignedInUserWritesNothing) {
  upgradeInstall();
  glab.login("gitlab.test", "someone.else");
  const auto before = tree(dir.path());
  const auto report = apply();
  ASSERT_FALSE(report.results.empty());
  EXPECT_EQ(report.results.back().validator, "agent-registry");
  EXPECT_EQ(report.results.back().status, WorkflowCheckResult::Status::blocked);
  EXPECT_TRUE(report.written.empty());
  EXPECT_EQ(tree(dir.path()), before);
  EXPECT_EQ(writes(), 0u);
}

TEST_F(UpgradeGlab, TheRegisteredUserApplies) {
  upgradeInstall();
  const auto report = apply();
  EXPECT_EQ(summary(report.results).back(), "read-back passed") << report.info;
  EXPECT_EQ(report.written.back(), ".quv/workflow.json");
}

}  // namespace
}  // namespace quv::workflow
