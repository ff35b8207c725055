// The agent's commands in the terminal, through the real Bash tool and real bash: outcomes, status lines, the
// captures, time-outs and cancels with their stop sequence, prompts, the environment and the sandbox.
#include "app/panes/agent_command.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../terminal/process_state.h"
#include "app/panes/terminal_pane_texts.h"
#include "panes_rig.h"

namespace quv::app {
namespace {

using namespace test_panes;
using namespace std::chrono_literals;

TEST(AgentCommand, OutcomesStatusLinesAndHeaders) {
  struct Case {
    std::string command;
    std::string content;  // what the Bash tool answers
    CommandOutcome outcome;
    std::string status;
    std::vector<std::string> shownLines;  // in the view, in order
  };
  const Case cases[] = {
      {"true", "", outcome::Exited{0}, "끝남", {"$ true", "[끝남]"}},
      {"exit 3", "(exit code 3)", outcome::Exited{3}, "끝남 (종료 코드 3)", {"$ exit 3", "[끝남 (종료 코드 3)]"}},
      {"echo one\necho two", "one\ntwo", outcome::Exited{0}, "끝남",
       {"$ echo one", "  echo two", "one", "two", "[끝남]"}},
  };
  PanesRig rig;
  for (const Case& c : cases) {
    auto call = rig.bash({{"command", c.command}});
    const ToolOutput out = rig.await(call);
    EXPECT_EQ(out.content, c.content) << c.command;
    AgentCommand* command = rig.current();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->command(), c.command);
    EXPECT_EQ(command->outcome(), c.outcome) << c.command;
    EXPECT_EQ(command->endText(), c.status);
    const std::string view = shown(command->view());
    std::size_t at = 0;
    for (const std::string& line : c.shownLines) {
      const std::size_t found = view.find(line + "\n", at);
      ASSERT_NE(found, std::string::npos) << c.command << ": " << line << " in\n" << view;
      at = found + line.size();
    }
    // The header and the status line never reach the result.
    EXPECT_EQ(command->outputText().find("$ "), std::string::npos);
    EXPECT_FALSE(rig.agent().waiting());
    // Typing after the end goes nowhere.
    const std::size_t before = command->rawSize();
    command->view()->sendText("echo late\r");
    test::pumpTurns(5);
    EXPECT_EQ(command->rawSize(), before);
  }
}

TEST(AgentCommand, TimeOutsStopTheGroupAndKillWhatIgnoresIt) {
  PanesRig rig;
  {  // A plain sleep ends at the stop's first signals.
    auto call = rig.bash({{"command", "sleep 30"}, {"timeout", 1000}});
    ASSERT_TRUE(rig.waitForOutput("$ sleep 30"));
    rig.time.advanceBy(0.999);
    test::pumpTurns(3);
    EXPECT_TRUE(rig.current()->running());
    rig.time.advanceBy(0.001);
    const ToolOutput out = rig.await(call);
    EXPECT_EQ(rig.current()->outcome(), CommandOutcome(outcome::TimedOut{}));
    EXPECT_EQ(rig.current()->endText(), "시간 한도로 멈춤");
    EXPECT_NE(out.content.find("timed out"), std::string::npos) << out.content;
  }
  for (const std::string script : {"trap '' TERM; sleep 30", "trap '' TERM HUP; sleep 30"}) {
    rig.signals.clear();
    auto call = rig.bash({{"command", script}, {"timeout", 1000}});
    ASSERT_TRUE(rig.waitForOutput("$ " + script));
    const pid_t pid = rig.current()->pid();
    rig.time.advanceBy(1);
    ASSERT_FALSE(rig.signals.empty());
    EXPECT_EQ(rig.signals.front(), std::make_pair(-pid, SIGTERM));
    // Ignoring both, it is still there until the kill step 2 s later.
    if (script.find("HUP") != std::string::npos) {
      test::pumpTurns(20);
      EXPECT_TRUE(rig.current()->running());
    }
    rig.time.advanceBy(2);
    rig.await(call);
    EXPECT_EQ(rig.current()->outcome(), CommandOutcome(outcome::TimedOut{})) << script;
    EXPECT_EQ(rig.current()->endText(), "시간 한도로 멈춤");
  }
}

TEST(AgentCommand, CancelsFromTheCallerAndFromTheNextCommand) {
  PanesRig rig;
  {
    std::stop_source stop;
    auto call = rig.bash({{"command", "echo started; sleep 30"}}, stop.get_token());
    ASSERT_TRUE(rig.waitForOutput("started"));
    stop.request_stop();
    rig.await(call);
    EXPECT_EQ(rig.current()->outcome(), CommandOutcome(outcome::Cancelled{}));
    EXPECT_EQ(rig.current()->endText(), "중지됨");
    EXPECT_NE(shown(rig.current()->view()).find("[중지됨]"), std::string::npos);
  }
  {  // A second command stops the first: its caller gets cancelled with the output so far.
    auto first = rig.command(rig.request("echo first; sleep 30"));
    ASSERT_TRUE(rig.waitForOutput("first\n"));
    AgentCommand* old = rig.current();
    auto second = rig.command(rig.request("echo second"));
    ASSERT_TRUE(test::pumpUntil([&] { return rig.current() != old; }));
    const CommandResult stopped = rig.await(first);
    EXPECT_EQ(stopped.outcome, CommandOutcome(outcome::Cancelled{}));
    EXPECT_EQ(stopped.output, "first\n");
    EXPECT_EQ(rig.await(second), (CommandResult{"second\n", outcome::Exited{0}}));
    EXPECT_EQ(rig.current()->command(), "echo second");
  }
}

TEST(AgentCommand, CapturesBoundsFailuresAndTheMemoryNote) {
  {
    PanesRig rig;
    auto big = rig.command(rig.request("head -c 5M /dev/zero | tr '\\0' a"));
    const CommandResult result = rig.await(big);
    EXPECT_EQ(result.outcome, CommandOutcome(outcome::Exited{0}));
    EXPECT_EQ(result.output, std::string(AgentCommand::rawLimit, 'a'));
    EXPECT_EQ(rig.current()->rawSize(), AgentCommand::rawLimit);

    CommandRequest missing = rig.request("true");
    missing.cwd = rig.work.path() / "missing";
    auto failed = rig.command(missing);
    const CommandResult refused = rig.await(failed);
    EXPECT_EQ(refused.outcome,
              CommandOutcome(outcome::FailedToStart{"cannot start the command in the terminal: No such file or directory"}));
    EXPECT_EQ(rig.current()->endText(), "시작하지 못함");
    EXPECT_NE(shown(rig.current()->view()).find("[명령을 시작하지 못했습니다: No such file or directory]"),
              std::string::npos);
  }
  {
    PanesRig rig(64ull << 20);
    auto hog = rig.command(rig.request("echo filling; python3 -c 'b = bytearray(300 << 20); import time; time.sleep(60)'"));
    const CommandResult result = rig.await(hog);
    EXPECT_TRUE(result.output.starts_with("filling\n[killed by quv: the command used ")) << result.output;
    EXPECT_NE(shown(rig.current()->view()).find("[killed by quv"), std::string::npos);
  }
}

TEST(AgentCommand, PromptsWaitAfterSilenceAndClearOnOutput) {
  PanesRig rig;
  int waited = 0;
  AgentTerminal& agent = rig.agent();
  auto show = agent.onWaiting;
  agent.onWaiting = [&, show] {
    ++waited;
    show();
  };
  auto call = rig.bash({{"command", "printf 'Password: '; read -s x; echo ok"}});
  ASSERT_TRUE(rig.waitForOutput("Password:"));
  rig.time.advanceBy(0.599);
  EXPECT_FALSE(agent.waiting());
  rig.active = false;
  rig.time.advanceBy(0.001);
  EXPECT_TRUE(agent.waiting());
  EXPECT_EQ(waited, 1);
  EXPECT_EQ(rig.store->tabs().at("s1"), TerminalStore::Tab::agent());
  EXPECT_TRUE(rig.visibleFlag());
  EXPECT_EQ(rig.alerts, 1);
  rig.time.advanceBy(5);
  EXPECT_EQ(waited, 1);

  rig.current()->view()->sendText("x\r");
  ASSERT_TRUE(test::pumpUntil([&] { return !agent.waiting(); }));
  EXPECT_EQ(rig.await(call).content, "Password: ok");

  // Output that ends in a line feed is not a prompt.
  std::stop_source stop;
  auto quiet = rig.bash({{"command", "echo 'Password:'; sleep 30"}}, stop.get_token());
  ASSERT_TRUE(rig.waitForOutput("Password:\n"));
  rig.time.advanceBy(1);
  EXPECT_FALSE(agent.waiting());
  stop.request_stop();
  rig.await(quiet);
}

TEST(AgentCommand, EnvironmentWithoutKeysAndTheSandbox) {
  PanesRig rig;
  auto env = rig.command(rig.request("env"));
  const std::string listed = rig.await(env).output;
  for (const char* name : {"ANTHROPIC_API_KEY=", "LANGFUSE_PUBLIC_KEY=", "LANGFUSE_SECRET_KEY=", "MY_KEY="})
    EXPECT_EQ(listed.find(name), std::string::npos) << name;
  EXPECT_NE(listed.find("PAGER=cat"), std::string::npos);
  EXPECT_NE(listed.find("TERM=xterm-256color"), std::string::npos);

  test::TempDir outside;
  ToolContext confined{.cwd = rig.work.path(), .sandbox = SandboxPolicy::workspaceWrite};
  auto write = rig.bash({{"command", "touch inside; touch " + (outside.path() / "outside").string()}}, {}, confined,
                        BashTool::Options{.detect = [] { return sandbox::Detection{true, ""}; }});
  rig.await(write);
  EXPECT_TRUE(std::filesystem::exists(rig.work.path() / "inside"));
  EXPECT_FALSE(std::filesystem::exists(outside.path() / "outside"));
}

TEST(AgentCommand, KillStepReachesTheGroupOnlyWhenStopped) {
  PanesRig rig;
  auto ended = rig.command(rig.request("true"));
  rig.await(ended);
  rig.current()->stop(outcome::Cancelled{});
  rig.time.advanceBy(3);
  EXPECT_TRUE(rig.signals.empty());

  rig.work.write("child.sh", "trap '' TERM HUP\nsleep 300\n");
  std::stop_source stop;
  auto run = rig.command(rig.request("bash child.sh & echo \"bg=$!\"; sleep 300"), stop.get_token());
  ASSERT_TRUE(rig.waitForOutput("bg="));
  const std::string text = shown(rig.current()->view());
  const pid_t child = std::stoi(text.substr(text.find("bg=") + 3));
  const pid_t pid = rig.current()->pid();
  stop.request_stop();
  const CommandResult result = rig.await(run);
  EXPECT_EQ(result.outcome, CommandOutcome(outcome::Cancelled{}));
  test::pumpTurns(20);
  EXPECT_FALSE(test_proc::processState(child).empty()) << "gone before the kill step";
  rig.time.advanceBy(2);
  EXPECT_TRUE(test_proc::processGone(child));
  EXPECT_NE(std::ranges::find(rig.signals, std::make_pair(-pid, SIGKILL)), rig.signals.end());
}

TEST(AgentCommand, OutputReachesTheLinkAsWholeCharacters) {
  PanesRig rig;
  std::string text;
  rig.store->setAgentOutput("s1", [&](const std::string& chunk) { text += chunk; });
  auto run = rig.command(rig.request("printf '\\xed\\x95'; sleep 0.1; printf '\\x9c\\n'"));
  rig.await(run);
  EXPECT_EQ(text, "\xed\x95\x9c\n");
  EXPECT_EQ(rig.store->runningLines("s1", "printf"), std::vector<std::string>{});
}

TEST(AgentCommand, LiveLinesOfTheRunningCommandOnly) {
  PanesRig rig;
  std::stop_source stop;
  const std::string script = "printf 'a\\n\\nb\\n\\tc\\n'; sleep 30";
  auto run = rig.command(rig.request(script), stop.get_token());
  ASSERT_TRUE(rig.waitForOutput("c\n"));
  EXPECT_EQ(rig.store->runningLines("s1", script), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(rig.store->runningLines("s1", "other"), std::vector<std::string>{});
  EXPECT_EQ(rig.store->runningLines("s2", script), std::vector<std::string>{});
  stop.request_stop();
  rig.await(run);
  EXPECT_EQ(rig.store->runningLines("s1", script), std::vector<std::string>{});
}

}  // namespace
}  // namespace quv::app
