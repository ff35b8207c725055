// Merge requests over the fake glab and the in-memory GitLab: the record read from answers, the list's state
// and order, the create and merge bodies byte for byte, a stale head commit, and the read-back checks.
#include <gtest/gtest.h>

#include "client_fixture.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow::gitlab {
namespace {

// Gives nullopt both for text that is not JSON and for JSON that is no merge request. The rows
// below are all valid JSON, so there nullopt means that the record was refused.
std::optional<GitLabMRDetail> detailOf(std::string_view json) {
  auto value = JSONV::decode(json);
  if (!value) return std::nullopt;
  return GitLabMRDetail::decode(*value);
}

// Only iid is required. Other members may be missing or null and then keep their defaults, but a
// member of the wrong type makes the whole record fail, and so does a head pipeline without an ID.
TEST(GitLabMRRecords, ReadsMergeRequestsAndPipelines) {
  // The values stand in the order of the struct's fields, so a field added or moved there has to
  // be followed here. The extra members of the JSON, web_url and id, are ignored.
  GitLabMRDetail full{7,     "t",  "d",  "opened", "feature", "main", "abc", "can_be_merged", "mergeable",
                      true,  true, "m", GitLabPipeline{9, "running", "feature", "abc"}, true};
  // The record with nothing but its number: what both missing and null members must decode to.
  GitLabMRDetail bare;
  bare.iid = 7;
  struct Case {
    const char* json;
    std::optional<GitLabMRDetail> expected;
  } cases[] = {
      {R"({"iid":7,"title":"t","description":"d","state":"opened","source_branch":"feature","target_branch":"main",)"
       R"("sha":"abc","merge_status":"can_be_merged","detailed_merge_status":"mergeable","has_conflicts":true,)"
       R"("draft":true,"merged_at":"m","head_pipeline":{"id":9,"status":"running","ref":"feature","sha":"abc",)"
       R"("web_url":"u"},"merge_when_pipeline_succeeds":true,"id":70})",
       full},
      {R"({"iid":7})", bare},
      {R"({"iid":7,"head_pipeline":null,"merged_at":null,"description":null,"has_conflicts":null})", bare},
      {R"({"iid":7,"head_pipeline":{"status":"running"}})", std::nullopt},
      {R"({"iid":7,"head_pipeline":"9"})", std::nullopt},
      {R"({"iid":7,"draft":"false"})", std::nullopt},
      {R"({"iid":7,"merged_at":1})", std::nullopt},
      {R"({"title":"no iid"})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(detailOf(c.json), c.expected) << c.json;
  GitLabMRDetail other = bare;
  other.headPipeline = GitLabPipeline{1, "", "", ""};
  EXPECT_NE(other, bare);  // an absent head pipeline never equals a present one
}

// Thirty merge requests exist and a page holds 20. Touching 5 and then 3 makes 3 the most recent,
// so the list is 3, 5 and then 30 down to 13.
TEST_F(GitLabClientTest, ListsTheMostRecentlyUpdatedMergeRequests) {
  for (int i = 1; i <= 30; ++i) gitlab.addMergeRequest(project, "b" + std::to_string(i), "main", "mr");
  gitlab.touchMergeRequest(project, 5);
  gitlab.touchMergeRequest(project, 3);
  // An empty state asks for the open ones, as "state=opened" in the query below shows.
  const auto open = client().mergeRequests("");
  ASSERT_TRUE(open) << open.error().description();
  std::vector<std::int64_t> iids;
  for (const auto& mr : *open) iids.push_back(mr.iid);
  std::vector<std::int64_t> expected = {3, 5};
  // Counting down from 30 fills the 18 places left and stops at 13, so it never reaches 5 or 3 a
  // second time.
  for (int i = 30; expected.size() < 20; --i) expected.push_back(i);
  EXPECT_EQ(iids, expected);
  EXPECT_EQ(lastArgs(), (Args{"api", "--hostname", kHost,
                              "projects/:id/merge_requests?state=opened&per_page=20&order_by=updated_at&sort=desc"}));
  // The state goes into the query percent-encoded, so a space becomes %20 and cannot break the
  // path. It is otherwise passed on as given, without a check against known states.
  struct Case {
    const char* state;
    const char* query;
  } cases[] = {{"all", "state=all&"}, {"a b", "state=a%20b&"}, {"merged", "state=merged&"}};
  for (const Case& c : cases) {
    const auto listed = client().mergeRequests(c.state);
    ASSERT_TRUE(listed) << c.state;
    EXPECT_EQ(lastArgs().back(), std::string("projects/:id/merge_requests?") + c.query +
                                     "per_page=20&order_by=updated_at&sort=desc");
  }
  EXPECT_EQ(client().mergeRequests("merged")->size(), 0u);
}

// One merge request goes through its life here, so the order counts: the branch is pushed before
// the request is made, the refused merge and the automatic one need it open, and the plain merge
// ends it.
TEST_F(GitLabClientTest, CreatesAndMergesMergeRequests) {
  // The pushed commit is kept because the merge request must report it as its head and the merges
  // must name it.
  const std::string head = push("feature/login");
  const GitLabClient folder = client();
  const auto made = folder.createMergeRequest({"feature/login", "main", "Log \"in\"\n", "설명 é"});
  ASSERT_TRUE(made) << made.error().description();
  EXPECT_EQ(made->iid, 1);
  EXPECT_EQ(made->sha, head);
  // The line break at the end stays, unlike in an issue's title, which is stripped.
  EXPECT_EQ(made->title, "Log \"in\"\n");
  EXPECT_EQ(made->state, "opened");
  EXPECT_EQ(lastArgs(), (Args{"api", "--hostname", kHost, "--method", "POST", "projects/:id/merge_requests", "--input",
                              "-", "-H", "Content-Type: application/json"}));
  // Keeping the source branch is said outright with false, not left to a default of the project.
  EXPECT_EQ(lastInput(), R"({"description":"설명 é","remove_source_branch":false,"source_branch":"feature/login",)"
                         R"("target_branch":"main","title":"Log \"in\"\n"})");
  EXPECT_EQ(folder.mergeRequestDetail(1)->sourceBranch, "feature/login");
  EXPECT_EQ(lastArgs(), (Args{"api", "--hostname", kHost, "projects/:id/merge_requests/1"}));
  EXPECT_EQ(folder.mergeRequest(1)->title, "Log \"in\"\n");

  // A head commit that moved on: GitLab refuses with 409.
  const auto stale = folder.mergeMergeRequest(1, "0000000000000000000000000000000000000000");
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().code, Code::failed);
  EXPECT_EQ(stale.error().status, 409);
  // The commit is long enough to be masked like a secret.
  EXPECT_EQ(stale.error().description(),
            "glab_failed: glab: SHA does not match HEAD of source branch: <가림> (HTTP 409)");
  // Only the error text is masked; the body that was sent holds the commit in full.
  EXPECT_EQ(lastInput(), R"({"merge_when_pipeline_succeeds":false,"sha":"0000000000000000000000000000000000000000",)"
                         R"("should_remove_source_branch":false})");

  // Automatic merge while the pipeline runs waits for it.
  gitlab.addPipeline(project, "feature/login", head, "running");
  const auto waiting = folder.autoMergeMergeRequest(1, head);
  ASSERT_TRUE(waiting) << waiting.error().description();
  EXPECT_TRUE(waiting->mergeWhenPipelineSucceeds);
  EXPECT_EQ(waiting->state, "opened");
  ASSERT_TRUE(waiting->headPipeline);
  EXPECT_EQ(waiting->headPipeline->status, "running");
  EXPECT_EQ(lastArgs(), (Args{"api", "--hostname", kHost, "--method", "PUT", "projects/:id/merge_requests/1/merge",
                              "--input", "-", "-H", "Content-Type: application/json"}));
  // The automatic merge sends both auto_merge and merge_when_pipeline_succeeds as true. The plain
  // merge above sends the second as false and leaves the first out.
  EXPECT_EQ(lastInput(), R"({"auto_merge":true,"merge_when_pipeline_succeeds":true,"sha":")" + head +
                             R"(","should_remove_source_branch":false})");

  // The plain merge does not wait, although the pipeline is still running: the state is merged at
  // once.
  const auto merged = folder.mergeMergeRequest(1, head);
  ASSERT_TRUE(merged) << merged.error().description();
  EXPECT_EQ(merged->state, "merged");
  EXPECT_TRUE(merged->mergedAt);
  EXPECT_EQ(folder.mergeRequests("merged")->size(), 1u);
  EXPECT_EQ(folder.mergeRequest(1)->mergeCommitSHA, head);

  // The same branch again while an earlier one is open.
  push("feature/two");
  // This first request has to succeed, or the second would have nothing to collide with.
  ASSERT_TRUE(folder.createMergeRequest({"feature/two", "main", "two", ""}));
  const auto again = folder.createMergeRequest({"feature/two", "main", "two again", ""});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().status, 409);

  gitlab.setAccess(project, "alice", {20, 0});
  // The target is develop, not main, so the open request from the same branch is not in the way
  // and the refusal comes from the access level of 20.
  const auto reporter = folder.createMergeRequest({"feature/two", "develop", "t", ""});
  ASSERT_FALSE(reporter);
  EXPECT_EQ(reporter.error().code, Code::forbidden);
}

