// The WorkflowPipeline tool: its mode and time-out rules, and the waits on the manual clock over a scripted
// platform.
#include <gtest/gtest.h>

#include <thread>

#include "../mr/scripted_platform.h"
#include "engine/workflow/tools/workflow_pipeline_tool.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

using test::ScriptedPlatform;
using namespace std::chrono_literals;

const std::string kSHA = "0123456789abcdef0123456789abcdef01234567";

// A tool over one scripted platform on a manual clock; the pipeline of "feature" runs for `runningReads` reads
// (for ever when negative), then succeeds; every read notes the time it was made at.
struct Rig {
  // The script captures `this`, so a Rig must not be moved. By default the pipeline never ends and
  // each sleep passes at once, moving the manual clock forward without real waiting.
  explicit Rig(int runningReads = -1, ManualClock::Sleeps sleeps = ManualClock::Sleeps::pass) : clock(sleeps) {
    platform.pipelineOf = [this, runningReads](const std::string& ref) {
      // Noted before the state is worked out, so the count includes the current read. With
      // runningReads 2, reads one and two give "running" and the third gives "success".
      readAt.push_back(std::chrono::duration_cast<std::chrono::seconds>(clock.elapsed()).count());
      // A successful answer that holds no pipeline, which is different from a failed read.
      if (ref != "feature") return test::Answer<std::optional<gitlab::GitLabPipeline>>(std::nullopt);
      const bool running = runningReads < 0 || static_cast<int>(readAt.size()) <= runningReads;
      return test::Answer<std::optional<gitlab::GitLabPipeline>>(
          gitlab::GitLabPipeline{70, running ? "running" : "success", "feature", kSHA});
    };
  }

  ToolOutput run(std::string_view input, std::stop_token stop = {}) {
    ToolContext context;
    context.cwd = session.path();
    return tool.run(JSONValue::parse(input).value(), context, stop);
  }

  // The tool comes last because it is built with the clock and its callbacks use the members above
  // it; it is also the first to be destroyed.
  quv::test::TempDir session;
  ManualClock clock;
  ScriptedPlatform platform;
  std::vector<std::int64_t> readAt;
  int built = 0;
  // The lookup reads this at call time, so a test may change it after the Rig is built, or empty
  // it to act as a folder without a branch.
  std::optional<std::string> branch = "feature";
  WorkflowPipelineTool tool{[this](const std::filesystem::path&, std::stop_token) {
                              // As the platform belongs to the Rig, the shared_ptr below gets a
                              // deleter that does nothing.
                              ++built;
                              return std::shared_ptr<const gitlab::MRPlatform>(&platform, [](const auto*) {});
                            },
                            [this](const std::filesystem::path&) { return branch; }, clock};
};

// The order of the rules is mode, time-out, folder. The call with 901 and dir "../x" is refused
// for its time-out, so the folder was not looked at yet. The range holds for status too, although
// it does not wait. Huge numbers are refused and printed in short form, such as 1e+30, rather than
// squeezed into an integer.
TEST(WorkflowPipelineTool, RefusesModesAndTimeOutsBeforeAnyFolderAccess) {
  const struct {
    std::string input;
    std::string refusal;
  } cases[] = {
      {R"({"mode": "Wait"})", "workflowpipeline: unknown mode \"Wait\" (want status or wait)"},
      {R"({"timeout": 5})", "workflowpipeline: unknown mode \"\" (want status or wait)"},
      {R"({"mode": "wait", "timeout": 901, "dir": "../x"})", "workflowpipeline: timeout 901초 (want 1..900)"},
      {R"({"mode": "wait", "timeout": -5})", "workflowpipeline: timeout -5초 (want 1..900)"},
      {R"({"mode": "status", "timeout": 5000})", "workflowpipeline: timeout 5000초 (want 1..900)"},
      {R"({"mode": "wait", "timeout": 1e30})", "workflowpipeline: timeout 1e+30초 (want 1..900)"},
      {R"({"mode": "wait", "timeout": -1e300})", "workflowpipeline: timeout -1e+300초 (want 1..900)"},
      {R"({"mode": "status", "dir": "nope"})", "workflowsetup: dir \"nope\" is not a folder"},
  };
  for (const auto& c : cases) {
    Rig rig;
    const ToolOutput out = rig.run(c.input);
    EXPECT_TRUE(out.isError) << c.input;
    EXPECT_EQ(out.content, c.refusal) << c.input;
    EXPECT_EQ(rig.built, 0) << c.input;
  }
}

