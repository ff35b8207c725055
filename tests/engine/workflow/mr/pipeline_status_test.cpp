// Pipeline status and waiting over a scripted platform and the manual clock: which reads happen and when, the
// time limit counted from after the look-ups, the merge request's head ref as a fallback, the early failures,
// and a stop during a sleep.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>

#include "engine/workflow/mr/pipeline_status.h"
#include "scripted_platform.h"

namespace quv::workflow::WorkflowMR {
namespace {

using namespace std::chrono_literals;
using Status = WorkflowCheckResult::Status;
using test::GitLabJob;
using test::GitLabPipeline;
using test::MRHeadRef;
using test::ScriptedPlatform;

const BranchLookup kOnFeature = [](const std::filesystem::path&) { return std::optional<std::string>("feature"); };
const std::string kHeadRef = "refs/merge-requests/12/head";

// A platform whose pipelines per ref follow a script: each read of a ref takes the next status ("" for no
// pipeline; the last one repeats), and notes the clock's time of the read.
struct Pipelines {
  ManualClock& clock;
  std::map<std::string, std::deque<std::string>> statuses;
  std::vector<std::pair<std::string, Duration>> reads;

  void install(ScriptedPlatform& platform) {
    platform.pipelineOf = [this](const std::string& ref) -> test::Answer<std::optional<GitLabPipeline>> {
      reads.emplace_back(ref, clock.elapsed());
      auto& queue = statuses[ref];
      if (queue.empty()) return std::nullopt;
      const std::string status = queue.front();
      if (queue.size() > 1) queue.pop_front();
      if (status.empty()) return std::nullopt;
      return GitLabPipeline{ref == kHeadRef ? 81 : 80, status, ref, "abc"};
    };
    platform.jobsOf = [](std::int64_t) { return std::vector<GitLabJob>{{1, "unit", "test", "running", 0.5, false, ""}}; };
  }
};

std::string firstFinding(const PipelineReport& report) {
  const auto& r = report.results.at(0);
  return r.validator + " " + std::string(WorkflowCheckResult::statusText(r.status)) +
         (r.findings.empty() ? "" : " " + r.findings[0].code + ": " + r.findings[0].message);
}

TEST(PipelineStatus, FindsWaitsForAndReportsThePipeline) {
  struct Case {
    const char* name;
    std::string ref;
    bool wait;
    std::map<std::string, std::deque<std::string>> statuses;
    std::optional<MRHeadRef> head;
    std::vector<std::pair<std::string, Duration>> reads;
    bool timedOut;
    std::optional<std::string> status;  // of the reported pipeline; nothing: none
    std::int64_t mergeRequest;
    std::string first;
  } cases[] = {
      {"no wait", "feature", false, {{"feature", {"running"}}}, std::nullopt, {{"feature", 0s}}, false, "running", 0,
       "pipeline blocked pipeline_not_finished: 파이프라인 #80가 running다 — 끝나기를 기다린 뒤 다시 확인한다"},
      {"already finished", "feature", true, {{"feature", {"success"}}}, std::nullopt, {{"feature", 0s}}, false,
       "success", 0, "pipeline passed"},
      {"runs out its time", "feature", true, {{"feature", {"running"}}}, std::nullopt,
       {{"feature", 0s}, {"feature", 5s}, {"feature", 10s}}, true, "running", 0,
       "pipeline blocked pipeline_not_finished: 파이프라인 #80가 running다 — 끝나기를 기다린 뒤 다시 확인한다"},
      {"manual never finishes", "feature", true, {{"feature", {"manual"}}}, std::nullopt,
       {{"feature", 0s}, {"feature", 5s}, {"feature", 10s}}, true, "manual", 0,
       "pipeline blocked pipeline_not_finished: 파이프라인 #80가 manual다 — 끝나기를 기다린 뒤 다시 확인한다"},
      {"finishes while waited for", "feature", true, {{"feature", {"pending", "running", "failed"}}}, std::nullopt,
       {{"feature", 0s}, {"feature", 5s}, {"feature", 10s}}, false, "failed", 0,
       "pipeline failed pipeline_failed: 파이프라인 #80가 failed다"},
      {"vanishes while waited for", "feature", true, {{"feature", {"running", ""}}}, std::nullopt,
       {{"feature", 0s}, {"feature", 5s}}, false, std::nullopt, 0,
       "pipeline blocked pipeline_missing: head 파이프라인이 없다 — success일 때만 병합한다(막 만들었거나 push했으면 "
       "WorkflowPipeline으로 파이프라인을 기다린 뒤 다시 부른다)"},
      {"none at all", "feature", true, {}, std::nullopt, {{"feature", 0s}}, false, std::nullopt, 0,
       "pipeline blocked pipeline_missing: head 파이프라인이 없다 — success일 때만 병합한다(막 만들었거나 push했으면 "
       "WorkflowPipeline으로 파이프라인을 기다린 뒤 다시 부른다)"},
      {"the merge request's head pipeline", "feature", true, {{kHeadRef, {"running", "success"}}},
       MRHeadRef{12, kHeadRef}, {{"feature", 0s}, {kHeadRef, 0s}, {kHeadRef, 5s}}, false, "success", 12,
       "pipeline passed"},
      {"a head ref without pipelines", "feature", true, {}, MRHeadRef{12, kHeadRef},
       {{"feature", 0s}, {kHeadRef, 0s}}, false, std::nullopt, 0,
       "pipeline blocked pipeline_missing: head 파이프라인이 없다 — success일 때만 병합한다(막 만들었거나 push했으면 "
       "WorkflowPipeline으로 파이프라인을 기다린 뒤 다시 부른다)"},
      {"a merge-request ref asked for", kHeadRef, false, {{kHeadRef, {"success"}}}, MRHeadRef{12, kHeadRef},
       {{kHeadRef, 0s}}, false, "success", 0, "pipeline passed"},
      {"a merge-request ref without pipelines", kHeadRef, true, {}, MRHeadRef{12, kHeadRef}, {{kHeadRef, 0s}}, false,
       std::nullopt, 0,
       "pipeline blocked pipeline_missing: head 파이프라인이 없다 — success일 때만 병합한다(막 만들었거나 push했으면 "
       "WorkflowPipeline으로 파이프라인을 기다린 뒤 다시 부른다)"},
      {"the current branch", "", false, {{"feature", {"skipped"}}}, std::nullopt, {{"feature", 0s}}, false, "skipped", 0,
       "pipeline blocked pipeline_skipped: 파이프라인 #80가 skipped다 — success일 때만 병합한다"},
  };
  const std::set<std::string> lookingUp = {"none at all", "the merge request's head pipeline",
                                           "a head ref without pipelines"};
  for (const Case& c : cases) {
    ManualClock clock;
    ScriptedPlatform platform;
    Pipelines pipelines{clock, c.statuses, {}};
    pipelines.install(platform);
    platform.headRef = c.head;
    const auto report = pipelineStatus(platform, c.ref, c.wait, 10, 5, "/project", kOnFeature, clock);
    ASSERT_TRUE(report) << c.name;
    EXPECT_EQ(report->ref, c.ref.empty() ? "feature" : c.ref) << c.name;
    EXPECT_EQ(pipelines.reads, c.reads) << c.name;
    EXPECT_EQ(report->waited, c.wait) << c.name;
    EXPECT_EQ(report->timedOut, c.timedOut) << c.name;
    EXPECT_EQ(report->pipeline ? std::optional(report->pipeline->status) : std::nullopt, c.status) << c.name;
    EXPECT_EQ(report->jobs.has_value(), c.status.has_value()) << c.name;
    EXPECT_EQ(report->mergeRequest, c.mergeRequest) << c.name;
    EXPECT_EQ(report->mergeRequestRef, c.mergeRequest > 0 ? kHeadRef : "") << c.name;
    ASSERT_EQ(report->results.size(), 1u) << c.name;
    EXPECT_EQ(firstFinding(*report), c.first) << c.name;
    EXPECT_EQ(report->status, report->results[0].status) << c.name;
    const std::vector<std::string> names = platform.names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "mergeRequestHeadRef"), lookingUp.contains(c.name) ? 1 : 0)
        << c.name;
  }
}

