// Branch protection over the fake glab: the calls' argument lists and bodies, and the protect action's plan,
// apply with its undo record, partial runs and read-back.
#include <gtest/gtest.h>

#include "engine/workflow/setup/setup_protect.h"
#include "setup_gitlab_fixture.h"

namespace quv::workflow {
namespace {

using namespace setup_test;
using namespace WorkflowSetupProtect;
using Strings = std::vector<std::string>;
using test::RestFault;
using test::RestResponse;

class Protect : public SetupGitLabTest {
 protected:
  Report apply(const Strings& branches = {}) { return run(dir.path(), sourcePack(), platform, branches, false, true); }
};

// A branch holding "/", a double quote and a control character: percent-encoded in the DELETE path, a JSON
// string in the POST body, both byte for byte as glab gets them.
TEST_F(Protect, CallsArgumentsAndBodies) {
  const std::string branch = "fix/a\"b\x01";
  gitlab.addRule(project, {branch, true, 30, 30});
  const std::size_t before = glab.calls().size();
  ASSERT_TRUE(protect(client(), project, branch).has_value());
  const auto calls = glab.calls();
  ASSERT_EQ(calls.size(), before + 2);
  EXPECT_EQ(calls[before].args, (Strings{"api", "--hostname", "gitlab.test", "--method", "DELETE",
                                         "projects/" + std::to_string(project) + "/protected_branches/fix%2Fa%22b%01"}));
  EXPECT_EQ(calls[before].input, std::nullopt);
  EXPECT_EQ(calls[before + 1].args, (Strings{"api", "--hostname", "gitlab.test", "--method", "POST",
                                             "projects/" + std::to_string(project) + "/protected_branches", "--input",
                                             "-", "-H", "Content-Type: application/json"}));
  EXPECT_EQ(calls[before + 1].input,
            R"({"allow_force_push":false,"merge_access_level":40,"name":"fix/a\"b\u0001","push_access_level":40})");
  const auto rules = gitlab.rules(project);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_FALSE(rules[0].forcePush);
  EXPECT_EQ(rules[0].push, 40);

  // No rule: the DELETE's 404 is ignored and the rule made; `deleted` tells which.
  bool deleted = true;
  ASSERT_TRUE(protect(client(), project, "main", &deleted).has_value());
  EXPECT_FALSE(deleted);

  // A refused DELETE is the failure, and no POST follows.
  gitlab.fault({"DELETE", "/protected_branches/main", RestResponse::message(403, "403 Forbidden"), 1});
  const std::size_t posts = requests("POST").size();
  auto refused = protect(client(), project, "main");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, gitlab::Code::forbidden);
  EXPECT_EQ(requests("POST").size(), posts);

  // A POST answer about another branch fails though GitLab may have made the rule.
  gitlab.fault({"POST", "/protected_branches", RestResponse::json(201, R"({"name":"other"})"), 1});
  auto other = protect(client(), project, "main");
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().description(), "glab_unexpected_output: 보호 응답의 브랜치 이름이 다르다");

  // The merge checks: the discussions key first, the project addressed through glab's placeholder (the
  // runner hands a placeholder's host to glab through its environment).
  ASSERT_TRUE(updateMergeChecks(client(), true, false).has_value());
  EXPECT_EQ(glab.calls().back().args, (Strings{"api", "--method", "PUT", "projects/:id", "--input", "-", "-H",
                                                 "Content-Type: application/json"}));
  EXPECT_EQ(glab.calls().back().input,
            R"({"only_allow_merge_if_all_discussions_are_resolved":false,"only_allow_merge_if_pipeline_succeeds":true})");
  gitlab.fault({"PUT", "group%2Fdemo", RestResponse::json(200, R"({"id":0})"), 1});
  EXPECT_EQ(updateMergeChecks(client(), true, true).error().description(), "glab_unexpected_output: 설정 응답에 id가 없다");
  auto settings = projectSettings(client());
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(*settings, (Settings{project, "main", true, false}));
  gitlab.fault({"GET", "group%2Fdemo", RestResponse::json(200, R"({"id":3})"), 1});
  EXPECT_EQ(projectSettings(client()).error().description(),
            "glab_unexpected_output: 프로젝트 응답에 path_with_namespace가 없다");
  gitlab.fault({"GET", "/protected_branches", RestResponse::json(200, R"([{"name":"x"},{"name":"y","allow_force_push":true}])"), 1});
  EXPECT_EQ(protectedBranches(client()).value(), (std::vector<Protected>{{"x", false}, {"y", true}}));
}

