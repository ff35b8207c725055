// The merge-request road end to end with real git, the fake glab and the in-memory GitLab: a clone whose origin
// is https://gitlab.test/g/p.git pushes into the project's bare repository (pushInsteadOf leaves the fetch URL,
// which glab reads, as it is). Create with a plan first, wait for the pipeline, merge on its success, and the
// three ways a merge or a create must not go through.
#include <gtest/gtest.h>

#include <functional>

#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/gitlab/gitlab_runner.h"
#include "engine/workflow/mr/mr_create.h"
#include "engine/workflow/mr/mr_merge.h"
#include "engine/workflow/mr/mr_status.h"
#include "engine/workflow/mr/pipeline_status.h"
#include "support/command_output.h"
#include "support/fake_gitlab.h"
#include "support/git_answer.h"
#include "support/in_memory_gitlab.h"
#include "support/temp_dir.h"

namespace quv::workflow::WorkflowMR {
namespace {

using Status = WorkflowCheckResult::Status;
constexpr char kHost[] = "gitlab.test";

class MREndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    glab.login(kHost, "alice");
    project = gitlab.addProject(kHost, "g/p", {{"alice", {30, 0}}}, "main");
    gitlab.setPipelinesMustSucceed(project, true);
    std::filesystem::create_directories(clone);
    const std::string bare = gitlab.repository(project).string();
    shell("git init -q -b main && git remote add origin https://gitlab.test/g/p.git && git config url." +
          quv::test::shellQuoted(bare) + ".pushInsteadOf https://gitlab.test/g/p.git && git config user.name t && "
          "git config user.email t@example.com && git commit -q --allow-empty -m start && git push -q origin main && "
          "git push -q origin main:develop && git checkout -q -b feature");
    head = commit("login");
    shell("git push -q -u origin feature");
    root.write("p/notes/mr.md", "Adds the login.\nCloses #3.\n");
  }

  void shell(const std::string& command) {
    int status = 0;
    const std::string out = quv::test::commandOutput(
        "cd " + quv::test::shellQuoted(clone.string()) + " && " + command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << command << "\n" << out;
  }
  std::string commit(const std::string& message) {
    shell("git commit -q --allow-empty -m " + quv::test::shellQuoted(message));
    return quv::test::gitAnswer(clone, "rev-parse HEAD").value_or("");
  }

  quv::test::FakeGitLab glab;
  quv::test::InMemoryGitLab gitlab{glab};
  quv::test::TempDir root;
  std::filesystem::path clone = root.path() / "p";
  std::int64_t project = 0;
  std::string head;
  gitlab::GitLabClient client{gitlab::execRunner(glab.environment()), std::nullopt, std::nullopt, clone,
                              quv::Environment{}};
  BranchLookup branch = [](const std::filesystem::path& folder) {
    return quv::test::gitAnswer(folder, "symbolic-ref --quiet --short HEAD");
  };
};

TEST_F(MREndToEnd, CreatesWaitsAndMergesWhenThePipelineSucceeds) {
  const Report plan = create(client, "Add login", "notes/mr.md", "", "", true, clone, branch);
  ASSERT_EQ(plan.status(), Status::passed) << plan.results.at(0).findings.at(0).message;
  EXPECT_EQ(plan.target, "develop");
  EXPECT_EQ(plan.preview,
            "미리보기 — Merge Request 새로 만들기\n  제목: Add login\n  가지: feature → develop\n"
            "  대상: develop (기능 가지는 통합 가지로 올린다; --target으로 바꾼다)\n  본문: 2줄\n");
  EXPECT_FALSE(gitlab.mergeRequest(project, 1));

  const Report made = create(client, "Add login", "notes/mr.md", "", "", false, clone, branch);
  ASSERT_EQ(made.status(), Status::passed) << made.results.at(0).findings.at(0).message;
  EXPECT_TRUE(made.wrote);
  EXPECT_EQ(made.iid, 1);
  ASSERT_TRUE(made.mergeRequest);
  EXPECT_EQ(made.mergeRequest->sha, head);
  EXPECT_EQ(gitlab.mergeRequest(project, 1)->description, "Adds the login.\nCloses #3.\n");

  // No pipeline yet: nothing to merge on.
  EXPECT_EQ(merge(client, 1, head, true, true).results.at(3).findings.at(0).code, "pipeline_missing");

  const std::int64_t pipeline = gitlab.addPipeline(project, "feature", head, "running");
  gitlab.addJob(project, pipeline, {0, "unit", "test", "running", 12.5, false, std::nullopt});
  ManualClock clock;
  const auto watched = pipelineStatus(client, "", true, 10, 5, clone, branch, clock);
  ASSERT_TRUE(watched);
  EXPECT_TRUE(watched->timedOut);
  EXPECT_EQ(watched->ref, "feature");
  EXPECT_EQ(clock.sleeps().size(), 2u);
  ASSERT_TRUE(watched->jobs);
  ASSERT_EQ(watched->jobs->size(), 1u);
  EXPECT_EQ(watched->jobs->at(0).duration, 12.5);
  EXPECT_NE(watched->json().find("\"duration\": 12.5"), std::string::npos) << watched->json();

  const Report preview = merge(client, 1, head, true, true);
  ASSERT_EQ(preview.status(), Status::passed);
  EXPECT_NE(preview.preview.find("  파이프라인: #" + std::to_string(pipeline) + " running\n  방식: "),
            std::string::npos)
      << preview.preview;
  EXPECT_EQ(gitlab.mergeRequest(project, 1)->state, "opened");

  const Report merged = merge(client, 1, head, true, false);
  ASSERT_EQ(merged.status(), Status::passed) << merged.results.back().findings.at(0).message;
  EXPECT_TRUE(merged.autoMerged);
  EXPECT_TRUE(merged.wrote);
  EXPECT_EQ(gitlab.mergeRequest(project, 1)->state, "opened");

  gitlab.setPipelineStatus(project, pipeline, "success");
  const auto shown = status(client, 1);
  ASSERT_TRUE(shown) << shown.error().description;
  EXPECT_NE(shown->find("\"state\": \"merged\""), std::string::npos) << *shown;
  EXPECT_EQ(shown->find("auto_merge"), std::string::npos) << *shown;
  const auto listed = status(client, 0);
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, "{\n  \"mode\": \"list\"\n}");
}

