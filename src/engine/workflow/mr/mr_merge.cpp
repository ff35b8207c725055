/*
 * Takes one merge request from a first read through checks and preview to the merge, and lets a
 * second read decide the outcome. A failed first read, a check that did not pass and a plan each
 * return before anything is written. The SHA of the first read is the one sent to GitLab, and a
 * pending auto-merge is confirmed against it.
 */
#include "engine/workflow/mr/mr_merge.h"

#include "engine/base/go_quote.h"
#include "engine/workflow/mr/merge_checks.h"

namespace quv::workflow::WorkflowMR {
namespace {

using Status = WorkflowCheckResult::Status;

std::string previewOf(const gitlab::GitLabMRDetail& request, std::int64_t iid, bool waiting) {
  std::string out = "미리보기 — Merge Request !" + std::to_string(iid) + " 병합\n";
  out += "  가지: " + request.sourceBranch + " → " + request.targetBranch + "\n";
  out += "  sha: " + request.sha + "\n";
  if (request.headPipeline) {
    out += "  파이프라인: #" + std::to_string(request.headPipeline->id) + " " + request.headPipeline->status + "\n";
  }
  if (waiting) out += "  방식: 파이프라인이 성공하면 GitLab이 이 sha를 병합한다(기다리지 않는다; 실패하면 병합하지 않는다)\n";
  return out;
}

}  // namespace

Report merge(const gitlab::MRPlatform& platform, std::int64_t iid, const std::string& sha, bool whenPipelineSucceeds,
             bool plan) {
  Report report{.mode = "merge", .iid = iid};
  const auto first = platform.mergeRequestDetail(iid);
  if (!first) {
    report.results.push_back(result(stateCheck, Status::blocked, "read_failed", summaryOf(first.error())));
    return report;
  }
  report.mergeRequest = *first;
  report.results = mergeChecks(*first, sha, whenPipelineSucceeds);
  // The index relies on mergeChecks putting the mr-sha result second; another order there would
  // overwrite a different check. A plan may lack the SHA, since its preview is where the user
  // learns it.
  if (!plan && sha.empty()) {
    report.results[1] = result(shaCheck, Status::blocked, "mr_sha_missing",
                               "--sha가 없다 — 미리보기에서 확인한 head SHA 전체를 준다");
  }
  // With no head pipeline, or one already finished, whenPipelineSucceeds has nothing to wait for
  // and the immediate merge is used.
  const bool waiting = whenPipelineSucceeds && first->headPipeline && pipelineUnfinished(first->headPipeline->status);
  if (report.status() != Status::passed) return report;
  report.preview = previewOf(*first, iid, waiting);
  if (plan) return report;

  const std::string sent = first->sha;
  const auto written = waiting ? platform.autoMergeMergeRequest(iid, sent) : platform.mergeMergeRequest(iid, sent);
  if (!written) {
    report.results.push_back(result(writeCheck, Status::failed, "merge_failed", summaryOf(written.error())));
    return report;
  }
  // Set before the read-back, so a report whose read-back fails still says that GitLab accepted
  // the write.
  report.wrote = true;
  const auto back = platform.mergeRequestDetail(iid);
  if (!back) {
    report.results.push_back(result(writeCheck, Status::blocked, "readback_failed",
                                    "!" + std::to_string(iid) + "를 병합했지만 다시 읽지 못했다: " +
                                        summaryOf(back.error())));
    return report;
  }
  report.mergeRequest = *back;
  // If the pipeline finishes before this read, the state is already "merged": the next branch
  // passes it and autoMerged stays false. A request still open at another head, or without the
  // auto-merge flag, ends as readback_not_merged.
  if (waiting && back->state == "opened" && back->mergeWhenPipelineSucceeds && back->sha == sent) {
    report.autoMerged = true;
    report.results.push_back(result(writeCheck, Status::passed));
  } else if (back->state == "merged") {
    report.results.push_back(result(writeCheck, Status::passed));
  } else {
    report.results.push_back(result(writeCheck, Status::blocked, "readback_not_merged",
                                    "병합 뒤 !" + std::to_string(iid) + "의 state가 " + text::goQuote(back->state) +
                                        "다"));
  }
  return report;
}

}  // namespace quv::workflow::WorkflowMR