TEST(PipelineStatus, TheTimeLimitStartsAfterTheLookUpsAndSleepsEndAtIt) {
  ManualClock clock;
  ScriptedPlatform platform;
  Pipelines pipelines{clock, {{kHeadRef, {"running"}}}, {}};
  pipelines.install(platform);
  auto lookUp = platform.pipelineOf;
  platform.pipelineOf = [&](const std::string& ref) {
    if (clock.sleepCalls() == 0) clock.advance(3s);  // a slow GitLab before the wait
    return lookUp(ref);
  };
  platform.headRef = MRHeadRef{12, kHeadRef};
  const auto report = pipelineStatus(platform, "feature", true, 12, 5, "/project", kOnFeature, clock);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->timedOut);
  EXPECT_EQ(clock.sleeps(), (std::vector<Duration>{5s, 5s, 2s}));
  EXPECT_EQ(pipelines.reads.back(), (std::pair<std::string, Duration>{kHeadRef, 18s}));
  EXPECT_EQ(platform.calls.back(), (ScriptedPlatform::Call{"pipelineJobs", "81"}));

  ManualClock once;
  ScriptedPlatform noPoll;
  Pipelines running{once, {{"feature", {"running"}}}, {}};
  running.install(noPoll);
  ASSERT_TRUE(pipelineStatus(noPoll, "feature", true, 7.5, 0, "/project", kOnFeature, once));
  EXPECT_EQ(once.sleeps(), (std::vector<Duration>{7500ms}));
}

