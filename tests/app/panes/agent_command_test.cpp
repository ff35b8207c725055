// The agent's commands in the terminal, through the real Bash tool and real bash: outcomes, status lines, the
// captures, time-outs and cancels with their stop sequence, prompts, the environment and the sandbox.
#include "app/panes/agent_command.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "../terminal/process_state.h"
#include "app/panes/terminal_pane_texts.h"
#include "panes_rig.h"

namespace quv::app {
namespace {

using namespace test_panes;
using namespace std::chrono_literals;

// One rig serves all cases, so each command takes the tab over from the one before it. The tool's
// answer and the command's own state are checked apart: "exit 3" prints nothing, yet the tool
// answers "(exit code 3)", while the view shows the Korean status line.
TEST(AgentCommand, OutcomesStatusLinesAndHeaders) {
  struct Case {
    std::string command;
    std::string content;  // what the Bash tool answers
    CommandOutcome outcome;
    std::string status;
    std::vector<std::string> shownLines;  // in the view, in order
  };
  const Case cases[] = {
      {"true", "(no output)", outcome::Exited{0}, "끝남", {"$ true", "[끝남]"}},
      {"exit 3", "(exit code 3)", outcome::Exited{3}, "끝남 (종료 코드 3)", {"$ exit 3", "[끝남 (종료 코드 3)]"}},
      {"echo one\necho two", "one\ntwo\n", outcome::Exited{0}, "끝남",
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
    // Each search starts where the last match ended, which enforces the order. It also keeps the
    // output line "one" from being found inside the header "$ echo one", which ends in the same
    // four characters, line break included.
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
    // The turns give an echo of the late text time to arrive; comparing the sizes at once would
    // pass even if it were still on its way.
    test::pumpTurns(5);
    EXPECT_EQ(command->rawSize(), before);
  }
}

// Time-outs and the kill step run on the rig's clock, which moves when the test advances it, while
// bash and its children run in real time. Each wait for output therefore has to come before the
// clock is moved.
TEST(AgentCommand, TimeOutsStopTheGroupAndKillWhatIgnoresIt) {
  PanesRig rig;
  {  // A plain sleep ends at the stop's first sent.
    // The Bash tool refuses a plain foreground sleep: the runner itself is given the time-out it would pass.
    CommandRequest request = rig.request("sleep 30");
    request.timeout = std::chrono::seconds(1);
    auto call = rig.command(request);
    ASSERT_TRUE(rig.waitForOutput("$ sleep 30"));
    // Both sides of the limit: at 0.999 s the command still runs, and the last 0.001 s completes
    // the 1 s and stops it.
    rig.time.advanceBy(0.999);
    test::pumpTurns(3);
    EXPECT_TRUE(rig.current()->running());
    rig.time.advanceBy(0.001);
    EXPECT_EQ(rig.await(call), (CommandResult{"", outcome::TimedOut{}}));
    EXPECT_EQ(rig.current()->endText(), "시간 한도로 멈춤");
  }
  // "armed" is printed once the traps are set (the quotes keep the command's own line from showing the word):
  // the command's line alone appears before bash has run anything.
  for (const std::string script :
       {"trap '' TERM; echo ar''med; sleep 30", "trap '' TERM HUP; echo ar''med; sleep 30"}) {
    // The list of sent signals grows over the whole rig, so it is emptied for front() to be this
    // script's first signal.
    rig.sent.clear();
    // A signal ignored with trap '' stays ignored in the programs bash starts, so the sleep
    // ignores it as well and does not end the script early by dying.
    CommandRequest request = rig.request(script);
    request.timeout = std::chrono::seconds(1);
    auto call = rig.command(request);
    ASSERT_TRUE(rig.waitForOutput("$ " + script));
    ASSERT_TRUE(rig.waitForOutput("armed"));
    const pid_t pid = rig.current()->pid();
    rig.time.advanceBy(1);
    ASSERT_FALSE(rig.sent.empty());
    // A negative pid addresses the whole process group, so the signal reaches the sleep as well as
    // the shell that leads the group.
    EXPECT_EQ(rig.sent.front(), std::make_pair(-pid, SIGTERM));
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
    // read waits on the terminal, which keeps the command running without a sleep for the tool to
    // refuse.
    auto call = rig.bash({{"command", "echo started; read -t 30 x"}}, stop.get_token());
    // The line break in front matters: the header also holds the word "started", and matching that
    // would cancel before bash had printed anything.
    ASSERT_TRUE(rig.waitForOutput("\nstarted\n"));
    stop.request_stop();
    EXPECT_NE(rig.await(call).content.find("started"), std::string::npos);
    EXPECT_EQ(rig.current()->outcome(), CommandOutcome(outcome::Cancelled{}));
    EXPECT_EQ(rig.current()->endText(), "중지됨");
    EXPECT_NE(shown(rig.current()->view()).find("[중지됨]"), std::string::npos);
  }
  {  // A second command stops the first: its caller gets cancelled with the output so far.
    auto first = rig.command(rig.request("echo first; sleep 30"));
    ASSERT_TRUE(rig.waitForOutput("\nfirst\n"));
    // Kept for comparison alone: current() giving another pointer is the sign that the second
    // command has taken the tab.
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
    // 5 MiB of zero bytes become 5,242,880 letters with no line break, so the terminal adds no
    // carriage returns and the capture can be compared letter by letter. Reaching the limit cuts
    // what is kept but does not end the command, which still exits with 0.
    auto big = rig.command(rig.request("head -c 5M /dev/zero | tr '\\0' a"));
    const CommandResult result = rig.await(big);
    EXPECT_EQ(result.outcome, CommandOutcome(outcome::Exited{0}));
    EXPECT_EQ(result.output, std::string(AgentCommand::rawLimit, 'a'));
    EXPECT_EQ(rig.current()->rawSize(), AgentCommand::rawLimit);

    CommandRequest missing = rig.request("true");
    // The working folder does not exist, so the start itself fails. The caller gets the reason in
    // the outcome, in English, and the view shows the same system error in a Korean line.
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
    // The rig gets 64 MiB and the script takes 300 MiB, then sleeps so that the memory stays in
    // use long enough to be noticed. Unlike the header and the status line, the note about the
    // kill is part of the result, after the output that came before it.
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
  // The rig's own handler is copied out first and called from the counting one; without it the tab
  // would not be shown and no alert raised, which the checks below rely on.
  auto show = agent.onWaiting;
  agent.onWaiting = [&, show] {
    ++waited;
    show();
  };
  auto call = rig.bash({{"command", "printf 'Password: '; read -s x; echo ok"}});
  ASSERT_TRUE(rig.waitForOutput("\nPassword:"));
  // The silence limit is 0.6 s: 0.599 s is not yet a prompt, and 0.001 s more is. The rig is made
  // inactive just before that, so the alert is counted for a window not in use.
  rig.time.advanceBy(0.599);
  EXPECT_FALSE(agent.waiting());
  rig.active = false;
  rig.time.advanceBy(0.001);
  EXPECT_TRUE(agent.waiting());
  EXPECT_EQ(waited, 1);
  EXPECT_EQ(rig.store->tabs().at("s1"), TerminalStore::Tab::agent());
  EXPECT_TRUE(rig.visibleFlag());
  EXPECT_EQ(rig.alerts, 1);
  // Further silence does not report the same prompt again.
  rig.time.advanceBy(5);
  EXPECT_EQ(waited, 1);

  // The answer is missing from the result because read -s turns the echo off; the "ok" that
  // follows is the output that ends the waiting.
  rig.current()->view()->sendText("x\r");
  ASSERT_TRUE(test::pumpUntil([&] { return !agent.waiting(); }));
  EXPECT_EQ(rig.await(call).content, "Password: ok\n");

  // Output that ends in a line feed is not a prompt.
  std::stop_source stop;
  auto quiet = rig.command(rig.request("echo 'Password:'; sleep 30"), stop.get_token());
  ASSERT_TRUE(rig.waitForOutput("Password:\n"));
  // 1 s is well past the 0.6 s limit, so the line feed alone is what keeps this from counting as a
  // prompt.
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

  // Outside the folder and outside the temporary folder, which the sandbox leaves writable.
  const std::filesystem::path outside = std::filesystem::current_path() / ("sandbox-outside-" + std::to_string(::getpid()));
  std::filesystem::create_directories(outside);
  struct Cleanup {
    std::filesystem::path path;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } cleanup{outside};
  ToolContext confined{.cwd = rig.work.path(), .sandbox = SandboxPolicy::workspaceWrite};
  // The file "inside" proves that the command ran, so a missing "outside" means a refused write
  // and not a command that never started. The semicolon runs the second touch whatever the first
  // one gives.
  auto write = rig.bash({{"command", "touch inside; touch " + (outside / "outside").string()}}, {}, confined,
                        BashTool::Options{.detect = [] { return sandbox::Detection{true, ""}; }});
  rig.await(write);
  EXPECT_TRUE(std::filesystem::exists(rig.work.path() / "inside"));
  EXPECT_FALSE(std::filesystem::exists(outside / "outside"));
}

TEST(AgentCommand, KillStepReachesTheGroupOnlyWhenStopped) {
  PanesRig rig;
  auto ended = rig.command(rig.request("true"));
  rig.await(ended);
  // Once a command has ended, its process id may be given to another process, so a late stop must
  // send nothing, not even after the 2 s of the kill step.
  rig.current()->stop(outcome::Cancelled{});
  rig.time.advanceBy(3);
  EXPECT_TRUE(rig.sent.empty());

  rig.work.write("child.sh", "trap '' TERM HUP\nsleep 300\n");
  std::stop_source stop;
  auto run = rig.command(rig.request("bash child.sh & echo \"bg=$!\"; sleep 300"), stop.get_token());
  ASSERT_TRUE(rig.waitForOutput("\nbg="));
  const std::string text = shown(rig.current()->view());
  // The 4 skips the characters of "\nbg=", and stoi stops at the first character that is no digit:
  // "\nbg=4711" gives 4711.
  const pid_t child = std::stoi(text.substr(text.find("\nbg=") + 4));
  const pid_t pid = rig.current()->pid();
  stop.request_stop();
  // The caller has its result before the clock moves, while the background child, which ignores
  // TERM and HUP, lives on. The kill step therefore has to stay due after the shell itself has
  // ended, and must still go to the shell's group.
  const CommandResult result = rig.await(run);
  EXPECT_EQ(result.outcome, CommandOutcome(outcome::Cancelled{}));
  test::pumpTurns(20);
  EXPECT_FALSE(test_proc::processState(child).empty()) << "gone before the kill step";
  rig.time.advanceBy(2);
  EXPECT_TRUE(test_proc::processGone(child));
  EXPECT_NE(std::ranges::find(rig.sent, std::make_pair(-pid, SIGKILL)), rig.sent.end());
}

TEST(AgentCommand, OutputReachesTheLinkAsWholeCharacters) {
  PanesRig rig;
  std::string text;
  rig.store->setAgentOutput("s1", [&](const std::string& chunk) { text += chunk; });
  // The three bytes are one UTF-8 character, U+D55C, with a pause after the second. Decoding each
  // piece alone would give replacement characters in place of it.
  auto run = rig.command(rig.request("printf '\\xed\\x95'; sleep 0.1; printf '\\x9c\\n'"));
  rig.await(run);
  // The pseudo-terminal ends lines with a carriage return; the link cleans that as it cleans escapes.
  EXPECT_EQ(text, "\xed\x95\x9c\r\n");
  // Empty on two grounds: the command has ended, and "printf" is not its whole text.
  EXPECT_EQ(rig.store->runningLines("s1", "printf"), std::vector<std::string>{});
}

TEST(AgentCommand, LiveLinesOfTheRunningCommandOnly) {
  PanesRig rig;
  std::stop_source stop;
  const std::string script = "printf 'a\\n\\nb\\n\\tc\\n'; sleep 30";
  auto run = rig.command(rig.request(script), stop.get_token());
  ASSERT_TRUE(rig.waitForOutput("c\n"));
  // The blank line between "a" and "b" is dropped, and the tab before "c" becomes four spaces.
  EXPECT_EQ(rig.store->runningLines("s1", script), (std::vector<std::string>{"a", "b", "    c"}));
  // The same through the panes the model holds, when the store itself is given as them.
  const TerminalPanes& asPanes = *rig.store;
  EXPECT_EQ(asPanes.runningLines("s1", script), (std::vector<std::string>{"a", "b", "    c"}));
  // Both the session and the whole command text have to match.
  EXPECT_EQ(rig.store->runningLines("s1", "other"), std::vector<std::string>{});
  EXPECT_EQ(rig.store->runningLines("s2", script), std::vector<std::string>{});
  stop.request_stop();
  rig.await(run);
  EXPECT_EQ(rig.store->runningLines("s1", script), std::vector<std::string>{});
}

TEST(AgentCommand, TheModelsPanesGiveTheLiveLinesOfTheSharedStore) {
  PanesRig rig;
  std::stop_source stop;
  const std::string script = "printf 'x\\ny\\n'; sleep 30";
  auto run = rig.command(rig.request(script), stop.get_token());
  ASSERT_TRUE(rig.waitForOutput("y\n"));
  // Made before the store is shared, yet it finds that store's lines below, so the store is looked
  // up at the call and not when the panes are made.
  const std::unique_ptr<TerminalPanes> panes = TerminalStore::panes();
  TerminalStore::reset(std::move(rig.store));
  EXPECT_EQ(panes->runningLines("s1", script), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(panes->runningLines("s1", "other"), std::vector<std::string>{});
  stop.request_stop();
  rig.await(run);
  EXPECT_EQ(panes->runningLines("s1", script), std::vector<std::string>{});
  // The shared store outlives the test unless it is dropped here, and a later test would find it.
  TerminalStore::reset();
}

}  // namespace
}  // namespace quv::app
