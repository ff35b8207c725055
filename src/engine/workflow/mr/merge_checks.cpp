/*
 * Judges already fetched merge request details and gives one result per condition, so a caller
 * sees all obstacles at once. mergeChecks assembles the list from the single-condition functions
 * and then relaxes two of them in automatic mode, where an unfinished pipeline on the head commit
 * is acceptable. Nothing is fetched and no state is kept between calls, so the verdict is only as
 * fresh as the request passed in.
 */
#include "engine/workflow/mr/merge_checks.h"

#include <algorithm>
#include <array>

#include "engine/base/go_quote.h"
#include "engine/base/text.h"
#include "engine/workflow/mr/mr_report.h"

namespace quv::workflow::WorkflowMR {
namespace {

using Status = WorkflowCheckResult::Status;

// These are pipeline statuses. "preparing" also stands in the next list, but there it is a merge
// status, a different field, so the lists are not interchangeable.
constexpr std::array<std::string_view, 6> kUnfinished = {"created", "waiting_for_resource", "preparing",
                                                         "pending", "running",              "scheduled"};
// A status listed here still blocks; it only adds the advice to repeat the merge call a little
// later.
constexpr std::array<std::string_view, 5> kStillChecking = {"checking", "unchecked", "preparing",
                                                            "approvals_syncing", "cannot_be_merged_recheck"};
// Merge statuses that the pipeline alone can cause, and so the only ones automatic mode may
// overlook.
constexpr std::array<std::string_view, 2> kWaitsForPipeline = {"ci_still_running", "ci_must_pass"};

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Upper-case digits are refused because the comparison with the head SHA is exact, without case
// folding.
bool fullSHA(std::string_view sha) {
  return sha.size() == 40 &&
         std::all_of(sha.begin(), sha.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

WorkflowCheckResult shaResult(const gitlab::GitLabMRDetail& request, std::string_view want) {
  // An empty text means that no SHA was given to confirm, so there is nothing to compare.
  if (want.empty()) return result(shaCheck, Status::passed);
  // The format is tested before the comparison so that an abbreviated SHA gets its own
  // explanation. "1a2b3c4d" yields mr_sha_format with a length of 8, even when the head begins
  // with those characters.
  if (!fullSHA(want)) {
    return result(shaCheck, Status::blocked, "mr_sha_format",
                  "--sha \"" + shortSHA(want) + "\"는 40자리 16진수 커밋 SHA가 아니다(" +
                      std::to_string(text::scalarCount(want)) + "자) — 확인한 head SHA 전체를 준다");
  }
  if (want != request.sha) {
    return result(shaCheck, Status::blocked, "mr_sha_mismatch",
                  "--sha " + shortSHA(want) + "와 head " + shortSHA(request.sha) + "가 다르다 — 확인한 커밋이 아니다");
  }
  return result(shaCheck, Status::passed);
}

}  // namespace

std::string shortSHA(std::string_view sha) { return std::string(text::scalarPrefix(sha, 8)); }

bool pipelineUnfinished(std::string_view status) { return oneOf(kUnfinished, status); }

// The draft flag wins over both status fields, and the detailed status wins over the older one:
// with detailed "mergeable", the value of mergeStatus is not looked at.
std::string notMergeableStatus(const gitlab::GitLabMRDetail& request) {
  if (request.draft) return "draft";
  if (!request.detailedMergeStatus.empty()) {
    return request.detailedMergeStatus == "mergeable" ? std::string() : request.detailedMergeStatus;
  }
  if (!request.mergeStatus.empty()) return request.mergeStatus == "can_be_merged" ? std::string() : request.mergeStatus;
  return {};
}

WorkflowCheckResult mergeableResult(const gitlab::GitLabMRDetail& request) {
  // Conflicts are tested before the status so that they keep their own code, mr_conflicts,
  // whatever status text accompanies them.
  if (request.hasConflicts) return result(mergeableCheck, Status::blocked, "mr_conflicts", "충돌이 있다 — 먼저 푼다");
  const std::string status = notMergeableStatus(request);
  if (status.empty()) return result(mergeableCheck, Status::passed);
  std::string message = "GitLab이 병합 불가로 본다: " + status;
  if (oneOf(kStillChecking, status)) {
    message += " — GitLab이 아직 확인 중이다: 몇 초 뒤 같은 merge를 다시 부른다(파이프라인이 생기기 전이면 "
               "WorkflowPipeline으로 기다린다)";
  }
  return result(mergeableCheck, Status::blocked, "mr_not_mergeable", std::move(message));
}

WorkflowCheckResult pipelineResult(const std::optional<gitlab::GitLabPipeline>& pipeline, std::string_view headSHA) {
  if (!pipeline) {
    return result(pipelineCheck, Status::blocked, "pipeline_missing",
                  "head 파이프라인이 없다 — success일 때만 병합한다(막 만들었거나 push했으면 WorkflowPipeline으로 "
                  "파이프라인을 기다린 뒤 다시 부른다)");
  }
  const std::string id = "파이프라인 #" + std::to_string(pipeline->id);
  // The commit is compared before the status, otherwise a success on an earlier commit would pass
  // for the present head. The comparison needs both SHAs and is skipped when either is empty.
  if (!pipeline->sha.empty() && !headSHA.empty() && pipeline->sha != headSHA) {
    return result(pipelineCheck, Status::blocked, "pipeline_stale",
                  id + "는 " + shortSHA(pipeline->sha) + "의 것이다(head는 " + shortSHA(headSHA) + ")");
  }
  const std::string& status = pipeline->status;
  if (status == "success") return result(pipelineCheck, Status::passed);
  // Only these two outcomes count as failed; the other refusals are blocked.
  if (status == "failed" || status == "canceled") {
    return result(pipelineCheck, Status::failed, "pipeline_failed", id + "가 " + status + "다");
  }
  if (status == "skipped") {
    return result(pipelineCheck, Status::blocked, "pipeline_skipped", id + "가 skipped다 — success일 때만 병합한다");
  }
  // Whatever was not named above ends here, so a status this code does not know blocks the merge
  // as "running" does.
  return result(pipelineCheck, Status::blocked, "pipeline_not_finished",
                id + "가 " + status + "다 — 끝나기를 기다린 뒤 다시 확인한다");
}

std::vector<WorkflowCheckResult> mergeChecks(const gitlab::GitLabMRDetail& request, std::string_view wantSHA,
                                             bool automatic) {
  std::vector<WorkflowCheckResult> out;
  out.push_back(request.state == "opened"
                    ? result(stateCheck, Status::passed)
                    : result(stateCheck, Status::blocked, "mr_not_opened",
                             "state가 " + text::goQuote(request.state) + "다 — 열린 merge request만 병합한다"));
  out.push_back(shaResult(request, wantSHA));
  const auto& pipeline = request.headPipeline;
  // Waiting needs the pipeline to belong to the head commit; an unfinished run on another commit
  // goes through pipelineResult and is reported as stale.
  const bool waiting = automatic && pipeline && pipelineUnfinished(pipeline->status) && pipeline->sha == request.sha;
  WorkflowCheckResult mergeable = mergeableResult(request);
  // Replaces the verdict only when the pipeline is the sole obstacle. With "ci_still_running" and
  // a "running" pipeline on the head, both checks pass; with "not_approved" the merge check stays
  // blocked. Conflicts and drafts are tested separately because the detailed status may name only
  // the pipeline.
  if (waiting && mergeable.status != Status::passed && !request.hasConflicts && !request.draft &&
      oneOf(kWaitsForPipeline, request.detailedMergeStatus)) {
    mergeable = result(mergeableCheck, Status::passed);
  }
  out.push_back(std::move(mergeable));
  out.push_back(waiting ? result(pipelineCheck, Status::passed) : pipelineResult(pipeline, request.sha));
  return out;
}

}  // namespace quv::workflow::WorkflowMR
