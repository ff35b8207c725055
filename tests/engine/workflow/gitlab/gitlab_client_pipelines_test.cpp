// The default branch, branches pushed with real git, the latest pipeline of a ref, the open merge request of
// a branch and a pipeline's jobs, over the fake glab and the in-memory GitLab.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow::gitlab {
namespace {

// Unlike a merge request, a job needs no member at all: an empty object gives a job with defaults.
// Null counts as missing, but a wrong type is refused, so 0 is not taken for false nor "3" for a
// duration.
TEST(GitLabJobRecord, ReadsJobs) {
  struct Case {
    const char* json;
    std::optional<GitLabJob> expected;
  } cases[] = {
      {"{}", GitLabJob{}},
      {R"({"id":4,"name":"unit","stage":"test","status":"failed","duration":12.5,"allow_failure":true,)"
       R"("failure_reason":"script_failure","web_url":"u"})",
       GitLabJob{4, "unit", "test", "failed", 12.5, true, "script_failure"}},
      {R"({"id":4,"duration":null,"allow_failure":null})", GitLabJob{4, "", "", "", 0, false, ""}},
      {R"({"duration":3})", GitLabJob{0, "", "", "", 3, false, ""}},
      {R"({"duration":"3"})", std::nullopt},
      {R"({"id":"4"})", std::nullopt},
      {R"({"allow_failure":0})", std::nullopt},
      {"[]", std::nullopt},
  };
  // value() requires each row to be valid JSON, so nullopt can only come from the job's own
  // decoding.
  for (const Case& c : cases) EXPECT_EQ(GitLabJob::decode(JSONV::decode(c.json).value()), c.expected) << c.json;
}

// A name that is missing, null, empty or only white space is a failure, not an empty string. Blank
// includes the ideographic space U+3000.
TEST_F(GitLabClientTest, ReadsTheDefaultBranch) {
  EXPECT_EQ(client().defaultBranch(), "main");
  EXPECT_EQ(lastArgs(), (Args{"api", "--hostname", kHost, "projects/:id"}));
  // One expected failure for all the rows without a usable name. A member of the wrong type has a
  // different message, since it already fails in decoding.
  const auto none = std::unexpected(Failure{Code::badOutput, "프로젝트 응답에 default_branch가 없다", 0});
  // The row with " main " shows that white space is only looked at to tell whether the name is
  // blank. The name itself is returned as it came, not trimmed.
  struct Case {
    const char* json;
    std::expected<std::string, Failure> expected;
  } cases[] = {
      {R"({"default_branch":null})", none},
      {R"({"default_branch":""})", none},
      {R"({"default_branch":"  \t "})", none},
      {R"({"default_branch":"\u3000"})", none},
      {R"({"id":1})", none},
      {R"({"default_branch":" main "})", " main "},
      {R"({"default_branch":1})", std::unexpected(Failure{Code::badOutput, "glab api 응답이 JSON이 아니다", 0})},
  };
  for (const Case& c : cases) {
    glab.answerNext({c.json, "", 0});
    EXPECT_EQ(client().defaultBranch(), c.expected) << c.json;
  }
}

// A 404 for a branch can mean that the branch is missing or that the whole project is. The client
// therefore reads the project next: if that succeeds the answer is false, and if it fails the
// failure is passed on.
TEST_F(GitLabClientTest, TellsWhetherABranchExists) {
  push("feature/login");
  const GitLabClient folder = client();
  EXPECT_EQ(folder.branchExists("feature/login"), true);
  EXPECT_EQ(lastArgs(), (Args{"api", "--hostname", kHost, "projects/:id/repository/branches/feature%2Flogin"}));
  // The slash in the name is encoded, so the branch stays one segment of the path.
  EXPECT_EQ(glab.requests().back().path, "projects/group%2Fapp/repository/branches/feature%2Flogin");
  EXPECT_EQ(folder.branchExists("main"), false);  // nothing was pushed to it
  EXPECT_EQ(lastArgs(), (Args{"api", "--hostname", kHost, "projects/:id"}));  // the project read after the 404
  EXPECT_EQ(folder.branchExists("a b"), false);
  // The last request is the project read that follows the 404, so the branch's own request is the
  // one before it.
  EXPECT_EQ(glab.requests()[glab.requests().size() - 2].path, "projects/group%2Fapp/repository/branches/a%20b");
  // The run succeeds but its answer names no branch, and that counts as false, not as a failure.
  glab.answerNext({"{}", "", 0});
  EXPECT_EQ(folder.branchExists("feature/login"), false);

  // The project's own 404 is no missing branch.
  const auto unknown = client(std::nullopt, "999").branchExists("feature/login");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().description(),
            "gitlab_issue_not_found: 찾을 수 없다: glab: 404 Project Not Found (HTTP 404)");
  gitlab.setAccess(project, "alice", {0, 0});
  const auto hidden = folder.branchExists("feature/login");
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error().code, Code::notFound);

  // Access is given back first, so that the missing login is the only reason left for the next
  // failure.
  gitlab.setAccess(project, "alice", {30, 0});
  glab.logout(kHost);
  const auto out = folder.branchExists("feature/login");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, Code::notLoggedIn);
  EXPECT_EQ(rawValue(out.error().code), "glab_not_logged_in");
}