// Every operation that returns a merge request must check which one came back. Otherwise a caller
// could take the state of another merge request for that of its own.
TEST_F(GitLabClientTest, MergeRequestAnswersAboutAnotherNumberFail) {
  const GitLabClient folder = client();
  struct Case {
    const char* what;
    const char* answer;
    // The whole result is compared, so an answer that is wrongly accepted shows up as a value
    // where a failure was expected.
    std::function<std::expected<GitLabMRDetail, Failure>()> call;
    const char* summary;
  };
  // These branches were never pushed. That does not matter, as the answers are prepared and the
  // request does not reach the in-memory GitLab.
  const GitLabNewMR request{"s", "t", "title", ""};
  // An iid of 0 decodes as a number and is caught by a separate check, while a missing iid already
  // fails in decoding, hence the two messages. In the last row the number 3 matches, so the
  // pipeline without an ID is the only cause of the failure.
  const Case cases[] = {
      {"detail 7 as 8", R"({"iid":8})", [&] { return folder.mergeRequestDetail(7); }, "!7를 읽었는데 !8가 왔다"},
      {"create with iid 0", R"({"iid":0,"title":"x"})", [&] { return folder.createMergeRequest(request); },
       "merge request 응답에 iid가 없다"},
      {"create without iid", R"({"title":"x"})", [&] { return folder.createMergeRequest(request); },
       "glab api 응답이 JSON이 아니다"},
      {"merge of another", R"({"iid":4})", [&] { return folder.mergeMergeRequest(3, "abc"); },
       "merge 응답이 다른 merge request다"},
      {"auto-merge of another", R"({"iid":4})", [&] { return folder.autoMergeMergeRequest(3, "abc"); },
       "merge 응답이 다른 merge request다"},
      {"pipeline without id", R"({"iid":3,"head_pipeline":{"status":"failed"}})",
       [&] { return folder.mergeMergeRequest(3, "abc"); }, "glab api 응답이 JSON이 아니다"},
  };
  for (const Case& c : cases) {
    glab.answerNext({c.answer, "", 0});
    EXPECT_EQ(c.call(), std::unexpected(Failure{Code::badOutput, c.summary, 0})) << c.what;
  }
}

}  // namespace
}  // namespace quv::workflow::gitlab
