// The four merge checks on merge requests as GitLab describes them: one row per case, with the status and
// finding of every check, since none may stop the others.
#include <gtest/gtest.h>

#include <functional>

#include "engine/workflow/mr/merge_checks.h"
#include "scripted_platform.h"

namespace quv::workflow::WorkflowMR {
namespace {

using Status = WorkflowCheckResult::Status;
using gitlab::GitLabMRDetail;

const std::string kHead = "0123456789abcdef0123456789abcdef01234567";
const std::string kOther = "fedcba9876543210fedcba9876543210fedcba98";

// "passed", or the status and the finding: "blocked mr_conflicts: 충돌이 있다 — 먼저 푼다".
std::string shown(const WorkflowCheckResult& r) {
  std::string out(WorkflowCheckResult::statusText(r.status));
  for (const WorkflowCheckFinding& f : r.findings) out += " " + f.code + ": " + f.message;
  return out;
}

TEST(MergeChecks, EveryCheckIsMadeAndJudgedExactly) {
  const std::string still = " — GitLab이 아직 확인 중이다: 몇 초 뒤 같은 merge를 다시 부른다(파이프라인이 생기기 전이면 "
                            "WorkflowPipeline으로 기다린다)";
  const std::string missing = "blocked pipeline_missing: head 파이프라인이 없다 — success일 때만 병합한다(막 만들었거나 "
                              "push했으면 WorkflowPipeline으로 파이프라인을 기다린 뒤 다시 부른다)";
  struct Case {
    const char* name;
    std::function<void(GitLabMRDetail&)> change;
    std::string want;
    bool automatic;
    std::vector<std::string> expected;  // mr-state, mr-sha, mr-mergeable, pipeline
  } cases[] = {
      {"all pass", [](GitLabMRDetail&) {}, kHead, false, {"passed", "passed", "passed", "passed"}},
      {"empty sha passes", [](GitLabMRDetail&) {}, "", false, {"passed", "passed", "passed", "passed"}},
      {"closed, the rest still made",
       [](GitLabMRDetail& m) { m.state = "closed"; m.hasConflicts = true; },
       "abc1234",
       false,
       {"blocked mr_not_opened: state가 \"closed\"다 — 열린 merge request만 병합한다",
        "blocked mr_sha_format: --sha \"abc1234\"는 40자리 16진수 커밋 SHA가 아니다(7자) — 확인한 head SHA 전체를 준다",
        "blocked mr_conflicts: 충돌이 있다 — 먼저 푼다", "passed"}},
      {"state compared exactly", [](GitLabMRDetail& m) { m.state = "Opened"; }, kHead, false,
       {"blocked mr_not_opened: state가 \"Opened\"다 — 열린 merge request만 병합한다", "passed", "passed", "passed"}},
      {"upper-case sha refused", [](GitLabMRDetail&) {}, "0123456789ABCDEF0123456789ABCDEF01234567", false,
       {"passed",
        "blocked mr_sha_format: --sha \"01234567\"는 40자리 16진수 커밋 SHA가 아니다(40자) — 확인한 head SHA 전체를 준다",
        "passed", "passed"}},
      {"41 characters", [](GitLabMRDetail&) {}, kHead + "0", false,
       {"passed", "blocked mr_sha_format: --sha \"01234567\"는 40자리 16진수 커밋 SHA가 아니다(41자) — 확인한 head SHA 전체를 준다",
        "passed", "passed"}},
      {"other sha", [](GitLabMRDetail&) {}, kOther, false,
       {"passed", "blocked mr_sha_mismatch: --sha fedcba98와 head 01234567가 다르다 — 확인한 커밋이 아니다", "passed",
        "passed"}},
      {"draft", [](GitLabMRDetail& m) { m.draft = true; }, kHead, false,
       {"passed", "passed", "blocked mr_not_mergeable: GitLab이 병합 불가로 본다: draft", "passed"}},
      {"draft with conflicts reports the conflicts", [](GitLabMRDetail& m) { m.draft = m.hasConflicts = true; }, kHead,
       false, {"passed", "passed", "blocked mr_conflicts: 충돌이 있다 — 먼저 푼다", "passed"}},
      {"still checking", [](GitLabMRDetail& m) { m.detailedMergeStatus = "checking"; }, kHead, false,
       {"passed", "passed", "blocked mr_not_mergeable: GitLab이 병합 불가로 본다: checking" + still, "passed"}},
      {"detailed status decides alone",
       [](GitLabMRDetail& m) { m.detailedMergeStatus = "mergeable"; m.mergeStatus = "cannot_be_merged"; }, kHead, false,
       {"passed", "passed", "passed", "passed"}},
      {"legacy status when no detailed one",
       [](GitLabMRDetail& m) { m.detailedMergeStatus = ""; m.mergeStatus = "unchecked"; }, kHead, false,
       {"passed", "passed", "blocked mr_not_mergeable: GitLab이 병합 불가로 본다: unchecked" + still, "passed"}},
      {"no status at all", [](GitLabMRDetail& m) { m.detailedMergeStatus = m.mergeStatus = ""; }, kHead, false,
       {"passed", "passed", "passed", "passed"}},
      {"ci_still_running without auto",
       [](GitLabMRDetail& m) { m.detailedMergeStatus = "ci_still_running"; m.headPipeline->status = "running"; },
       kHead, false,
       {"passed", "passed", "blocked mr_not_mergeable: GitLab이 병합 불가로 본다: ci_still_running",
        "blocked pipeline_not_finished: 파이프라인 #70가 running다 — 끝나기를 기다린 뒤 다시 확인한다"}},
      {"waiting case passes with auto",
       [](GitLabMRDetail& m) { m.detailedMergeStatus = "ci_must_pass"; m.headPipeline->status = "running"; }, kHead,
       true, {"passed", "passed", "passed", "passed"}},
      {"waiting case, pending pipeline and a mergeable status",
       [](GitLabMRDetail& m) { m.headPipeline->status = "scheduled"; }, kHead, true,
       {"passed", "passed", "passed", "passed"}},
      {"waiting case keeps conflicts",
       [](GitLabMRDetail& m) {
         m.detailedMergeStatus = "ci_must_pass";
         m.hasConflicts = true;
         m.headPipeline->status = "running";
       },
       kHead, true, {"passed", "passed", "blocked mr_conflicts: 충돌이 있다 — 먼저 푼다", "passed"}},
      {"waiting case keeps a draft",
       [](GitLabMRDetail& m) {
         m.detailedMergeStatus = "ci_must_pass";
         m.draft = true;
         m.headPipeline->status = "running";
       },
       kHead, true, {"passed", "passed", "blocked mr_not_mergeable: GitLab이 병합 불가로 본다: draft", "passed"}},
      {"waiting case keeps another status",
       [](GitLabMRDetail& m) { m.detailedMergeStatus = "discussions_not_resolved"; m.headPipeline->status = "running"; },
       kHead, true,
       {"passed", "passed", "blocked mr_not_mergeable: GitLab이 병합 불가로 본다: discussions_not_resolved", "passed"}},
      {"auto with a running pipeline of an older commit",
       [](GitLabMRDetail& m) {
         m.detailedMergeStatus = "ci_still_running";
         m.headPipeline->status = "running";
         m.headPipeline->sha = kOther;
       },
       kHead, true,
       {"passed", "passed", "blocked mr_not_mergeable: GitLab이 병합 불가로 본다: ci_still_running",
        "blocked pipeline_stale: 파이프라인 #70는 fedcba98의 것이다(head는 01234567)"}},
      {"auto and a manual pipeline", [](GitLabMRDetail& m) { m.headPipeline->status = "manual"; }, kHead, true,
       {"passed", "passed", "passed",
        "blocked pipeline_not_finished: 파이프라인 #70가 manual다 — 끝나기를 기다린 뒤 다시 확인한다"}},
      {"no pipeline", [](GitLabMRDetail& m) { m.headPipeline.reset(); }, kHead, true,
       {"passed", "passed", "passed", missing}},
      {"success of an older commit is stale", [](GitLabMRDetail& m) { m.headPipeline->sha = kOther; }, kHead, false,
       {"passed", "passed", "passed", "blocked pipeline_stale: 파이프라인 #70는 fedcba98의 것이다(head는 01234567)"}},
      {"a pipeline without sha is never stale", [](GitLabMRDetail& m) { m.headPipeline->sha = ""; }, kHead, false,
       {"passed", "passed", "passed", "passed"}},
      {"failed", [](GitLabMRDetail& m) { m.headPipeline->status = "failed"; }, kHead, false,
       {"passed", "passed", "passed", "failed pipeline_failed: 파이프라인 #70가 failed다"}},
      {"canceled", [](GitLabMRDetail& m) { m.headPipeline->status = "canceled"; }, kHead, false,
       {"passed", "passed", "passed", "failed pipeline_failed: 파이프라인 #70가 canceled다"}},
      {"cancelled is no GitLab word", [](GitLabMRDetail& m) { m.headPipeline->status = "cancelled"; }, kHead, false,
       {"passed", "passed", "passed",
        "blocked pipeline_not_finished: 파이프라인 #70가 cancelled다 — 끝나기를 기다린 뒤 다시 확인한다"}},
      {"skipped", [](GitLabMRDetail& m) { m.headPipeline->status = "skipped"; }, kHead, false,
       {"passed", "passed", "passed", "blocked pipeline_skipped: 파이프라인 #70가 skipped다 — success일 때만 병합한다"}},
      {"status compared exactly", [](GitLabMRDetail& m) { m.headPipeline->status = "Success"; }, kHead, false,
       {"passed", "passed", "passed",
        "blocked pipeline_not_finished: 파이프라인 #70가 Success다 — 끝나기를 기다린 뒤 다시 확인한다"}},
  };
  for (const Case& c : cases) {
    GitLabMRDetail mr = test::openRequest(kHead);
    c.change(mr);
    const auto results = mergeChecks(mr, c.want, c.automatic);
    ASSERT_EQ(results.size(), 4u) << c.name;
    const std::vector<std::string> names = {"mr-state", "mr-sha", "mr-mergeable", "pipeline"};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(results[i].validator, names[i]) << c.name;
      EXPECT_EQ(shown(results[i]), c.expected[i]) << c.name << " / " << names[i];
      EXPECT_LE(results[i].findings.size(), 1u);
      for (const auto& f : results[i].findings) EXPECT_FALSE(f.path) << c.name;
    }
  }
}

TEST(MergeChecks, PipelineResultWithoutHeadComparesNothingAndShortSHAsCutCharacters) {
  EXPECT_EQ(shown(pipelineResult(test::GitLabPipeline{9, "success", "main", kOther}, "")), "passed");
  struct Case {
    const char* sha;
    const char* expected;
  } cases[] = {{"", ""}, {"abcdefgh", "abcdefgh"}, {"abcdefghi", "abcdefgh"}, {"가나다라마바사아자", "가나다라마바사아"}};
  for (const Case& c : cases) EXPECT_EQ(shortSHA(c.sha), c.expected);
}

}  // namespace
}  // namespace quv::workflow::WorkflowMR
