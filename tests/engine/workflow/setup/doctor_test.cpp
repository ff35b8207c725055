// The doctor over an in-memory platform: full runs with their result and suggestion orders, an unreadable
// GitLab project, the six reads at once with one failing, the branch rule, the suggestion lines, the template
// count, and nothing written.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <latch>
#include <mutex>

#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/setup/setup_doctor.h"
#include "setup_fixture.h"

namespace quv::workflow {
namespace {

using namespace setup_test;
namespace D = WorkflowSetupDoctor;
using Protected = WorkflowSetupProtect::Protected;
template <typename T>
using Result = D::Platform::Result<T>;

gitlab::Failure failure(gitlab::Code code, std::string summary = "", int status = 0) {
  return gitlab::Failure{code, std::move(summary), status};
}

// GitLab as the doctor reads it; each read may be made to fail. With `together`, the six concurrent reads
// each wait until all six have started.
struct FakeDoctor final : D::Platform {
  std::optional<gitlab::Failure> infoFails;
  D::Info project{"group/demo", 40, "main", true, true, false};
  std::string user = "dev.user";
  std::optional<gitlab::Failure> rulesFail;
  std::vector<Protected> rules = {{"main", false}, {"develop", false}};
  bool develop = true;
  std::vector<WorkflowSetupLabels::Existing> existing;
  bool ciFile = true;
  std::optional<gitlab::Failure> hooksFail;
  std::int64_t hooks = 2;
  std::latch* together = nullptr;
  mutable std::mutex lock;
  mutable std::vector<std::string> calls;