// The default selection with develop present, nothing protected, both checks off: plan, refusal, apply with
// its undo record, and a rerun that finds nothing to change.
TEST_F(Protect, DefaultBranchesApplied) {
  pushBranch("develop");
  const Report planned = run(dir.path(), sourcePack(), platform, {}, true, true);
  EXPECT_EQ(planned.protect, (Strings{"develop", "main"}));
  EXPECT_EQ(planned.settings, (Strings{"pipeline 성공 필수", "토론 해결 필수"}));
  EXPECT_EQ(summary(planned.results), (Strings{"bootstrap-gate passed", "settings-read passed", "protect-plan passed"}));
  EXPECT_EQ(planned.info,
            "보호 계획:\n  브랜치: develop — push·merge Maintainers, force push 끔\n"
            "  브랜치: main — push·merge Maintainers, force push 끔\n"
            "  합치기 조건: pipeline 성공 필수, 토론 해결 필수 켬\n--plan: 여기서 멈춘다 — 아무것도 쓰지 않았다\n");
  const Report refused = run(dir.path(), sourcePack(), platform, {}, false, false);
  EXPECT_EQ(summary(refused.results).back(), "confirmation blocked not_confirmed");
  EXPECT_EQ(refused.results.back().findings[0].message,
            "사용자의 확인이 없어 바꾸지 않았다. 미리보기를 사용자에게 보여 주고 분명한 yes를 받은 뒤 confirm:true로 다시 실행한다");
  EXPECT_EQ(writes(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / ".git/quv"));

  const Report done = apply();
  EXPECT_EQ(summary(done.results), (Strings{"bootstrap-gate passed", "settings-read passed", "protect-plan passed",
                                            "confirmation passed", "apply passed", "readback passed"}));
  EXPECT_EQ(done.applied, (Strings{"develop 보호", "main 보호", "pipeline 성공 필수", "토론 해결 필수"}));
  EXPECT_EQ(done.undo, ".git/quv/setup-protect-undo.json");
  EXPECT_EQ(dir.read(".git/quv/setup-protect-undo.json"),
            "{\n  \"protected_branches\": [],\n  \"pipeline_must_succeed\": false,\n"
            "  \"discussions_must_resolve\": false\n}\n");
  EXPECT_TRUE(gitlab.pipelinesMustSucceed(project));
  EXPECT_TRUE(gitlab.discussionsMustResolve(project));

  const std::size_t before = writes();
  for (bool planOnly : {true, false}) {
    const Report again = run(dir.path(), sourcePack(), platform, {}, planOnly, false);
    EXPECT_EQ(summary(again.results).back(), "confirmation passed");
    EXPECT_EQ(again.info, "보호 계획:\n  브랜치: 바꿀 것이 없다(이미 보호돼 있고 force push가 꺼져 있다)\n"
                          "  합치기 조건: 바꿀 것이 없다\n바꿀 것이 없다 — 아무것도 쓰지 않는다\n");
  }
  EXPECT_EQ(writes(), before);
}

// Rules already there: force push off is kept whatever its levels, force push on is remade, and the undo
// record holds every rule GitLab reported.
TEST_F(Protect, ExistingRulesAndTheUndoRecord) {
  pushBranch("develop");
  gitlab.addRule(project, {"main", false, 30, 30});
  gitlab.addRule(project, {"develop", true});
  gitlab.addRule(project, {"release/*", false});
  gitlab.setPipelinesMustSucceed(project, true);
  const Report done = apply();
  EXPECT_EQ(done.protect, (Strings{"develop"}));
  EXPECT_EQ(done.settings, (Strings{"토론 해결 필수"}));
  EXPECT_EQ(summary(done.results).back(), "readback passed");
  EXPECT_EQ(dir.read(".git/quv/setup-protect-undo.json"),
            "{\n  \"protected_branches\": [\n    {\n      \"name\": \"main\",\n      \"force_push\": false\n    },\n"
            "    {\n      \"name\": \"develop\",\n      \"force_push\": true\n    },\n"
            "    {\n      \"name\": \"release/*\",\n      \"force_push\": false\n    }\n  ],\n"
            "  \"pipeline_must_succeed\": true,\n  \"discussions_must_resolve\": false\n}\n");
  // Only the pipeline check was on, the update still sends both.
  EXPECT_EQ(requests("PUT").back().body,
            R"({"only_allow_merge_if_all_discussions_are_resolved":true,"only_allow_merge_if_pipeline_succeeds":true})");
}

// The plan's refusals and the branch lists, each before anything is written.
TEST_F(Protect, PlanEdges) {
  pushBranch("feature");
  Report missing = run(dir.path(), sourcePack(), platform, {"zz", "feature", "main"}, true, false);
  EXPECT_EQ(summary(missing.results).back(), "protect-plan failed branch_missing");
  EXPECT_EQ(missing.results.back().findings[0].message, "zz 브랜치가 없다 — 만들지 않는다");
  // No develop: only the default branch.
  Report defaults = run(dir.path(), sourcePack(), platform, {}, true, false);
  EXPECT_EQ(defaults.protect, (Strings{"main"}));
  // Asked branches are sorted by their bytes and kept as given.
  Report asked = run(dir.path(), sourcePack(), platform, {"main", "feature"}, true, false);
  EXPECT_EQ(asked.protect, (Strings{"feature", "main"}));
  EXPECT_EQ(writes(), 0u);

  // ".git" as a file, as in a linked work tree: the apply stops before any GitLab change.
  test::TempDir store;
  std::filesystem::rename(dir.path() / ".git", store.path() / "git");
  dir.write(".git", "gitdir: " + (store.path() / "git").string() + "\n");
  const Report noGit = apply();
  EXPECT_EQ(summary(noGit.results).back(), "apply failed undo_not_recorded");
  EXPECT_EQ(noGit.results.back().findings[0].message,
            "되돌리기 기록을 남기지 못해 바꾸지 않았다: 저장소의 .git 디렉터리를 찾을 수 없다");
  EXPECT_EQ(writes(), 0u);
}