TEST_F(MREndToEnd, OnlyTheConfirmedHeadIsMerged) {
  ASSERT_EQ(create(client, "Add login", "notes/mr.md", "feature", "develop", false, clone, branch).status(),
            Status::passed);
  gitlab.addPipeline(project, "feature", head, "success");
  ASSERT_EQ(merge(client, 1, head, false, true).status(), Status::passed);

  // A push after the plan: the confirmed commit is no longer the head.
  const std::string later = commit("later");
  shell("git push -q origin feature");
  gitlab.addPipeline(project, "feature", later, "success");
  const Report pushed = merge(client, 1, head, false, false);
  EXPECT_EQ(pushed.results.at(1).findings.at(0).code, "mr_sha_mismatch");
  EXPECT_FALSE(pushed.wrote);
  EXPECT_EQ(gitlab.mergeRequest(project, 1)->state, "opened");

  // The head moves between the read and the write: GitLab refuses the named SHA.
  gitlab.setBeforeAnswer([&](const quv::test::RestRequest& request) {
    if (request.method != "PUT") return;
    const std::string moved = commit("racing");
    shell("git push -q origin feature");
    gitlab.addPipeline(project, "feature", moved, "success");
  });
  const Report raced = merge(client, 1, later, false, false);
  gitlab.setBeforeAnswer(nullptr);
  ASSERT_EQ(raced.results.size(), 5u);
  EXPECT_EQ(raced.results.back().validator, "mr-write");
  EXPECT_EQ(raced.results.back().status, Status::failed);
  EXPECT_EQ(raced.results.back().findings.at(0).code, "merge_failed");
  EXPECT_NE(raced.results.back().findings.at(0).message.find("(HTTP 409)"), std::string::npos)
      << raced.results.back().findings.at(0).message;
  EXPECT_FALSE(raced.wrote);
  EXPECT_EQ(gitlab.mergeRequest(project, 1)->state, "opened");
}

TEST_F(MREndToEnd, AnUnpushedBranchGetsThePushHint) {
  shell("git checkout -q -b topic/unpushed");
  const Report report = create(client, "Draft it", "notes/mr.md", "", "develop", false, clone, branch);
  ASSERT_EQ(report.results.size(), 1u);
  EXPECT_EQ(report.results[0].status, Status::failed);
  EXPECT_EQ(report.results[0].findings.at(0).code, "create_failed");
  const std::string& message = report.results[0].findings.at(0).message;
  EXPECT_TRUE(message.ends_with(" — 가지 \"topic/unpushed\"가 GitLab에 없다: git push -u origin topic/unpushed로 올린 "
                                "뒤 같은 create를 다시 부른다"))
      << message;
  EXPECT_FALSE(report.wrote);
}

TEST_F(MREndToEnd, TheFakeRefusesMergesAsGitLabDoes) {
  ASSERT_EQ(create(client, "Add login", "notes/mr.md", "feature", "develop", false, clone, branch).status(),
            Status::passed);
  struct Case {
    const char* name;
    std::function<void()> change;
    int status;
  } cases[] = {
      {"no pipeline yet", [] {}, 405},
      {"a running pipeline", [&] { gitlab.addPipeline(project, "refs/merge-requests/1/head", head, "running"); }, 405},
      {"conflicts", [&] {
         gitlab.addPipeline(project, "feature", head, "success");
         gitlab.setConflicts(project, 1, true);
       }, 406},
      {"a draft", [&] { gitlab.setDraft(project, 1, true); }, 405},
  };
  for (const Case& c : cases) {
    c.change();
    const auto refused = client.mergeMergeRequest(1, head);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().status, c.status) << c.name;
  }
  gitlab.setDraft(project, 1, false);
  gitlab.setConflicts(project, 1, false);
  const auto detail = client.mergeRequestDetail(1);
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->detailedMergeStatus, "mergeable");
  // Without its newest pipeline the merge request's head pipeline is the one before, still running.
  const std::int64_t newest = detail->headPipeline.value_or(gitlab::GitLabPipeline{}).id;
  gitlab.deletePipeline(project, newest);
  const auto before = client.mergeRequestDetail(1);
  ASSERT_TRUE(before && before->headPipeline);
  EXPECT_EQ(before->headPipeline->ref, "refs/merge-requests/1/head");
  EXPECT_EQ(before->detailedMergeStatus, "ci_still_running");
  gitlab.setPipelineStatus(project, before->headPipeline->id, "success");
  ASSERT_TRUE(client.mergeMergeRequest(1, head));
  EXPECT_EQ(client.mergeMergeRequest(1, head).error().status, 405);  // merged: no longer open
  // A new merge request of the same branch takes a new number.
  ASSERT_EQ(create(client, "Again", "notes/mr.md", "feature", "develop", false, clone, branch).iid, 2);
}

}  // namespace
}  // namespace quv::workflow::WorkflowMR
