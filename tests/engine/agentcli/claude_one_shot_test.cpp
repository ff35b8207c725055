/*
 * Runs `claude_cli::runOnce` against shell scripts that play the CLI, and checks both what comes
 * back and what the script was given. The scripts write their input, system prompt or process id
 * into a `TempDir`, which the test reads once the run has ended. Answers are compared as whole
 * values and failures by their exact description. The tests also count the private folders before
 * and after a run, or look for the folder by name, since a run must remove its folder whether it
 * answers, fails, times out or is stopped.
 */
#include "engine/agentcli/claude_one_shot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "../proc/proc_test_util.h"
#include "engine/agentcli/claude_probes.h"
#include "engine/agentcli/wrapper_transcript.h"
#include "engine/base/files.h"
#include "private_folders.h"
#include "support/scripted_cli.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScriptedCLI;

// A CLI that prints `output` (and exits with `status`); it copies its system prompt file to `records`.
std::string printing(const std::string& output, int status, const fs::path& records) {
  // The loop shifts through the arguments and copies the file named after the flag while the run
  // still lasts, because its folder is gone afterwards. `cat` reads to the end of the input, so
  // the script answers only once `runOnce` has closed its end. `output` stands between single
  // quotes and so must not contain one; `printf '%s'` leaves its backslashes and percent signs
  // alone.
  return "while [ $# -gt 0 ]; do [ \"$1\" = --system-prompt-file ] && /bin/cp \"$2\" '" +
         (records / "system.md").string() + "'; shift; done\n/bin/cat > '" + (records / "stdin").string() +
         "'\nprintf '%s' '" + output + "'\nexit " + std::to_string(status);
}

TEST(ClaudeOneShot, AnswersAndTheirUsage) {
  struct Case {
    std::string output;
    int status;
    // Set when the run must succeed; when empty, `error` holds the exact description expected.
    std::optional<claude_cli::OneShotAnswer> answer;
    std::string error;
  };
  // The three input counts add up: 10 + 100 + 5 = 115. Counts that are fractions, texts or out of
  // range (1.5, "3", 1e300) add nothing, and 9e18 + 9e18 stops at the largest int64 instead of
  // overflowing. Valid JSON that is no object still gives an empty answer, while text that is no
  // JSON fails with the exit status. An `is_error` that is the text "true" is no failure.
  const std::vector<Case> cases{
      {R"({"is_error":false,"result":"Hello","usage":{"input_tokens":10,"cache_read_input_tokens":100,)"
       R"("cache_creation_input_tokens":5,"output_tokens":7},"total_cost_usd":0.0123})",
       0, claude_cli::OneShotAnswer{"Hello", {115, 7, 0.0123, 0, 0}}, ""},
      {R"({"result":"no flag","total_cost_usd":0})", 0, claude_cli::OneShotAnswer{"no flag", {}}, ""},
      {R"({"is_error":"true","result":"a text flag","usage":"none"})", 0, claude_cli::OneShotAnswer{"a text flag", {}},
       ""},
      {R"({"result":7,"usage":{"input_tokens":1.5,"output_tokens":"3","cache_read_input_tokens":1e300}})", 0,
       claude_cli::OneShotAnswer{"", {}}, ""},
      {R"({"result":"big","usage":{"input_tokens":9e18,"cache_read_input_tokens":9e18,"output_tokens":1}})", 0,
       claude_cli::OneShotAnswer{"big", {std::numeric_limits<std::int64_t>::max(), 1, std::nullopt, 0, 0}}, ""},
      {R"([{"result":"in a list"}])", 0, claude_cli::OneShotAnswer{}, ""},
      {"42", 0, claude_cli::OneShotAnswer{}, ""},
      {R"({"is_error":true,"result":"Not logged in · Please run /login"})", 1, std::nullopt,
       "claude wrapper: Not logged in · Please run /login" + std::string(claude_cli::loginHint)},
      {R"({"is_error":true,"subtype":"error_during_execution"})", 1, std::nullopt, "claude wrapper: error"},
      {"Error: something broke", 3, std::nullopt, "claude wrapper: no answer (exit 3)"},
      {"", 0, std::nullopt, "claude wrapper: no answer (exit 0)"},
  };
  for (const auto& c : cases) {
    test::TempDir records;
    ScriptedCLI cli(printing(c.output, c.status, records.path()));
    // Counted after the script and its records exist, so that only what the run itself leaves
    // behind can change the number.
    const std::size_t before = test::privateFolders();
    auto answer = claude_cli::runOnce({cli.path(), "", std::nullopt, {}}, ModelRequest{});
    if (c.answer) {
      ASSERT_TRUE(answer) << c.output << ": " << answer.error().description;
      EXPECT_EQ(*answer, *c.answer) << c.output;
    } else {
      ASSERT_FALSE(answer) << c.output;
      EXPECT_EQ(answer.error().description, c.error) << c.output;
    }
    EXPECT_EQ(test::privateFolders(), before) << c.output;
  }
}