  void called(std::string name) const {
    {
      std::lock_guard guard(lock);
      calls.push_back(std::move(name));
    }
    if (together) together->arrive_and_wait();
  }
  mutable std::atomic<int> infoCalls = 0;
  Result<D::Info> info() const override {
    ++infoCalls;
    if (infoFails) return std::unexpected(PlatformError(*infoFails));
    return project;
  }
  Result<std::string> currentUser() const override { called("user"); return user; }
  Result<std::vector<Protected>> protectedBranches() const override {
    called("rules");
    if (rulesFail) return std::unexpected(PlatformError(*rulesFail));
    return rules;
  }
  Result<bool> branchExists(const std::string& name) const override { called("branch " + name); return develop; }
  Result<bool> fileExists(const std::string& path, const std::string& ref) const override {
    called("file " + path + "@" + ref);
    return ciFile;
  }
  Result<std::int64_t> hookCount() const override {
    called("hooks");
    if (hooksFail) return std::unexpected(PlatformError(*hooksFail));
    return hooks;
  }
  Result<std::vector<WorkflowSetupLabels::Existing>> labels() const override { called("labels"); return existing; }
};

// Every label the source pack wants for agent AB01, as GitLab would have them.
std::vector<WorkflowSetupLabels::Existing> allLabels() {
  const std::string* bytes = sourcePack().data(WorkflowSetupLabels::taxonomyPath, false);
  auto taxonomy = JSONV::decode(*bytes);
  auto wanted = WorkflowSetupLabels::desired(*taxonomy->object(), {"AB01"});
  std::vector<WorkflowSetupLabels::Existing> out;
  for (const auto& label : *wanted) out.push_back({label.name, label.color, label.description, false});
  return out;
}

void templates(const test::TempDir& dir) {
  std::filesystem::create_directories(dir.path() / ".gitlab/issue_templates");
  std::filesystem::create_directories(dir.path() / ".gitlab/merge_request_templates/Default.md");
  std::ofstream(dir.path() / ".gitlab/issue_templates/bug.md") << "x";
}

std::vector<std::string> names(const std::vector<D::Suggestion>& list) {
  std::vector<std::string> out;
  for (const auto& s : list) out.push_back(s.name + " " + s.state);
  return out;
}

TEST(SetupDoctor, HealthyProjectPasses) {
  test::TempDir dir;
  sealedRepository(dir);
  templates(dir);
  FakeDoctor gitlab;
  gitlab.existing = allLabels();
  const auto before = tree(dir.path());
  const D::Report report = D::run(dir.path(), sourcePack(), gitlab);
  EXPECT_EQ(summary(report.results),
            (std::vector<std::string>{"bootstrap-gate passed", "workflow-record passed", "gitlab-project passed",
                                      "agent-id passed", "gitlab-access passed", "protected-branches passed",
                                      "labels passed", "templates passed"}));
  EXPECT_EQ(report.status(), WorkflowCheckResult::Status::passed);
  EXPECT_EQ(names(report.suggestions),
            (std::vector<std::string>{"protection:main ok", "protection:develop ok", "mr-pipeline-must-succeed ok",
                                      "issue-autoclose ok", "mr-discussions-resolved ok", "ci-file ok", "webhooks ok"}));
  EXPECT_EQ(report.suggestions[0].message, "force push 꺼짐 (보고만 한다)");
  EXPECT_EQ(report.suggestions[6].message, "Webhook 2개");
  EXPECT_EQ(report.agents, std::vector<std::string>{"AB01"});
  EXPECT_EQ(report.info, "  GitLab 프로젝트: group/demo\n  내 에이전트 ID: AB01\n");
  EXPECT_EQ(tree(dir.path()), before) << "the doctor writes nothing";
}

TEST(SetupDoctor, FindingsAndSuggestions) {
  test::TempDir dir;
  sealedRepository(dir);
  FakeDoctor gitlab;
  gitlab.project = {"group/demo", 20, "main", false, false, true};
  gitlab.rules = {{"main", true}, {"dev*", false}};
  gitlab.develop = true;
  gitlab.existing = allLabels();
  gitlab.existing.erase(gitlab.existing.begin(), gitlab.existing.begin() + 6);
  gitlab.ciFile = false;
  gitlab.hooksFail = failure(gitlab::Code::forbidden, "403 Forbidden", 403);
  gitlab.user = "someone.else";
  const D::Report report = D::run(dir.path(), sourcePack(), gitlab);
  EXPECT_EQ(summary(report.results),
            (std::vector<std::string>{"bootstrap-gate passed", "workflow-record passed", "gitlab-project passed",
                                      "agent-id failed agent_none_for_user", "gitlab-access failed access_too_low",
                                      "protected-branches failed force_push_allowed,branch_unprotected",
                                      "labels failed labels_missing",
                                      "templates failed issue_templates_missing,mr_templates_missing"}));
  EXPECT_EQ(report.results[4].findings[0].message,
            "이 프로젝트에서 glab 사용자의 권한이 Developer 미만이다(수준 20) — 워크플로우의 쓰기 명령은 Developer 이상이어야 한다");
  EXPECT_TRUE(report.results[6].findings[0].message.starts_with("라벨 6개가 없다("));
  EXPECT_TRUE(report.results[6].findings[0].message.ends_with(", …) — 다음: WorkflowSetup labels"));
  EXPECT_EQ(names(report.suggestions),
            (std::vector<std::string>{"protection:main ok", "mr-pipeline-must-succeed suggest", "issue-autoclose suggest",
                                      "mr-discussions-resolved suggest", "ci-file suggest", "webhooks unknown"}));
  EXPECT_EQ(report.suggestions[0].message, "force push 켜짐 (보고만 한다)");
  EXPECT_EQ(report.suggestions[5].message, "Webhook은 Maintainer만 읽을 수 있어 읽지 못했다");
  EXPECT_TRUE(report.agents.empty());
  EXPECT_EQ(report.info, "  GitLab 프로젝트: group/demo\n");

  gitlab.existing = allLabels();  // five missing: all shown, no ellipsis
  gitlab.existing.erase(gitlab.existing.begin(), gitlab.existing.begin() + 5);
  const D::Report five = D::run(dir.path(), sourcePack(), gitlab);
  EXPECT_TRUE(five.results[6].findings[0].message.starts_with("라벨 5개가 없다("));
  EXPECT_EQ(five.results[6].findings[0].message.find(", …"), std::string::npos);
}

TEST(SetupDoctor, DefaultBranchCases) {
  test::TempDir dir;
  sealedRepository(dir);
  FakeDoctor gitlab;
  gitlab.project.defaultBranch = "develop";
  gitlab.rules = {{"develop", false}};
  D::run(dir.path(), sourcePack(), gitlab);
  for (const std::string& call : gitlab.calls) EXPECT_NE(call, "branch develop") << "develop is the default branch";

  FakeDoctor empty;
  empty.project.defaultBranch = "";
  empty.develop = false;
  const D::Report report = D::run(dir.path(), sourcePack(), empty);
  EXPECT_EQ(summary(report.results)[5], "protected-branches failed no_default_branch");
  for (const std::string& call : empty.calls) EXPECT_FALSE(call.starts_with("file ")) << call;
  EXPECT_EQ(names(report.suggestions)[0], "develop suggest");
  for (const auto& s : report.suggestions) EXPECT_NE(s.name, "ci-file");
}

TEST(SetupDoctor, ProjectUnreadableStopsAfterTheProject) {
  test::TempDir dir;
  const std::pair<gitlab::Code, const char*> cases[] = {{gitlab::Code::notLoggedIn, "glab_not_logged_in"},
                                                        {gitlab::Code::notFound, "gitlab_issue_not_found"},
                                                        {gitlab::Code::unreachable, "gitlab_unreachable"}};
  for (const auto& [code, word] : cases) {
    FakeDoctor gitlab;
    gitlab.infoFails = failure(code);
    const D::Report report = D::run(dir.path(), sourcePack(), gitlab);
    const auto lines = summary(report.results);
    ASSERT_EQ(lines.size(), 4u) << word;
    EXPECT_TRUE(lines[0].starts_with("bootstrap-gate failed")) << lines[0];
    EXPECT_EQ(lines[1], "workflow-record failed workflow_not_initialized");
    EXPECT_EQ(lines[2], std::string("gitlab-project blocked ") + word);
    EXPECT_TRUE(lines[3].starts_with("templates failed"));
    EXPECT_TRUE(report.suggestions.empty());
    EXPECT_TRUE(report.project.empty());
    EXPECT_TRUE(gitlab.calls.empty());
  }
}

TEST(SetupDoctor, SixReadsAtOnceAndOneFailing) {
  test::TempDir dir;
  sealedRepository(dir);
  std::latch together(6);
  FakeDoctor gitlab;
  gitlab.together = &together;  // a read started after another finished would wait for ever
  gitlab.rulesFail = failure(gitlab::Code::failed, "boom");
  gitlab.existing = allLabels();
  const D::Report report = D::run(dir.path(), sourcePack(), gitlab);
  EXPECT_EQ(gitlab.calls.size(), 6u);
  EXPECT_EQ(summary(report.results)[3], "agent-id passed");
  EXPECT_EQ(summary(report.results)[5], "protected-branches blocked not_readable,glab_failed");
  EXPECT_EQ(summary(report.results)[6], "labels passed");
  EXPECT_EQ(names(report.suggestions),
            (std::vector<std::string>{"mr-pipeline-must-succeed ok", "issue-autoclose ok", "mr-discussions-resolved ok",
                                      "ci-file ok", "webhooks ok"}));
}

TEST(SetupDoctor, NoRecordNoAgentCheck) {
  test::TempDir dir;
  FakeDoctor gitlab;
  const D::Report report = D::run(dir.path(), sourcePack(), gitlab);
  for (const auto& result : report.results) EXPECT_NE(result.validator, "agent-id");
  EXPECT_EQ(report.results[1].findings[0].path, std::optional<std::string>(".quv/workflow.json"));
}

// Several agents of the glab user come sorted by their bytes, another user's left out; a project path that looks
// like a secret is masked in the info line.
TEST(SetupDoctor, AgentsSortedAndPathMasked) {
  test::TempDir dir;
  WorkflowRecord value = record();
  value.agents.clear();
  value.agents["ZZ99"] = {"dev.user", "2026-01-02T03:04:05Z"};
  value.agents["AB01"] = {"dev.user", "2026-01-02T03:04:05Z"};
  value.agents["0A12"] = {"dev.user", "2026-01-02T03:04:05Z"};
  value.agents["AA00"] = {"someone.else", "2026-01-02T03:04:05Z"};
  writeRecord(dir, value);
  seal(dir);
  FakeDoctor gitlab;
  gitlab.project.path = "group/glpat-abcdefghij0123456789";
  const D::Report report = D::run(dir.path(), sourcePack(), gitlab);
  EXPECT_EQ(summary(report.results)[3], "agent-id passed");
  EXPECT_EQ(report.agents, (std::vector<std::string>{"0A12", "AB01", "ZZ99"}));
  EXPECT_EQ(report.info, "  GitLab 프로젝트: group/<가림>\n  내 에이전트 ID: 0A12, AB01, ZZ99\n");
}

// A pack the doctor cannot judge by ends the run at once with the one "pack" result, before any GitLab call:
// the corrected taxonomy missing, unparsable or not an object, or a manifest off the pack's pin.
TEST(SetupDoctor, UnusablePackStopsFirst) {
  // The corrected taxonomy removed or replaced; the distribution's own files stay, or its manifest would not seal.
  const auto taxonomy = [](std::string bytes) {
    return bootstrap_test::editedPack([bytes](PackArchive::Entries& entries) {
      entries.at("a/" + std::string(WorkflowSetupLabels::taxonomyPath)) = bytes;
    });
  };
  const WorkflowPackContent packs[] = {
      bootstrap_test::editedPack([](PackArchive::Entries& entries) {
        entries.erase("a/" + std::string(WorkflowSetupLabels::taxonomyPath));
      }),
      taxonomy("[1, 2]"),
      taxonomy("{\"issue_types\": [1"),
      bootstrap_test::repinnedPack("sha256:" + std::string(64, '7')),
  };
  const std::string expected[] = {"pack blocked taxonomy_unreadable", "pack blocked taxonomy_unreadable",
                                  "pack blocked taxonomy_unreadable", "pack blocked pack_unavailable"};
  test::TempDir dir;
  sealedRepository(dir);
  for (std::size_t i = 0; i < std::size(packs); ++i) {
    SCOPED_TRACE(expected[i] + " #" + std::to_string(i));
    FakeDoctor gitlab;
    const D::Report report = D::run(dir.path(), packs[i], gitlab);
    EXPECT_EQ(summary(report.results), std::vector<std::string>{expected[i]});
    EXPECT_EQ(report.results[0].findings[0].message,
              i < 3 ? "팩의 분류표를 읽을 수 없다" : "팩의 distribution manifest가 팩이 고정한 원본과 다르다");
    EXPECT_EQ(report.status(), WorkflowCheckResult::Status::blocked);
    EXPECT_TRUE(report.project.empty() && report.info.empty() && report.agents.empty() && report.suggestions.empty());
    EXPECT_EQ(gitlab.infoCalls, 0);
    EXPECT_TRUE(gitlab.calls.empty());
  }
}

TEST(SetupDoctor, SuggestionTextAndCounts) {
  EXPECT_EQ(D::suggestionText({}), "");
  EXPECT_EQ(D::suggestionText({{"a", "ok", "m1"}, {"b", "suggest", "m2"}, {"c", "unknown", "m3"}, {"d", "odd", "m4"}}),
            "제안(결과에 영향 없음):\n  [ok] a — m1\n  [제안] b — m2\n  [알 수 없음] c — m3\n  [odd] d — m4\n");
  EXPECT_EQ(D::branchFindings("main", {{"main*", false}}).findings[0].code, "branch_unprotected");
  EXPECT_EQ(D::branchFindings("main", {{"main", false}, {"main", true}}).info, "force push 꺼짐");
  test::TempDir dir;
  EXPECT_EQ(D::mdCount(dir.path() / "missing"), 0);
  std::filesystem::create_directories(dir.path() / "sub.md/deeper.md");
  std::ofstream(dir.path() / "a.md") << "";
  std::ofstream(dir.path() / "b.MD") << "";
  EXPECT_EQ(D::mdCount(dir.path()), 2);
}

}  // namespace
}  // namespace quv::workflow