// Zero, a fraction and a string count as not given and take the default of 120, whereas a negative
// number is refused in the test above. Both ends of the range, 1 and 900, are accepted.
TEST(WorkflowPipelineTool, TimeOutsTakenAndDefaulted) {
  const struct {
    std::string timeout;
    std::int64_t used;
  } cases[] = {{"", 120}, {R"(, "timeout": 0)", 120}, {R"(, "timeout": 30.5)", 120}, {R"(, "timeout": "60")", 120},
               {R"(, "timeout": 1)", 1}, {R"(, "timeout": 900)", 900}, {R"(, "timeout": 12)", 12}};
  for (const auto& c : cases) {
    Rig rig;
    const ToolOutput out = rig.run(R"({"mode": "wait")" + c.timeout + "}");
    EXPECT_FALSE(out.isError) << c.timeout;
    EXPECT_TRUE(out.content.ends_with("\n  다음: " + std::to_string(c.used) +
                                      "초 안에 끝나지 않았다. 지금 상태를 사용자에게 알리고, 더 기다릴지는 사용자에게 "
                                      "묻는다."))
        << c.timeout << "\n" << out.content;
    // The last read falls exactly on the deadline, even where it is no multiple of the five-second
    // step: a time-out of 12 ends with a read at 12.
    EXPECT_EQ(rig.readAt.back(), c.used) << c.timeout;
  }
}

TEST(WorkflowPipelineTool, WaitsOnTheClockUntilThePipelineEnds) {
  Rig rig(2);
  const ToolOutput out = rig.run(R"({"mode": "wait"})");
  // Reads at 0 and 5 seconds find the pipeline running, and the one at 10 finds it finished, which
  // ends the wait with no further sleep.
  EXPECT_EQ(rig.readAt, (std::vector<std::int64_t>{0, 5, 10}));
  // The jobs are fetched once the wait is over, so the list belongs to the final state.
  EXPECT_EQ(rig.platform.names().back(), "pipelineJobs");
  EXPECT_FALSE(out.isError);
  EXPECT_NE(out.content.find("\"timed_out\": false"), std::string::npos) << out.content;
  EXPECT_TRUE(out.content.ends_with("}\n  검사: passed\n  다음: 결과를 사용자에게 알린다(읽기만 했다)."))
      << out.content;

  // The same script, but status stops at the first read, when the pipeline still runs, and so
  // reports blocked where the wait reported passed.
  Rig once(2);
  const ToolOutput status = once.run(R"({"mode": "status"})");
  EXPECT_EQ(once.readAt, std::vector<std::int64_t>{0}) << "status reads once";
  EXPECT_TRUE(status.content.ends_with("}\n  검사: blocked\n  다음: 결과를 사용자에게 알린다(읽기만 했다)."));
}

TEST(WorkflowPipelineTool, AWaitThatRunsOutReportsTheStateOfThatMoment) {
  Rig rig;
  const ToolOutput out = rig.run(R"({"mode": "wait", "timeout": 12})");
  // The last sleep is cut from five seconds to the two that remain, then the pipeline is read once
  // more, so the report shows the state at the deadline and not the one from second 10.
  EXPECT_EQ(rig.readAt, (std::vector<std::int64_t>{0, 5, 10, 12}));
  EXPECT_EQ(rig.platform.names().back(), "pipelineJobs");
  EXPECT_FALSE(out.isError);
  EXPECT_NE(out.content.find("\"timed_out\": true"), std::string::npos) << out.content;
  // A wait that ran out gives no verdict line, because the pipeline has not ended either way.
  EXPECT_EQ(out.content.find("검사"), std::string::npos);
  EXPECT_TRUE(out.content.ends_with(
      "}\n  다음: 12초 안에 끝나지 않았다. 지금 상태를 사용자에게 알리고, 더 기다릴지는 사용자에게 묻는다."));
}