TEST_F(GitLabClientTest, FindsPipelinesAndTheMergeRequestOfABranch) {
  // The variable hides the fixture's method of the same name, even in its own initialiser, so the
  // call needs "this->".
  const GitLabClient client = this->client();
  const MRPlatform& folder = client;  // the merge-request tools see the client as this
  // No pipeline is a normal result: the call succeeds and holds an empty optional. Failures stay
  // apart in the outer result.
  EXPECT_EQ(folder.latestPipeline("refs/merge-requests/5/head").value(), std::optional<GitLabPipeline>());
  EXPECT_EQ(lastArgs(), (Args{"api", "--hostname", kHost,
                              "projects/:id/pipelines?ref=refs%2Fmerge-requests%2F5%2Fhead&per_page=1&order_by=id&sort=desc"}));
  const std::string head = push("feature/login");
  gitlab.addPipeline(project, "feature/login", head, "failed");
  // The second pipeline on the branch has the higher ID and must win over the failed one. The one
  // added next for main is newer still and must be kept out by its ref.
  const std::int64_t newest = gitlab.addPipeline(project, "feature/login", head, "running");
  gitlab.addPipeline(project, "main", head, "success");
  EXPECT_EQ(folder.latestPipeline("feature/login").value(),
            std::optional<GitLabPipeline>(GitLabPipeline{newest, "running", "feature/login", head}));

  // The branch is pushed but has no open merge request yet, which again is an empty value and no
  // failure.
  EXPECT_EQ(folder.mergeRequestHeadRef("feature/login").value(), std::optional<MRHeadRef>());
  // Eleven others come first, so the wanted one gets number 12. As only one result is asked for,
  // it is found only if GitLab filters by source branch.
  for (int i = 1; i <= 11; ++i) gitlab.addMergeRequest(project, "other" + std::to_string(i), "main", "other");
  gitlab.addMergeRequest(project, "feature/login", "main", "login");
  EXPECT_EQ(folder.mergeRequestHeadRef("feature/login").value(),
            std::optional<MRHeadRef>(MRHeadRef{12, "refs/merge-requests/12/head"}));
  EXPECT_EQ(lastArgs(), (Args{"api", "--hostname", kHost,
                              "projects/:id/merge_requests?state=opened&source_branch=feature%2Flogin&per_page=1"}));
  // A number of 0 is treated as no merge request, where creating one reports the same number as a
  // failure.
  glab.answerNext({R"([{"iid":0}])", "", 0});
  EXPECT_EQ(folder.mergeRequestHeadRef("feature/login").value(), std::optional<MRHeadRef>());
}

// Jobs are read from a single page: of 150 only the first 100 come back, and no second request
// follows.
TEST_F(GitLabClientTest, ReadsTheFirstHundredJobs) {
  const std::int64_t pipeline = gitlab.addPipeline(project, "main", "abc", "running");
  for (int i = 1; i <= 150; ++i) {
    test::MemoryJob job;
    job.name = "job " + std::to_string(i);
    // Only even jobs get a duration, so job 2 has 2.5 and job 1 has none.
    if (i % 2 == 0) job.duration = i + 0.5;
    gitlab.addJob(project, pipeline, job);
  }
  const auto jobs = client().pipelineJobs(pipeline);
  ASSERT_TRUE(jobs) << jobs.error().description();
  ASSERT_EQ(jobs->size(), 100u);
  EXPECT_EQ(lastArgs(), (Args{"api", "--hostname", kHost,
                              "projects/:id/pipelines/" + std::to_string(pipeline) + "/jobs?per_page=100"}));
  EXPECT_EQ((*jobs)[0].name, "job 1");
  EXPECT_EQ((*jobs)[0].duration, 0);  // null: not run yet
  EXPECT_EQ((*jobs)[1].duration, 2.5);
  EXPECT_FALSE((*jobs)[0].allowFailure);
  EXPECT_EQ((*jobs)[99].name, "job 100");

  // One entry that is no object makes the whole list fail; the good job before it is not returned.
  glab.answerNext({R"([{"id":1},"job"])", "", 0});
  EXPECT_EQ(client().pipelineJobs(pipeline).error().summary, "glab api 응답이 JSON이 아니다");
  // No pipeline has this number, so the 404 becomes a failure and not an empty list of jobs.
  const auto missing = client().pipelineJobs(pipeline + 1000);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, Code::notFound);
}

}  // namespace
}  // namespace quv::workflow::gitlab
