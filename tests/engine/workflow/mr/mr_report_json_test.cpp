// The report statuses and the JSON the merge-request and pipeline tools hand the agent: key order, the members
// left out, the masked title, number literals of durations and the pipeline report's nulls.
#include <gtest/gtest.h>

#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/mr/mr_json.h"
#include "engine/workflow/mr/mr_report.h"
#include "scripted_platform.h"

namespace quv::workflow::WorkflowMR {
namespace {

using Status = WorkflowCheckResult::Status;
using test::GitLabJob;
using test::GitLabPipeline;

std::string text(const JV& value) { return JSONIndent::pretty(value); }

std::vector<std::string> keysOf(const JV& value) { return value.object()->keys().toVector(); }

TEST(MRReport, StatusFoldsTheResultsAndNothingIsNotRun) {
  const auto with = [](std::initializer_list<Status> statuses) {
    Report report{.mode = "merge"};
    for (Status s : statuses) report.results.push_back(result("x", s));
    return report.status();
  };
  struct Case {
    std::initializer_list<Status> statuses;
    Status expected;
  } cases[] = {
      {{}, Status::notRun},
      {{Status::passed}, Status::passed},
      {{Status::passed, Status::notRun, Status::failed}, Status::failed},
      {{Status::passed, Status::notRun}, Status::notRun},
      {{Status::failed, Status::blocked, Status::passed}, Status::blocked},
  };
  for (const Case& c : cases) EXPECT_EQ(with(c.statuses), c.expected);
  const PipelineReport fresh{.ref = "main"};
  EXPECT_EQ(fresh.status, Status::notRun);
}

TEST(MRReport, ResultsWriteAPathOnlyWhenThereIsOne) {
  std::vector<WorkflowCheckResult> results = {
      {"pipeline", Status::blocked, {{"a", std::nullopt, "m1"}, {"b", std::string(), "m2"}, {"c", "p", "m3"}}},
      {"mr-state", Status::passed, {}}};
  EXPECT_EQ(text(resultsJSON(results)), R"([
  {
    "validator": "pipeline",
    "status": "blocked",
    "findings": [
      {
        "code": "a",
        "message": "m1"
      },
      {
        "code": "b",
        "message": "m2"
      },
      {
        "code": "c",
        "path": "p",
        "message": "m3"
      }
    ]
  },
  {
    "validator": "mr-state",
    "status": "passed",
    "findings": []
  }
])");
}

TEST(MRReport, DurationsAreIntegerTextWhenWholeElseShortest) {
  struct Case {
    double seconds;
    const char* literal;
  } cases[] = {
      {42.0, "42"}, {12.5, "12.5"}, {0.0, "0"}, {-0.0, "0"}, {-3.0, "-3"}, {0.1 + 0.2, "0.30000000000000004"},
      {999999999999999.0, "999999999999999"}, {1e15, "1e+15"}, {-1e15, "-1e+15"}, {1.5e300, "1.5e+300"},
  };
  for (const Case& c : cases) EXPECT_EQ(dur(c.seconds), JV::number(c.literal)) << c.literal;
}

TEST(MRReport, JobsAndPipelinesLeaveOutWhatIsEmpty) {
  const GitLabJob failed{5, "unit", "test", "failed", 42.0, true, "script_failure"};
  const GitLabJob passed{6, "lint", "check", "success", 12.5, false, ""};
  EXPECT_EQ(text(jobJSON(failed)), R"({
  "name": "unit",
  "stage": "test",
  "status": "failed",
  "duration": 42,
  "allow_failure": true,
  "failure_reason": "script_failure"
})");
  EXPECT_EQ(keysOf(jobJSON(passed)), (std::vector<std::string>{"name", "stage", "status", "duration", "allow_failure"}));
  EXPECT_EQ(*jobJSON(passed).object()->operator[]("duration"), JV::number("12.5"));

  const GitLabPipeline pipeline{70, "running", "feature", "abc"};
  EXPECT_EQ(keysOf(pipelineJSON(pipeline, {})), (std::vector<std::string>{"id", "status", "ref", "sha"}));
  const JV withJobs = pipelineJSON(pipeline, {failed, passed});
  EXPECT_EQ(keysOf(withJobs), (std::vector<std::string>{"id", "status", "ref", "sha", "jobs"}));
  EXPECT_EQ(*withJobs.object()->operator[]("id"), JV::number("70"));
  EXPECT_EQ(withJobs.object()->operator[]("jobs")->array()->size(), 2u);
}

