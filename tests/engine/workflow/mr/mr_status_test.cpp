// The merge-request status view: the list of open merge requests or one of them as JSON text, and the texts
// of a failed read.
#include <gtest/gtest.h>

#include "engine/workflow/mr/mr_status.h"
#include "scripted_platform.h"

namespace quv::workflow::WorkflowMR {
namespace {

using test::ScriptedPlatform;

TEST(MRStatus, ListsOpenMergeRequestsForAnyNumberBelowOne) {
  for (std::int64_t iid : {0, -5}) {
    ScriptedPlatform none;
    EXPECT_EQ(status(none, iid), "{\n  \"mode\": \"list\"\n}");
    EXPECT_EQ(none.calls, (std::vector<ScriptedPlatform::Call>{{"mergeRequests", "opened"}}));
  }
  ScriptedPlatform two;
  auto first = test::openRequest("aaa");
  first.title = "token glpat-abcdefghijklmnopqrstu here";
  first.headPipeline.reset();
  auto second = test::openRequest("bbb");
  second.iid = 3;
  second.headPipeline.reset();
  two.list = std::vector{first, second};
  const auto listed = status(two, 0);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->starts_with("{\n  \"mode\": \"list\",\n  \"merge_requests\": [\n    {\n      \"iid\": 12,\n"))
      << *listed;
  EXPECT_LT(listed->find("\"iid\": 12"), listed->find("\"iid\": 3"));
  EXPECT_EQ(listed->find("glpat-"), std::string::npos) << *listed;
  EXPECT_NE(listed->find("\"title\": \"token <가림> here\""), std::string::npos) << *listed;
}

TEST(MRStatus, ShowsOneMergeRequest) {
  ScriptedPlatform platform;
  auto mr = test::openRequest("aaa");
  mr.headPipeline.reset();
  mr.detailedMergeStatus = "";
  mr.mergeStatus = "";
  platform.details = {mr};
  EXPECT_EQ(status(platform, 12), R"({
  "mode": "show",
  "merge_request": {
    "iid": 12,
    "title": "Add login",
    "state": "opened",
    "source_branch": "feature",
    "target_branch": "develop",
    "sha": "aaa",
    "draft": false,
    "has_conflicts": false
  }
})");
  EXPECT_EQ(platform.calls, (std::vector<ScriptedPlatform::Call>{{"mergeRequestDetail", "12"}}));
}

TEST(MRStatus, AFailedReadNamesWhatWasNotRead) {
  ScriptedPlatform platform;
  platform.details = {std::unexpected(test::failure("404 Not found at https://gitlab.example.com/x",
                                                    gitlab::Code::notFound))};
  platform.list = std::unexpected(test::failure("", gitlab::Code::unreachable));
  EXPECT_EQ(status(platform, 12),
            std::unexpected(MRFailure{"quv: merge request !12를 읽지 못했다: gitlab_issue_not_found: 404 Not found at "
                                      "<주소>"}));
  EXPECT_EQ(status(platform, 0), std::unexpected(MRFailure{"quv: 열린 merge request를 읽지 못했다: gitlab_unreachable"}));
  EXPECT_EQ(platform.calls.size(), 2u);
}

}  // namespace
}  // namespace quv::workflow::WorkflowMR