TEST(PipelineStatus, FailedReadsEndTheCallWithABlockedReport) {
  const auto error = std::unexpected(test::failure("502 Bad Gateway", gitlab::Code::unreachable));
  const std::string summary = "gitlab_unreachable: 502 Bad Gateway";
  struct Case {
    const char* name;
    int failingRead;  // which latestPipeline call fails (1-based), 0 for none
    bool lookupFails;
    std::string finding;
    std::int64_t mergeRequest;
  } cases[] = {
      {"the ref's pipeline", 1, false, "read_failed: " + summary, 0},
      {"the merge-request look-up", 0, true,
       "mr_lookup_failed: 열린 merge request의 head 파이프라인을 찾지 못했다: " + summary, 0},
      {"the head ref's pipeline", 2, false, "read_failed: " + summary, 0},
      {"a re-read while waiting", 3, false, "read_failed: " + summary, 12},
  };
  for (const Case& c : cases) {
    ManualClock clock;
    ScriptedPlatform platform;
    int read = 0;
    platform.pipelineOf = [&](const std::string& ref) -> test::Answer<std::optional<GitLabPipeline>> {
      if (++read == c.failingRead) return error;
      if (ref != kHeadRef) return std::nullopt;
      return GitLabPipeline{81, "running", ref, "abc"};
    };
    platform.headRef = MRHeadRef{12, kHeadRef};
    if (c.lookupFails) platform.headRef = error;
    const auto report = pipelineStatus(platform, "feature", true, 60, 5, "/project", kOnFeature, clock);
    ASSERT_TRUE(report) << c.name;
    EXPECT_EQ(report->ref, "feature");
    EXPECT_EQ(report->status, Status::blocked) << c.name;
    EXPECT_FALSE(report->waited) << c.name;
    EXPECT_FALSE(report->timedOut) << c.name;
    EXPECT_FALSE(report->pipeline) << c.name;
    EXPECT_FALSE(report->jobs) << c.name;
    EXPECT_EQ(report->mergeRequest, c.mergeRequest) << c.name;
    EXPECT_EQ(report->mergeRequestRef, c.mergeRequest ? kHeadRef : "") << c.name;
    ASSERT_EQ(report->results.size(), 1u);
    EXPECT_EQ(report->results[0].validator, "pipeline");
    EXPECT_EQ(report->results[0].findings.at(0).code + ": " + report->results[0].findings.at(0).message, c.finding)
        << c.name;
    const std::vector<std::string> names = platform.names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "pipelineJobs"), 0) << c.name;
  }
}