TEST_F(Protect, DefaultBranchEdges) {
  // A project without a default branch (no commits yet): "develop" is not asked about.
  gitlab.fault({"GET", "group%2Fdemo",
                RestResponse::json(200, R"({"id":1,"path_with_namespace":"group/demo","default_branch":null})"), 1});
  const Report unknown = run(dir.path(), sourcePack(), platform, {}, true, false);
  EXPECT_EQ(summary(unknown.results).back(), "protect-plan failed default_branch_unknown");
  EXPECT_TRUE(requests("GET", "/repository/branches/develop").empty());

  // A project answer without an id would send the writes to "projects/0".
  gitlab.fault({"GET", "group%2Fdemo", RestResponse::json(200, R"({"path_with_namespace":"group/demo"})"), 1});
  const Report noID = apply();
  EXPECT_EQ(summary(noID.results).back(), "settings-read blocked glab_unexpected_output");
  EXPECT_EQ(noID.results.back().findings[0].message, "프로젝트 응답에 id가 없다");

  // A default branch named develop is planned once.
  gitlab.addRule(project, {"main", false});
  const std::int64_t dev = gitlab.addProject("gitlab.test", "group/dev", {{"dev.user", {40, 0}}}, "develop");
  shell("git push -q " + test::shellQuoted(gitlab.repository(dev).string()) + " main:develop");
  gitlab::GitLabClient devClient(gitlab::execRunner(glab.environment()), std::nullopt, std::to_string(dev), dir.path(),
                                 Environment{});
  const Report once = run(dir.path(), sourcePack(), SetupGitLab(devClient), {}, true, false);
  EXPECT_EQ(once.protect, (Strings{"develop"}));
}

// The second of three branches fails: one counted, the third untried, the checks untouched; its old rule
// was deleted first, which the result says.
TEST_F(Protect, PartialApply) {
  for (const char* name : {"a", "b", "c"}) pushBranch(name);
  gitlab.addRule(project, {"b", true});
  gitlab.fault({"POST", "/protected_branches", RestResponse::message(500, "500 Internal Server Error"), 1,
                std::chrono::milliseconds(0), R"("name":"b")"});
  const Report done = apply({"c", "b", "a"});
  EXPECT_EQ(done.applied, (Strings{"a 보호"}));
  EXPECT_EQ(summary(done.results).back(), "apply failed partial,gitlab_unreachable,branch_left_unprotected");
  const auto& findings = done.results.back().findings;
  EXPECT_EQ(findings[0].message, "b에서 멈췄다. 앞의 1개는 바뀌었다");
  EXPECT_EQ(findings[2].message,
            "b 브랜치는 옛 보호 규칙을 지운 뒤 새 규칙을 만들지 못해 보호되지 않은 채다 — GitLab에서 다시 보호한다");
  EXPECT_TRUE(requests("DELETE", "/protected_branches/c").empty());
  EXPECT_TRUE(requests("PUT").empty());
  EXPECT_EQ(done.undo, ".git/quv/setup-protect-undo.json");

  // Without an old rule the branch was never protected: no such finding.
  gitlab.fault({"POST", "/protected_branches", RestResponse::message(500, "500 Internal Server Error"), 1,
                std::chrono::milliseconds(0), R"("name":"b")"});
  const Report again = apply({"a", "b", "c"});
  EXPECT_EQ(summary(again.results).back(), "apply failed partial,gitlab_unreachable");
  EXPECT_EQ(again.results.back().findings[0].message, "b에서 멈췄다. 앞의 0개는 바뀌었다");

  // The merge-check update fails after every branch: the settings variant, counting the branches planned.
  gitlab.fault({"PUT", "group%2Fdemo", RestResponse::message(500, "500 Internal Server Error"), 1});
  const Report checks = apply({"a", "b", "c"});
  EXPECT_EQ(summary(checks.results).back(), "apply failed partial,gitlab_unreachable");
  EXPECT_EQ(checks.results.back().findings[0].message, "브랜치 2개는 보호했다. 프로젝트 설정은 바꾸지 못했다");
}

// Someone turns force push on between the change and the read-back.
TEST_F(Protect, ReadBackFindsForcePush) {
  gitlab.setBeforeAnswer([this](const test::RestRequest& request) {
    if (request.method != "PUT") return;
    gitlab.fault({"GET", "/protected_branches", RestResponse::json(200, R"([{"name":"main","allow_force_push":true}])"), 1});
  });
  const Report done = apply();
  EXPECT_EQ(summary(done.results).back(), "readback failed branch_readback_missing");
  EXPECT_EQ(done.results.back().findings[0].message, "다시 읽었더니 보호되지 않았다: main");
}

}  // namespace
}  // namespace quv::workflow