TEST(WorkflowPipelineTool, AStopDuringASleepEndsTheWaitAsATimeOut) {
  // With Sleeps::wait the tool stays inside its first sleep until the stop arrives, since nothing
  // here moves the clock. That is why the call needs its own thread.
  Rig rig(-1, ManualClock::Sleeps::wait);
  std::stop_source stop;
  ToolOutput out;
  std::thread call([&] { out = rig.run(R"({"mode": "wait"})", stop.get_token()); });
  // Holds the stop back until the tool is really sleeping; an earlier stop would test a different
  // path.
  ASSERT_TRUE(rig.clock.waitForSleeps(1));
  stop.request_stop();
  // The thread writes `out` and `readAt`, so both may be read only after the join.
  call.join();
  // A stop skips the closing read that a normal time-out makes at its deadline. The text still
  // names the 120 seconds allowed, though no time passed on the clock.
  EXPECT_EQ(rig.readAt, std::vector<std::int64_t>{0});
  EXPECT_NE(out.content.find("\"timed_out\": true"), std::string::npos) << out.content;
  EXPECT_TRUE(out.content.ends_with("\n  다음: 120초 안에 끝나지 않았다. 지금 상태를 사용자에게 알리고, 더 기다릴지는 "
                                    "사용자에게 묻는다."));
}

TEST(WorkflowPipelineTool, NoPipelineAndNoMergeRequest) {
  for (const std::string mode : {"status", "wait"}) {
    Rig rig;
    // The script has no pipeline for this branch. The tool then asks for a merge request's head
    // ref, finds none either and reports pipeline_missing. A wait does the same without one sleep,
    // and no jobs are asked for.
    rig.branch = "other";
    const ToolOutput out = rig.run(R"({"mode": ")" + mode + R"("})");
    EXPECT_FALSE(out.isError);
    EXPECT_NE(out.content.find("\"pipeline\": null"), std::string::npos) << out.content;
    EXPECT_NE(out.content.find("\"jobs\": null"), std::string::npos) << out.content;
    EXPECT_NE(out.content.find("pipeline_missing"), std::string::npos) << out.content;
    EXPECT_TRUE(out.content.ends_with("\n  검사: blocked\n  다음: 결과를 사용자에게 알린다(읽기만 했다)."));
    EXPECT_EQ(rig.clock.sleepCalls(), 0u) << mode;
    EXPECT_EQ(rig.platform.names(), (std::vector<std::string>{"latestPipeline", "mergeRequestHeadRef"}));
  }
}

TEST(WorkflowPipelineTool, AMergeRequestRefIsNeverRedirected) {
  Rig rig;
  // Merge request 9 is on offer on purpose. A missing pipeline for a branch leads to the head-ref
  // lookup, as in the test above, so a redirect would show here as a second call or as ref 9 in
  // the text.
  rig.platform.headRef = gitlab::MRHeadRef{9, "refs/merge-requests/9/head"};
  const ToolOutput out = rig.run(R"({"mode": "status", "ref": "refs/merge-requests/3/head"})");
  EXPECT_EQ(rig.platform.names(), std::vector<std::string>{"latestPipeline"});
  EXPECT_EQ(rig.platform.calls.at(0).argument, "refs/merge-requests/3/head");
  EXPECT_NE(out.content.find("\"ref\": \"refs/merge-requests/3/head\""), std::string::npos) << out.content;
}

TEST(WorkflowPipelineTool, NoBranchToReadIsNoReport) {
  Rig rig;
  // With neither a ref in the call nor a current branch there is nothing to ask for, so the call
  // fails before it reaches the platform.
  rig.branch = std::nullopt;
  const ToolOutput out = rig.run(R"({"mode": "status"})");
  EXPECT_TRUE(out.isError);
  EXPECT_EQ(out.content, "workflowpipeline: pipeline status printed no JSON\nquv: 현재 가지를 읽지 못했다: "
                         "--source/--ref에 가지 이름을 준다");
  EXPECT_TRUE(rig.platform.calls.empty());
}

TEST(WorkflowPipelineTool, SpecIsReadOnly) {
  WorkflowPipelineTool tool;
  EXPECT_EQ(tool.spec().name, "WorkflowPipeline");
  EXPECT_TRUE(tool.isReadOnly());
  const quv::test::TempDir session;
  EXPECT_TRUE(tool.readsOnly(JSONValue::parse(R"({"mode": "wait"})").value(), session.path()));
  // The seconds between two reads of a wait; the times 0, 5 and 10 expected above depend on it.
  EXPECT_EQ(tool.poll, 5.0);
  EXPECT_EQ(tool.spec().inputSchema.find("properties")->find("mode")->find("enum")->jsonString(),
            R"(["status","wait"])");
}

}  // namespace
}  // namespace quv::workflow