TEST(MRReport, MergeRequestsShowTheirStateWithoutTheDescription) {
  gitlab::GitLabMRDetail plain = test::openRequest("abc");
  plain.title = "Fix https://gitlab.example.com/a?private_token=glpat-abcdefghijklmnopqrst leak";
  plain.description = "secret description";
  plain.headPipeline.reset();
  const std::string shown = text(mrJSON(plain));
  EXPECT_EQ(shown.find("glpat-"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("gitlab.example.com"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("secret description"), std::string::npos) << shown;
  EXPECT_EQ(keysOf(mrJSON(plain)), (std::vector<std::string>{"iid", "title", "state", "source_branch", "target_branch",
                                                              "sha", "draft", "has_conflicts", "merge_status",
                                                              "detailed_merge_status"}));

  gitlab::GitLabMRDetail full = test::openRequest("abc", "running");
  full.title = "Add login";
  full.state = "merged";
  full.mergedAt = "2026-01-02T03:04:05Z";
  full.mergeWhenPipelineSucceeds = true;
  EXPECT_EQ(text(mrJSON(full)), R"({
  "iid": 12,
  "title": "Add login",
  "state": "merged",
  "source_branch": "feature",
  "target_branch": "develop",
  "sha": "abc",
  "draft": false,
  "has_conflicts": false,
  "merge_status": "can_be_merged",
  "detailed_merge_status": "mergeable",
  "merged_at": "2026-01-02T03:04:05Z",
  "pipeline": {
    "id": 70,
    "status": "running",
    "ref": "feature",
    "sha": "abc"
  },
  "auto_merge": true
})");

  gitlab::GitLabMRDetail bare;
  bare.iid = 3;
  bare.mergedAt = "";
  EXPECT_EQ(keysOf(mrJSON(bare)), (std::vector<std::string>{"iid", "title", "state", "source_branch", "target_branch",
                                                            "sha", "draft", "has_conflicts"}));
}

TEST(MRReport, PipelineReportsWriteNullsAndTheirMergeRequestOnlyWhenSet) {
  PipelineReport empty{.ref = "feature"};
  empty.results = {result(pipelineCheck, Status::blocked, "pipeline_missing", "m")};
  empty.status = Status::blocked;
  EXPECT_EQ(empty.json(), R"({
  "ref": "feature",
  "status": "blocked",
  "waited": false,
  "timed_out": false,
  "pipeline": null,
  "jobs": null,
  "results": [
    {
      "validator": "pipeline",
      "status": "blocked",
      "findings": [
        {
          "code": "pipeline_missing",
          "message": "m"
        }
      ]
    }
  ]
})");

  PipelineReport found{.ref = "feature", .status = Status::passed, .waited = true, .timedOut = true};
  found.pipeline = GitLabPipeline{70, "success", "refs/merge-requests/12/head", "abc"};
  found.jobs = std::vector<GitLabJob>{{5, "unit", "test", "success", 3.0, false, ""}};
  found.mergeRequest = 12;
  found.mergeRequestRef = "refs/merge-requests/12/head";
  EXPECT_EQ(found.json(), R"({
  "ref": "feature",
  "status": "passed",
  "waited": true,
  "timed_out": true,
  "pipeline": {
    "id": 70,
    "status": "success",
    "ref": "refs/merge-requests/12/head",
    "sha": "abc",
    "jobs": [
      {
        "name": "unit",
        "stage": "test",
        "status": "success",
        "duration": 3,
        "allow_failure": false
      }
    ]
  },
  "jobs": [
    {
      "name": "unit",
      "stage": "test",
      "status": "success",
      "duration": 3,
      "allow_failure": false
    }
  ],
  "results": [],
  "merge_request": 12,
  "merge_request_ref": "refs/merge-requests/12/head"
})");

  PipelineReport unread{.ref = "main"};
  unread.pipeline = GitLabPipeline{1, "running", "main", ""};
  unread.jobs = std::vector<GitLabJob>{};
  EXPECT_NE(unread.json().find("\"pipeline\": {\n    \"id\": 1,\n    \"status\": \"running\",\n    \"ref\": \"main\",\n"
                               "    \"sha\": \"\"\n  },\n  \"jobs\": [],"),
            std::string::npos)
      << unread.json();
}

}  // namespace
}  // namespace quv::workflow::WorkflowMR
