/*
 * Finds the pipeline to report on, polls it if asked, then reads its jobs and settles the overall
 * status. The ref that supplied the pipeline, the one asked about or the head ref of an open merge
 * request, is the one polled. A GitLab error during look-up or polling ends through stopped(),
 * whereas a failed job read keeps the pipeline and adds a blocked result.
 */
#include "engine/workflow/mr/pipeline_status.h"

#include <algorithm>

#include "engine/workflow/mr/merge_checks.h"

namespace quv::workflow::WorkflowMR {
namespace {

using Status = WorkflowCheckResult::Status;

constexpr std::string_view kMergeRequestRefs = "refs/merge-requests/";

// Any other status, "manual" included, counts as unfinished, so a wait on it can last until the
// deadline.
bool terminal(std::string_view status) {
  return status == "success" || status == "failed" || status == "canceled" || status == "skipped";
}

// An early end: one blocked pipeline result, nothing waited for.
PipelineReport stopped(PipelineReport report, std::string code, std::string message) {
  // A failed poll arrives here with a pipeline already stored, hence the resets. The ref and the
  // merge-request fields are kept.
  report.waited = false;
  report.timedOut = false;
  report.pipeline.reset();
  report.jobs.reset();
  report.results = {result(pipelineCheck, Status::blocked, std::move(code), std::move(message))};
  report.status = Status::blocked;
  return report;
}

}  // namespace

std::expected<PipelineReport, MRFailure> pipelineStatus(const gitlab::MRPlatform& platform, const std::string& ref,
                                                        bool wait, double timeout, double poll,
                                                        const std::filesystem::path& project,
                                                        const BranchLookup& branch, Clock& clock,
                                                        std::stop_token stop) {
  PipelineReport report{.ref = ref};
  if (report.ref.empty()) {
    // Calling an empty std::function throws, so a missing lookup is treated as an unknown branch.
    const auto current = branch ? branch(project) : std::nullopt;
    if (!current || current->empty()) {
      return std::unexpected(MRFailure{"quv: 현재 가지를 읽지 못했다: --source/--ref에 가지 이름을 준다"});
    }
    report.ref = *current;
  }

  const auto first = platform.latestPipeline(report.ref);
  if (!first) return stopped(std::move(report), "read_failed", summaryOf(first.error()));
  report.pipeline = *first;
  // report.ref keeps the ref asked about; watched moves to the merge request's head ref when the
  // pipeline came from there.
  std::string watched = report.ref;
  if (!report.pipeline && !report.ref.starts_with(kMergeRequestRefs)) {
    const auto head = platform.mergeRequestHeadRef(report.ref);
    if (!head) {
      return stopped(std::move(report), "mr_lookup_failed",
                     "열린 merge request의 head 파이프라인을 찾지 못했다: " + summaryOf(head.error()));
    }
    if (*head) {
      const auto ofHead = platform.latestPipeline((*head)->ref);
      if (!ofHead) return stopped(std::move(report), "read_failed", summaryOf(ofHead.error()));
      // An open merge request without a pipeline leaves its number and ref unset, and the wait
      // loop is then skipped.
      if (*ofHead) {
        report.pipeline = *ofHead;
        watched = (*head)->ref;
        report.mergeRequest = (*head)->iid;
        report.mergeRequestRef = (*head)->ref;
      }
    }
  }

  const MonoTime deadline = clock.monotonic() + durationFromSeconds(timeout);
  const Duration interval = durationFromSeconds(poll);
  while (wait && report.pipeline && !terminal(report.pipeline->status)) {
    const MonoTime now = clock.monotonic();
    // At the deadline itself the wait is over: the last sleep ended there and its reading was the last one.
    if (now >= deadline) {
      report.timedOut = true;
      break;
    }
    // A poll interval that is no positive length waits out the time left in one sleep.
    const Duration left = deadline - now;
    // The smaller length keeps the last sleep from passing the deadline. With timeout 25 and poll
    // 10, and reads taking no time, the sleeps are 10, 10 and 5, each followed by a read.
    if (!clock.sleepFor(interval > Duration::zero() ? std::min(interval, left) : left, stop)) {
      report.timedOut = true;
      break;
    }
    const auto again = platform.latestPipeline(watched);
    if (!again) return stopped(std::move(report), "read_failed", summaryOf(again.error()));
    // A newer pipeline on the ref replaces the one watched so far; if none is returned, the loop
    // ends without a time-out.
    report.pipeline = *again;
  }

  // Repeats the request, so it is true even when the pipeline had already finished and no sleep
  // took place.
  report.waited = wait;
  report.results.push_back(pipelineResult(report.pipeline, ""));
  if (report.pipeline) {
    auto jobs = platform.pipelineJobs(report.pipeline->id);
    if (jobs) {
      report.jobs = std::move(*jobs);
    } else {
      // An empty list, not an absent one, makes json() print an array; the blocked result tells
      // this apart from a pipeline without jobs.
      report.jobs.emplace();
      report.results.push_back(result("pipeline-jobs", Status::blocked, "jobs_read_failed", summaryOf(jobs.error())));
    }
  }
  report.status = WorkflowCheckResult::overall(report.results);
  return report;
}

}  // namespace quv::workflow::WorkflowMR
