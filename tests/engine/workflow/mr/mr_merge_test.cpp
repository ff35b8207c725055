// Merging over a scripted platform: where each stop leaves the report, which calls were made (no write in plan
// mode or after a failing check), the SHA the write names, the preview, and the judgement of the read-back.
#include <gtest/gtest.h>

#include <functional>

#include "engine/workflow/mr/mr_merge.h"
#include "scripted_platform.h"

namespace quv::workflow::WorkflowMR {
namespace {

using Status = WorkflowCheckResult::Status;
using gitlab::GitLabMRDetail;
using test::ScriptedPlatform;

const std::string kHead = "0123456789abcdef0123456789abcdef01234567";
const std::string kOther = "fedcba9876543210fedcba9876543210fedcba98";

std::string lastShown(const Report& report) {
  const WorkflowCheckResult& r = report.results.back();
  std::string out = r.validator + " " + std::string(WorkflowCheckResult::statusText(r.status));
  for (const WorkflowCheckFinding& f : r.findings) out += " " + f.code + ": " + f.message;
  return out;
}

GitLabMRDetail merged(GitLabMRDetail mr) {
  mr.state = "merged";
  mr.mergedAt = "2026-01-01T00:00:00Z";
  return mr;
}

const std::string kPreview4 =
    "미리보기 — Merge Request !12 병합\n  가지: feature → develop\n  sha: " + kHead + "\n  파이프라인: #70 success\n";
const std::string kPreviewRunning =
    "미리보기 — Merge Request !12 병합\n  가지: feature → develop\n  sha: " + kHead + "\n  파이프라인: #70 running\n" +
    "  방식: 파이프라인이 성공하면 GitLab이 이 sha를 병합한다(기다리지 않는다; 실패하면 병합하지 않는다)\n";

TEST(MRMerge, EachStopLeavesTheReportAsItStands) {
  const GitLabMRDetail open = test::openRequest(kHead);
  GitLabMRDetail running = test::openRequest(kHead, "running");
  running.detailedMergeStatus = "ci_still_running";
  GitLabMRDetail waitingBack = running;
  waitingBack.mergeWhenPipelineSucceeds = true;
  GitLabMRDetail noPipeline = open;
  noPipeline.headPipeline.reset();
  const auto refused = std::unexpected(test::failure("405 Method Not Allowed"));
  const auto lost = std::unexpected(test::failure("connection reset", gitlab::Code::unreachable));

  struct Case {
    const char* name;
    std::deque<test::Answer<GitLabMRDetail>> details;
    test::Answer<GitLabMRDetail> write;
    std::string sha;
    bool automatic;
    bool plan;
    std::vector<ScriptedPlatform::Call> calls;
    std::size_t results;
    std::string last;
    bool wrote;
    std::optional<GitLabMRDetail> mergeRequest;
    std::string preview;
    bool autoMerged;
  } cases[] = {
      {"first read failed", {lost}, open, kHead, false, false, {{"mergeRequestDetail", "12"}}, 1,
       "mr-state blocked read_failed: gitlab_unreachable: connection reset", false, std::nullopt, "", false},
      {"a check did not pass", {open}, open, kOther, false, false, {{"mergeRequestDetail", "12"}}, 4,
       "pipeline passed", false, open, "", false},
      {"no head pipeline", {noPipeline}, open, kHead, true, false, {{"mergeRequestDetail", "12"}}, 4,
       "pipeline blocked pipeline_missing: head 파이프라인이 없다 — success일 때만 병합한다(막 만들었거나 push했으면 "
       "WorkflowPipeline으로 파이프라인을 기다린 뒤 다시 부른다)",
       false, noPipeline, "", false},
      {"plan", {open}, open, kHead, false, true, {{"mergeRequestDetail", "12"}}, 4, "pipeline passed", false, open,
       kPreview4, false},
      {"plan without sha", {open}, open, "", false, true, {{"mergeRequestDetail", "12"}}, 4, "pipeline passed", false,
       open, kPreview4, false},
      {"merge without sha", {open}, open, "", false, false, {{"mergeRequestDetail", "12"}}, 4, "pipeline passed",
       false, open, "", false},
      {"write refused", {open}, refused, kHead, false, false,
       {{"mergeRequestDetail", "12"}, {"mergeMergeRequest", "12 " + kHead}}, 5,
       "mr-write failed merge_failed: glab_failed: 405 Method Not Allowed", false, open, kPreview4, false},
      {"read-back failed", {open, lost}, open, kHead, false, false,
       {{"mergeRequestDetail", "12"}, {"mergeMergeRequest", "12 " + kHead}, {"mergeRequestDetail", "12"}}, 5,
       "mr-write blocked readback_failed: !12를 병합했지만 다시 읽지 못했다: gitlab_unreachable: connection reset", true,
       open, kPreview4, false},
      {"not merged on read-back", {open, open}, open, kHead, false, false,
       {{"mergeRequestDetail", "12"}, {"mergeMergeRequest", "12 " + kHead}, {"mergeRequestDetail", "12"}}, 5,
       "mr-write blocked readback_not_merged: 병합 뒤 !12의 state가 \"opened\"다", true, open, kPreview4, false},
      {"merged", {open, merged(open)}, open, kHead, false, false,
       {{"mergeRequestDetail", "12"}, {"mergeMergeRequest", "12 " + kHead}, {"mergeRequestDetail", "12"}}, 5,
       "mr-write passed", true, merged(open), kPreview4, false},
      {"merge on success without sha", {open}, open, "", true, false,
       {{"mergeRequestDetail", "12"}}, 4, "pipeline passed", false, open, "", false},
      {"merge on success confirmed", {running, waitingBack}, running, kHead, true, false,
       {{"mergeRequestDetail", "12"}, {"autoMergeMergeRequest", "12 " + kHead}, {"mergeRequestDetail", "12"}}, 5,
       "mr-write passed", true, waitingBack, kPreviewRunning, true},
      {"merge on success carried out at once", {running, merged(running)}, running, kHead, true, false,
       {{"mergeRequestDetail", "12"}, {"autoMergeMergeRequest", "12 " + kHead}, {"mergeRequestDetail", "12"}}, 5,
       "mr-write passed", true, merged(running), kPreviewRunning, false},
      {"merge on success not set on read-back", {running, running}, running, kHead, true, false,
       {{"mergeRequestDetail", "12"}, {"autoMergeMergeRequest", "12 " + kHead}, {"mergeRequestDetail", "12"}}, 5,
       "mr-write blocked readback_not_merged: 병합 뒤 !12의 state가 \"opened\"다", true, running, kPreviewRunning,
       false},
      {"auto asked but the pipeline already succeeded", {open, merged(open)}, open, kHead, true, false,
       {{"mergeRequestDetail", "12"}, {"mergeMergeRequest", "12 " + kHead}, {"mergeRequestDetail", "12"}}, 5,
       "mr-write passed", true, merged(open), kPreview4, false},
  };
  for (const Case& c : cases) {
    ScriptedPlatform platform;
    platform.details = c.details;
    platform.merged = c.write;
    const Report report = merge(platform, 12, c.sha, c.automatic, c.plan);
    EXPECT_EQ(report.mode, "merge") << c.name;
    EXPECT_EQ(report.iid, 12) << c.name;
    EXPECT_EQ(platform.calls, c.calls) << c.name;
    ASSERT_EQ(report.results.size(), c.results) << c.name;
    EXPECT_EQ(lastShown(report), c.last) << c.name;
    EXPECT_EQ(report.wrote, c.wrote) << c.name;
    EXPECT_EQ(report.mergeRequest, c.mergeRequest) << c.name;
    EXPECT_EQ(report.preview, c.preview) << c.name;
    EXPECT_EQ(report.autoMerged, c.autoMerged) << c.name;
    EXPECT_TRUE(report.target.empty() && report.targetReason.empty()) << c.name;
  }
}

TEST(MRMerge, WithoutAConfirmedSHAOnlyAPlanPasses) {
  ScriptedPlatform platform;
  platform.details = {test::openRequest(kHead)};
  const Report report = merge(platform, 12, "", false, false);
  EXPECT_EQ(report.status(), Status::blocked);
  EXPECT_EQ(report.results[1].validator, "mr-sha");
  EXPECT_EQ(report.results[1].findings,
            (std::vector<WorkflowCheckFinding>{
                {"mr_sha_missing", std::nullopt, "--sha가 없다 — 미리보기에서 확인한 head SHA 전체를 준다"}}));
  EXPECT_TRUE(report.preview.empty());
  const Report plan = merge(platform, 12, "", false, true);
  EXPECT_EQ(plan.status(), Status::passed);
  EXPECT_EQ(plan.preview, kPreview4);
}

}  // namespace
}  // namespace quv::workflow::WorkflowMR