TEST(ClaudeOneShot, TheRequestBecomesArgumentsASystemFileAndOneInput) {
  struct Case {
    std::optional<std::string> system;
    Reasoning reasoning;
    std::string alias;
    std::vector<std::string> tail;
  };
  // The tail holds what follows the fixed arguments: an empty alias adds no `--model`, and
  // `Reasoning(true, std::nullopt)` comes out as effort "low".
  const std::vector<Case> cases{
      {std::nullopt, Reasoning(true, std::nullopt), "", {"--effort", "low"}},
      {"Answer in one word.", Reasoning(false, "medium"), "haiku", {"--effort", "medium", "--model", "haiku"}},
  };
  for (const auto& c : cases) {
    test::TempDir records;
    ScriptedCLI cli(printing(R"({"result":"ok"})", 0, records.path()));
    ModelRequest request;
    request.system = c.system;
    request.reasoning = c.reasoning;
    request.messages = {{Role::user, {TextBlock{"hi"}}},
                        {Role::assistant, {ToolUseBlock{"t1", "Bash", JSONObject{{"command", "ls"}}}}},
                        {Role::user, {ToolResultBlock{"t1", "a.txt", false}}}};
    request.tools = {{"Bash", "", JSONObject{}}};  // not passed on
    auto answer = claude_cli::runOnce({cli.path(), c.alias, records.path(), {{"HOME", "/home/u"}}}, request);
    ASSERT_TRUE(answer) << answer.error().description;
    auto args = cli.arguments();
    // Checked first because the next line indexes one past the flag that follows the fixed
    // arguments.
    ASSERT_GE(args.size(), claude_cli::oneShotArgs().size() + 2);
    // The folder's name differs from run to run, so the path is taken from the arguments received
    // and then put into the expected list.
    const fs::path systemFile = args[claude_cli::oneShotArgs().size() + 1];
    auto expected = claude_cli::oneShotArgs();
    expected.insert(expected.end(), {"--system-prompt-file", systemFile.string()});
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(args, expected);
    EXPECT_EQ(systemFile.filename(), "system.md");
    EXPECT_TRUE(systemFile.parent_path().filename().string().starts_with("quv-claude-"));
    EXPECT_FALSE(fs::exists(systemFile.parent_path()));
    // Without a system prompt the flag is still passed, and the file it names is empty.
    EXPECT_EQ(records.read("system.md"), c.system.value_or(""));
    // The three messages arrive as one text on standard input, with a newline added at its end.
    EXPECT_EQ(records.read("stdin"), wrapper_transcript::firstInput(request.messages) + "\n");
    auto env = cli.environment();
    for (const auto& [name, value] : claude_cli::quietEnv()) EXPECT_EQ(env[name], value) << name;
    EXPECT_EQ(env["PWD"], records.path().string());
  }
}

TEST(ClaudeOneShot, ATimeOutOrAStopEndsTheRunAndLeavesNothing) {
  test::TempDir records;
  const std::string pidFile = (records.path() / "pid").string();
  // `exec` turns the shell into `sleep` under the same process id, so the id written is that of
  // the program that has to be stopped.
  ScriptedCLI slow("echo $$ > '" + pidFile + "'; exec /bin/sleep 100");
  const std::size_t before = test::privateFolders();
  auto timedOut = claude_cli::runOnce({slow.path(), "", std::nullopt, {}}, ModelRequest{}, 0.3);
  ASSERT_FALSE(timedOut);
  EXPECT_EQ(timedOut.error().description, "claude wrapper: `claude -p` timed out");
  EXPECT_TRUE(test::gone(std::stoi(records.read("pid"))));
  EXPECT_EQ(test::privateFolders(), before);

  std::stop_source stop;
  // The limit of 600 seconds is far beyond the waits below, so only the stop request can end this
  // run in time.
  auto stopped = std::async(std::launch::async, [&] {
    return claude_cli::runOnce({slow.path(), "", std::nullopt, {}}, ModelRequest{}, 600, stop.get_token());
  });
  // Besides showing that the run is still going, this wait gives the script time to write its new
  // id over the first one.
  EXPECT_EQ(stopped.wait_for(200ms), std::future_status::timeout);
  stop.request_stop();
  ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready);
  auto outcome = stopped.get();
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().isCancellation());
  EXPECT_TRUE(test::gone(std::stoi(records.read("pid"))));
  EXPECT_EQ(test::privateFolders(), before);
}

}  // namespace
}  // namespace quv
