#include "engine/tools/bash_tool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/text.h"
#include "engine/proc/pipe_command_runner.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

// A runner that records each request and answers from a script.
class ScriptedRunner final : public CommandRunner {
 public:
  explicit ScriptedRunner(std::deque<CommandResult> results, bool interactive = false)
      : results_(std::move(results)), interactive_(interactive) {}
  bool interactive() const override { return interactive_; }
  CommandResult run(const CommandRequest& request, std::stop_token) override {
    std::lock_guard guard(lock);
    requests.push_back(request);
    if (results_.empty()) return {"", outcome::Exited{0}};
    CommandResult next = results_.front();
    results_.pop_front();
    return next;
  }
  std::mutex lock;
  std::vector<CommandRequest> requests;

 private:
  std::deque<CommandResult> results_;
  bool interactive_;
};

JSONValue call(std::string command, JSONObject more = {}) {
  more["command"] = std::move(command);
  return more;
}

sandbox::Detection unavailable() { return {false, std::string(sandbox::notFoundReason)}; }
sandbox::Detection available() { return {true, ""}; }

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

TEST(BashToolInput, RefusesWhatCannotRunBeforeRunningAnything) {
  auto runner = std::make_shared<ScriptedRunner>(std::deque<CommandResult>{});
  BashTool tool(runner);
  test::TempDir dir;
  dir.write("file", "x");
  ToolContext context{.cwd = dir.path()};
  const std::pair<JSONValue, std::string> cases[] = {
      {JSONValue("sleep 1"), "command is required"},
      {JSONObject{}, "command is required"},
      {call(" \t "), "command is required"},
      {JSONObject{{"command", 5}}, "command is required"},
      {call("echo hi", {{"until", "("}}), "invalid until: "},
      {call("sleep 30", {{"until", "("}}), "refused a fixed wait (sleep 30)"},
      // The folder looked for, as resolved.
      {call("pwd", {{"directory", "file"}}), "directory not found: " + (dir.path() / "file").string()},
      {call("pwd", {{"directory", "./missing/../missing/x"}}), "directory not found: " + (dir.path() / "missing/x").string()},
  };
  for (const auto& [input, start] : cases) {
    ToolOutput out = tool.run(input, context, {});
    EXPECT_TRUE(out.isError) << input.jsonString();
    EXPECT_TRUE(out.content.starts_with(start)) << input.jsonString() << " -> " << out.content;
  }
  EXPECT_TRUE(runner->requests.empty());
}

TEST(BashToolInput, TimeOutFromTheInput) {
  const std::pair<JSONValue, double> cases[] = {
      {JSONValue(), 120},     {JSONValue(1), 0.001},    {JSONValue(1500.5), 120}, {JSONValue(0), 120},
      {JSONValue(-5), 120},   {JSONValue("5000"), 120}, {JSONValue(1e300), 120},  {JSONValue(700000), 600},
      {JSONValue(2500), 2.5},
  };
  for (const auto& [value, expected] : cases) {
    auto runner = std::make_shared<ScriptedRunner>(std::deque<CommandResult>{});
    BashTool tool(runner);
    JSONObject input{{"command", "true"}};
    if (!value.isNull()) input["timeout_ms"] = value;
    tool.run(input, ToolContext{.cwd = "/"}, {});
    ASSERT_EQ(runner->requests.size(), 1u);
    EXPECT_NEAR(seconds(runner->requests[0].timeout), expected, 1e-9) << value.jsonString();
  }
}

TEST(BashToolInput, UserShellRunsFixedWaitsAndLineBreaksAreACommand) {
  auto runner = std::make_shared<ScriptedRunner>(std::deque<CommandResult>{});
  BashTool user(runner, true);
  EXPECT_FALSE(user.run(call("sleep 30"), ToolContext{.cwd = "/"}, {}).isError);
  BashTool model(runner);
  EXPECT_FALSE(model.run(call("\n"), ToolContext{.cwd = "/"}, {}).isError);
  EXPECT_FALSE(model.run(call("sleep 30 &"), ToolContext{.cwd = "/"}, {}).isError);
  ASSERT_EQ(runner->requests.size(), 3u);
  EXPECT_EQ(runner->requests[0].command, "sleep 30");
  EXPECT_EQ(runner->requests[1].command, "\n");
}