TEST(PipelineStatus, AFailedJobsReadKeepsThePipelineAndAddsAResult) {
  ManualClock clock;
  ScriptedPlatform platform;
  platform.pipelineOf = [](const std::string& ref) {
    return std::optional<GitLabPipeline>(GitLabPipeline{80, "success", ref, "abc"});
  };
  platform.jobsOf = [](std::int64_t) -> test::Answer<std::vector<GitLabJob>> {
    return std::unexpected(test::failure("token glpat-abcdefghijklmnopqrstu refused"));
  };
  const auto report = pipelineStatus(platform, "feature", true, 10, 5, "/project", kOnFeature, clock);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, Status::blocked);
  ASSERT_EQ(report->results.size(), 2u);
  EXPECT_EQ(report->results[0].status, Status::passed);
  EXPECT_EQ(report->results[1].validator, "pipeline-jobs");
  EXPECT_EQ(report->results[1].findings,
            (std::vector<WorkflowCheckFinding>{{"jobs_read_failed", std::nullopt, "glab_failed: token <가림> refused"}}));
  ASSERT_TRUE(report->jobs);
  EXPECT_TRUE(report->jobs->empty());
  EXPECT_TRUE(report->pipeline);
  EXPECT_TRUE(report->waited);
}

TEST(PipelineStatus, AnUnknownCurrentBranchIsTheOnlyFailure) {
  for (const std::optional<std::string>& current : {std::optional<std::string>(), std::optional<std::string>("")}) {
    ManualClock clock;
    ScriptedPlatform platform;
    const auto report = pipelineStatus(platform, "", true, 10, 5, "/project",
                                       [&](const std::filesystem::path&) { return current; }, clock);
    EXPECT_EQ(report, std::unexpected(MRFailure{"quv: 현재 가지를 읽지 못했다: --source/--ref에 가지 이름을 준다"}));
    EXPECT_TRUE(platform.calls.empty());
  }
}

TEST(PipelineStatus, AStopDuringASleepEndsTheWaitAsATimeOut) {
  ManualClock clock(ManualClock::Sleeps::wait);
  ScriptedPlatform platform;
  platform.pipelineOf = [](const std::string& ref) {
    return std::optional<GitLabPipeline>(GitLabPipeline{80, "running", ref, "abc"});
  };
  std::stop_source stop;
  // The jobs are still read under the stop; a read that honours it fails, as a cancelled glab run does.
  platform.jobsOf = [token = stop.get_token()](std::int64_t) -> test::Answer<std::vector<GitLabJob>> {
    if (token.stop_requested()) return std::unexpected(test::failure("cancelled"));
    return std::vector<GitLabJob>{};
  };
  auto waiting = std::async(std::launch::async, [&] {
    return pipelineStatus(platform, "feature", true, 900, 5, "/project", kOnFeature, clock, stop.get_token());
  });
  ASSERT_TRUE(clock.waitForSleeps(1));
  stop.request_stop();
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  const auto report = waiting.get();
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->timedOut);
  EXPECT_TRUE(report->waited);
  EXPECT_EQ(clock.elapsed(), Duration::zero());
  EXPECT_EQ(report->pipeline->status, "running");
  ASSERT_EQ(report->results.size(), 2u);
  EXPECT_EQ(report->results[1].validator, "pipeline-jobs");
  EXPECT_EQ(report->results[1].findings.at(0).message, "glab_failed: cancelled");
  EXPECT_EQ(platform.names(), (std::vector<std::string>{"latestPipeline", "pipelineJobs"}));
}

}  // namespace
}  // namespace quv::workflow::WorkflowMR