TEST(BashToolFormat, OutcomeTexts) {
  struct Case {
    CommandResult result;
    std::string text;
    bool error;
  };
  const Case cases[] = {
      {{"", outcome::Exited{0}}, "(no output)", false},
      {{"hi\n", outcome::Exited{0}}, "hi\n", false},
      {{"", outcome::Exited{3}}, "(exit code 3)", false},
      {{"bad\n", outcome::Exited{1}}, "bad\n\n(exit code 1)", false},
      {{"out", outcome::FailedToStart{"cannot start /x: No such file"}}, "cannot start /x: No such file", true},
      {{"", outcome::TimedOut{}}, "timed out after 120s", true},
      {{"partial", outcome::TimedOut{}}, "timed out after 120s\npartial", true},
      {{"so far", outcome::Cancelled{}}, "cancelled\nso far", true},
  };
  for (const auto& c : cases) {
    ToolOutput out = BashTool::format(c.result, 120.9);
    EXPECT_EQ(out.content, c.text);
    EXPECT_EQ(out.isError, c.error) << c.text;
    EXPECT_TRUE(out.images.empty());
  }
  EXPECT_EQ(BashTool::format({"", outcome::TimedOut{}}, 0.001).content, "timed out after 0s");
}

TEST(BashToolFormat, CutsAtThirtyThousandCharacters) {
  const std::string accented = "e\u0301";  // one character of two code points
  std::string exact;
  for (int i = 0; i < 30'000; ++i) exact += accented;
  EXPECT_EQ(BashTool::format({exact, outcome::Exited{0}}, 1).content, exact);

  ToolOutput one = BashTool::format({exact + "x", outcome::Exited{0}}, 1);
  EXPECT_EQ(one.content, exact + "\n\u2026 (1 more characters cut)");

  // A runner that already dropped the tail reports how much followed its head.
  ToolOutput counted = BashTool::format({exact + "ab", outcome::Exited{2}, 98}, 1);
  EXPECT_EQ(counted.content, exact + "\n\u2026 (100 more characters cut)\n(exit code 2)");

  // A head shorter than the cap (a runner's byte bound) still reports what was really removed.
  ToolOutput shortHead = BashTool::format({"abc", outcome::Exited{0}, 40'000}, 1);
  EXPECT_EQ(shortHead.content, "abc\n\u2026 (40000 more characters cut)");
}

TEST(BashTool, AReadOnlyCallIsRunAsOne) {
  test::TempDir dir;
  for (const bool readOnly : {false, true}) {
    auto runner = std::make_shared<ScriptedRunner>(std::deque<CommandResult>{{"", outcome::Exited{0}}});
    BashTool tool(runner, false);
    tool.run(call("git log"), ToolContext{.cwd = dir.path(), .readOnlyCall = readOnly}, {});
    ASSERT_EQ(runner->requests.size(), 1u);
    EXPECT_EQ(runner->requests[0].readOnly, readOnly);
  }
}

TEST(BashToolSandbox, NoticesProfilesAndFallback) {
  test::TempDir dir;
  ToolContext confined{.cwd = dir.path(), .sandbox = SandboxPolicy::workspaceWrite};

  {  // No working sandbox: runs bare, says so on the last line.
    auto runner = std::make_shared<ScriptedRunner>(std::deque<CommandResult>{{"done\n", outcome::Exited{0}}});
    BashTool tool(runner, false, BashTool::Options{.detect = unavailable});
    ToolOutput out = tool.run(call("echo done"), confined, {});
    EXPECT_EQ(out.content, "done\n(sandbox unavailable: bwrap not found \u2014 ran without OS isolation)");
    EXPECT_FALSE(runner->requests[0].sandbox.has_value());
  }
  {  // Profile in force: a refused write in the output gets the violation note.
    auto runner = std::make_shared<ScriptedRunner>(
        std::deque<CommandResult>{{"touch: x: Read-only file system\n", outcome::Exited{1}}});
    BashTool tool(runner, false, BashTool::Options{.detect = available});
    ToolOutput out = tool.run(call("touch x"), confined, {});
    ASSERT_TRUE(runner->requests[0].sandbox.has_value());
    EXPECT_EQ(*runner->requests[0].sandbox, sandbox::profile(dir.path().string(), SandboxPolicy::workspaceWrite));
    EXPECT_EQ(out.content,
              "touch: x: Read-only file system\n\n(exit code 1)\n[sandbox: possible policy violation in output]");
  }
  {  // The sandbox cannot start: one bare retry, the notice, and no violation note.
    auto runner = std::make_shared<ScriptedRunner>(std::deque<CommandResult>{
        {"", outcome::FailedToStart{"cannot start /usr/bin/bwrap: x"}},
        {"Operation not permitted\n", outcome::Exited{0}}});
    BashTool tool(runner, false, BashTool::Options{.detect = available});
    ToolOutput out = tool.run(call("id"), confined, {});
    ASSERT_EQ(runner->requests.size(), 2u);
    EXPECT_FALSE(runner->requests[1].sandbox.has_value());
    EXPECT_EQ(out.content, "Operation not permitted\n(sandbox failed to start \u2014 ran without OS isolation)");
    EXPECT_FALSE(out.isError);
  }
  {  // Policy off: no profile, no note, whatever the output says.
    auto runner = std::make_shared<ScriptedRunner>(
        std::deque<CommandResult>{{"operation not permitted", outcome::Exited{0}}});
    BashTool tool(runner, false, BashTool::Options{.detect = available});
    ToolOutput out = tool.run(call("x"), ToolContext{.cwd = dir.path()}, {});
    EXPECT_EQ(out.content, "operation not permitted");
    EXPECT_FALSE(runner->requests[0].sandbox.has_value());
  }
}

TEST(BashToolPolling, MatchesCountsAndGivesUp) {
  ManualClock clock;
  {  // Matched on the third run, one second apart.
    auto runner = std::make_shared<ScriptedRunner>(std::deque<CommandResult>{
        {"pending\n", outcome::Exited{0}}, {"", outcome::Exited{1}}, {"state: ready\n\n", outcome::Exited{0}}});
    BashTool tool(runner, false, BashTool::Options{.clock = &clock});
    ToolOutput out = tool.run(call("status", {{"until", "ready"}, {"interval_s", 1}, {"timeout_ms", 60000}}),
                              ToolContext{.cwd = "/"}, {});
    EXPECT_EQ(out.content, "state: ready\n(until matched after 3 run(s), 2s)");
    EXPECT_FALSE(out.isError);
    ASSERT_EQ(runner->requests.size(), 3u);
    EXPECT_NEAR(seconds(runner->requests[2].timeout), 58, 1e-6);  // each run gets the time left
  }
  {  // Never matches: the last output, then the no-match line; the last pause is cut to the time left.
    auto runner = std::make_shared<ScriptedRunner>(std::deque<CommandResult>{});
    BashTool tool(runner, false, BashTool::Options{.clock = &clock});
    ToolOutput out = tool.run(call("check", {{"until", "^go$"}, {"interval_s", 50}}), ToolContext{.cwd = "/"}, {});
    EXPECT_EQ(out.content, "(no output)\n(until: no match after 3 run(s), timed out after 2m0s)");
    EXPECT_FALSE(out.isError);
    const auto sleeps = clock.sleeps();
    ASSERT_GE(sleeps.size(), 2u);
    EXPECT_EQ(sleeps.back(), std::chrono::seconds(20));
  }
  {  // A run that fails before the deadline ends the poll with its own answer.
    auto runner = std::make_shared<ScriptedRunner>(
        std::deque<CommandResult>{{"", outcome::FailedToStart{"cannot start /bin/bash: gone"}}});
    BashTool tool(runner, false, BashTool::Options{.clock = &clock});
    ToolOutput out = tool.run(call("x", {{"until", "y"}}), ToolContext{.cwd = "/"}, {});
    EXPECT_EQ(out, ToolOutput::error("cannot start /bin/bash: gone"));
  }
}

TEST(BashToolPolling, FirstRunMatchReportsMilliseconds) {
  struct TickingRunner final : CommandRunner {
    ManualClock* clock;
    bool interactive() const override { return false; }
    CommandResult run(const CommandRequest&, std::stop_token) override {
      clock->advance(std::chrono::milliseconds(250));
      return {"up\n", outcome::Exited{0}};
    }
  };
  ManualClock clock;
  auto runner = std::make_shared<TickingRunner>();
  runner->clock = &clock;
  BashTool tool(runner, false, BashTool::Options{.clock = &clock});
  ToolOutput out = tool.run(call("probe", {{"until", "up"}}), ToolContext{.cwd = "/"}, {});
  EXPECT_EQ(out.content, "up\n(until matched after 1 run(s), 250ms)");
}

TEST(BashToolSpec, DescribesTheRunner) {
  BashTool pipe(std::make_shared<ScriptedRunner>(std::deque<CommandResult>{}));
  BashTool terminal(std::make_shared<ScriptedRunner>(std::deque<CommandResult>{}, true));
  EXPECT_NE(pipe.spec().description.find("There is no stdin; interactive programs wait until the timeout. To wait"),
            std::string::npos);
  EXPECT_NE(terminal.spec().description.find("Never put passwords in the command. To wait"), std::string::npos);
  const JSONValue schema = pipe.spec().inputSchema;
  EXPECT_EQ(schema.find("required")->jsonString(), "[\"command\"]");
  EXPECT_EQ(schema.find("properties")->asObject()->size(), 6u);
  EXPECT_FALSE(pipe.isReadOnly());
}

// Real bash through the engine's pipe runner.
class BashToolRealShell : public ::testing::Test {
 protected:
  std::unique_ptr<BashTool> tool = BashTool::forShell("/bin/bash");
  test::TempDir dir;
  ToolContext context{.cwd = dir.path()};
};

TEST_F(BashToolRealShell, ExitCodesOutputAndFolders) {
  EXPECT_EQ(tool->run(call("echo out; echo err >&2"), context, {}).content, "out\nerr\n");
  ToolOutput failed = tool->run(call("echo no; exit 4"), context, {});
  EXPECT_EQ(failed.content, "no\n\n(exit code 4)");
  EXPECT_FALSE(failed.isError);
  EXPECT_EQ(tool->run(call("exit 3"), context, {}).content, "(exit code 3)");
  EXPECT_EQ(tool->run(call("true"), context, {}).content, "(no output)");

  std::filesystem::create_directory(dir.path() / "sub");
  EXPECT_EQ(tool->run(call("pwd", {{"directory", "sub"}}), context, {}).content, (dir.path() / "sub").string() + "\n");
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(tool->run(call("pwd -P", {{"directory", "~"}}), context, {}).content,
            std::filesystem::canonical(home).string() + "\n");
}

TEST_F(BashToolRealShell, OutputCutAtTheCap) {
  ToolOutput exact = tool->run(call("head -c 30000 /dev/zero | tr '\\0' a"), context, {});
  EXPECT_EQ(exact.content, std::string(30'000, 'a'));
  ToolOutput over = tool->run(call("head -c 30001 /dev/zero | tr '\\0' a"), context, {});
  EXPECT_EQ(over.content, std::string(30'000, 'a') + "\n\u2026 (1 more characters cut)");
  ToolOutput large = tool->run(call("head -c 5000000 /dev/zero | tr '\\0' b; exit 2"), context, {});
  EXPECT_EQ(large.content, std::string(30'000, 'b') + "\n\u2026 (4970000 more characters cut)\n(exit code 2)");
}

TEST_F(BashToolRealShell, TimeOutsWithShortLimits) {
  auto shortTool = BashTool::forShell("/bin/bash", false, BashTool::Options{.defaultTimeout = 1, .maxTimeout = 2});
  struct Case {
    JSONObject extra;
    std::string text;
  };
  const Case cases[] = {
      {{}, "timed out after 1s\nstarted\n"},                        // the default applies
      {{{"timeout_ms", 300}}, "timed out after 0s\nstarted\n"},     // a given limit, fraction dropped
      {{{"timeout_ms", 900000}}, "timed out after 2s\nstarted\n"},  // capped at the maximum
      {{{"timeout_ms", "100"}}, "timed out after 1s\nstarted\n"},   // unusable: the default
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    ToolOutput out = shortTool->run(call("echo started; sleep 5", c.extra), context, {});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(out.content, c.text) << JSONValue(c.extra).jsonString();
    EXPECT_TRUE(out.isError);
    EXPECT_LT(took, std::chrono::seconds(4));
  }
}

TEST_F(BashToolRealShell, UntilMatchesOnFirstAndThirdRun) {
  ManualClock clock;  // pauses pass at once
  auto polling = BashTool::forShell("/bin/bash", false, BashTool::Options{.clock = &clock});
  ToolOutput first = polling->run(call("echo ready", {{"until", "^ready$"}, {"interval_s", 1}}), context, {});
  EXPECT_TRUE(first.content.starts_with("ready\n(until matched after 1 run(s), ")) << first.content;

  const std::string counter = (dir.path() / "n").string();
  ToolOutput third = polling->run(
      call("n=$(cat " + counter + " 2>/dev/null || echo 0); n=$((n+1)); echo $n > " + counter + "; echo run $n",
           {{"until", "run 3"}, {"interval_s", 1}}),
      context, {});
  EXPECT_EQ(third.content, "run 3\n(until matched after 3 run(s), 2s)");
}

TEST_F(BashToolRealShell, CancelDuringAPauseReturnsAtOnce) {
  std::stop_source stop;
  ToolOutput out;
  std::jthread poll([&] {
    out = tool->run(call("echo waiting", {{"until", "never"}, {"interval_s", 300}}), context, stop.get_token());
  });
  quv::sleepFor(std::chrono::milliseconds(500), {});
  const auto start = std::chrono::steady_clock::now();
  stop.request_stop();
  poll.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(out, ToolOutput::error("cancelled"));
}

TEST_F(BashToolRealShell, SandboxKeepsTheWorkingFolderReadOnlyInPlanMode) {
  if (!sandbox::detected().available) GTEST_SKIP() << "bubblewrap cannot confine here";
  // Outside the private temporary folder, which the sandbox leaves writable.
  std::string pattern = "/var/tmp/quv-bash-sandbox-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path work = pattern;
  struct Cleanup {
    std::filesystem::path path;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } cleanup{work};
  ToolContext readOnly{.cwd = work, .sandbox = SandboxPolicy::readOnly};
  ToolOutput out = tool->run(call("touch made"), readOnly, {});
  EXPECT_FALSE(std::filesystem::exists(work / "made"));
  EXPECT_TRUE(out.content.ends_with("[sandbox: possible policy violation in output]")) << out.content;
  ToolContext writable{.cwd = work, .sandbox = SandboxPolicy::workspaceWrite};
  EXPECT_EQ(tool->run(call("touch made && echo ok"), writable, {}).content, "ok\n");
}

}  // namespace
}  // namespace quv
