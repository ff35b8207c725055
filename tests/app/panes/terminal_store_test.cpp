// The terminal store over real login shells in a temporary home: tab numbers and selection, closing,
// restarting, typing a line into a shell, the agent tab and the end of everything.
#include "app/panes/terminal_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "../terminal/process_state.h"
#include "panes_rig.h"

namespace quv::app {
namespace {

using namespace test_panes;
using Tab = TerminalStore::Tab;

std::vector<int> numbers(TerminalStore& store, const SessionMeta& meta) {
  std::vector<int> out;
  for (const auto& entry : store.shellList(meta)) out.push_back(entry.number);
  return out;
}

bool promptShown(TerminalShell& shell) {
  return test::pumpUntil([&] { return shown(shell.view()).find("qp> ") != std::string::npos; },
                         std::chrono::seconds(60));
}

std::string cwdOf(pid_t pid) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error).string();
}

TEST(TerminalStore, TabsNumbersAndSelection) {
  PanesRig rig;
  TerminalStore& store = *rig.store;
  const SessionMeta meta = session(rig.work.path());

  // First look: shell 1 in the session's folder.
  EXPECT_EQ(numbers(store, meta), std::vector<int>{1});
  EXPECT_EQ(store.tab(meta), Tab::shellTab(1));
  EXPECT_EQ(store.nextNumber("s1"), 2);
  TerminalShell& first = store.shell(meta);
  ASSERT_TRUE(promptShown(first));
  EXPECT_EQ(cwdOf(first.pid()), rig.work.path().string());
  EXPECT_EQ(first.launch().args, std::vector<std::string>{"-l"});

  store.newShell(meta);
  store.newShell(meta);
  EXPECT_EQ(numbers(store, meta), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(store.tabs().at("s1"), Tab::shellTab(3));
  store.close(meta, 2);
  EXPECT_EQ(store.tabs().at("s1"), Tab::shellTab(3));
  store.close(meta, 3);
  EXPECT_EQ(store.tabs().at("s1"), Tab::shellTab(1));
  store.newShell(meta);
  store.newShell(meta);
  EXPECT_EQ(numbers(store, meta), (std::vector<int>{1, 4, 5}));
  store.close(meta, 5);
  store.newShell(meta);
  EXPECT_EQ(numbers(store, meta), (std::vector<int>{1, 4, 6}));

  // A stored selection naming a closed shell: the first shell's tab, the selection left as stored.
  store.setTab("s1", Tab::shellTab(9));
  EXPECT_EQ(store.tab(meta), Tab::shellTab(1));
  EXPECT_EQ(store.tabs().at("s1"), Tab::shellTab(9));
  EXPECT_EQ(&store.shell(meta), store.shellList(meta).front().shell);

  // Operations on what does not exist do nothing.
  const int revision = store.revision();
  store.close(meta, 42);
  store.restart(meta, 42);
  store.close(session(rig.work.path(), "nobody"), 1);
  EXPECT_EQ(store.revision(), revision);
  EXPECT_EQ(store.runningShellCount("nobody"), 0);

  // Closing every shell forgets the session's numbers; the next look starts a fresh shell 1.
  for (int n : numbers(store, meta)) store.close(meta, n);
  EXPECT_EQ(store.tabs().at("s1"), Tab::shellTab(1));
  EXPECT_EQ(store.nextNumber("s1"), 1);
  EXPECT_EQ(numbers(store, meta), std::vector<int>{1});
  EXPECT_TRUE(promptShown(store.shell(meta)));
}

TEST(TerminalStore, RestartRunEndAndCount) {
  PanesRig rig;
  TerminalStore& store = *rig.store;
  const SessionMeta meta = session(rig.work.path());
  store.newShell(meta);
  TerminalShell& old = store.shell(meta, 1);
  ASSERT_TRUE(promptShown(old));
  const pid_t oldPid = old.pid();
  old.type("printf '\\033]2;build\\007'\r");
  ASSERT_TRUE(test::pumpUntil([&] { return old.title() == "build"; }));

  store.restart(meta, 1);
  TerminalShell& fresh = store.shell(meta, 1);
  EXPECT_NE(&fresh, &old);
  EXPECT_EQ(numbers(store, meta), (std::vector<int>{1, 2}));
  EXPECT_EQ(fresh.title(), "");
  EXPECT_TRUE(test_proc::processGone(oldPid));
  ASSERT_TRUE(promptShown(fresh));
  EXPECT_EQ(store.runningShellCount("s1"), 2);

  // A line typed while the Agent tab is selected goes to the first shell, which comes forward.
  store.showAgent("s1");
  EXPECT_EQ(store.tabs().at("s1"), Tab::agent());
  store.run("echo ran > ran.txt", meta);
  EXPECT_EQ(store.tabs().at("s1"), Tab::shellTab(1));
  EXPECT_TRUE(rig.visibleFlag());
  EXPECT_TRUE(test::pumpUntil([&] { return std::filesystem::exists(rig.work.path() / "ran.txt"); }));

  // The shell has the user's whole environment, keys included.
  store.run("env > env.txt; exit 4", meta);
  ASSERT_TRUE(test::pumpUntil([&] { return store.shell(meta, 1).endedMessage().has_value(); }));
  EXPECT_EQ(store.shell(meta, 1).endedMessage(), "셸이 끝났습니다 (종료 코드 4)");
  const std::string env = rig.work.read("env.txt");
  for (const char* entry : {"ANTHROPIC_API_KEY=sk-ant", "LANGFUSE_PUBLIC_KEY=pk-lf", "MY_KEY=mine",
                            "TERM_PROGRAM=quv-mac", "COLORTERM=truecolor"})
    EXPECT_NE(env.find(entry), std::string::npos) << entry;
  EXPECT_EQ(store.runningShellCount("s1"), 1);
}

TEST(TerminalStore, MissingFolderOpensHome) {
  PanesRig rig;
  const SessionMeta meta = session(rig.work.path() / "gone");
  TerminalShell& shell = rig.store->shell(meta);
  EXPECT_TRUE(shell.launch().folderMissing);
  ASSERT_TRUE(promptShown(shell));
  std::string text = shown(shell.view());
  std::erase(text, '\n');  // the long line wraps
  EXPECT_NE(text.find("세션 폴더가 없어 홈 폴더에서 엽니다: " + meta.cwd), std::string::npos) << text;
  EXPECT_EQ(cwdOf(shell.pid()), rig.home.path().string());
}

TEST(TerminalStore, CloseAllAndTerminateAllLeaveNoChild) {
  PanesRig rig;
  TerminalStore& store = *rig.store;
  const SessionMeta meta = session(rig.work.path());
  store.newShell(meta);
  std::vector<pid_t> pids;
  for (const auto& entry : store.shellList(meta)) {
    ASSERT_TRUE(promptShown(*entry.shell));
    pids.push_back(entry.shell->pid());
  }
  auto run = rig.command(rig.request("echo going; sleep 30"));
  ASSERT_TRUE(rig.waitForOutput("\ngoing\n"));
  pids.push_back(rig.current()->pid());
  store.closeAll("s1");
  EXPECT_EQ(store.runningShellCount("s1"), 0);
  EXPECT_EQ(store.tabs().count("s1"), 0u);
  EXPECT_EQ(rig.await(run).outcome, CommandOutcome(outcome::Cancelled{}));
  for (pid_t pid : pids) EXPECT_TRUE(test_proc::processGone(pid)) << pid;

  // At quit: shells and the running command end, and a blocked call returns without the event loop.
  TerminalShell& shell = store.shell(meta);
  ASSERT_TRUE(promptShown(shell));
  const pid_t shellPid = shell.pid();
  auto blocked = rig.command(rig.request("echo waiting; sleep 30"));
  ASSERT_TRUE(rig.waitForOutput("\nwaiting\n"));
  const pid_t commandPid = rig.current()->pid();
  store.terminateAll();
  ASSERT_EQ(blocked.wait_for(std::chrono::seconds(1)), std::future_status::ready);
  const CommandResult ended = blocked.get();
  EXPECT_EQ(ended.output, "waiting\n");
  EXPECT_EQ(ended.outcome, CommandOutcome(outcome::Cancelled{}));
  auto late = rig.command(rig.request("echo late"));
  ASSERT_EQ(late.wait_for(std::chrono::seconds(1)), std::future_status::ready);
  EXPECT_EQ(late.get().outcome, CommandOutcome(outcome::Cancelled{}));
  EXPECT_TRUE(test_proc::processGone(shellPid));
  EXPECT_TRUE(test_proc::processGone(commandPid));
}

// The store makes its font when the first terminal asks: a choice made before then is the one it gets.
TEST(TerminalStore, AFontChosenBeforeAnyTerminalIsTheFirstTerminalsFont) {
  PanesRig rig;
  rig.preferences->setNumber("quv.font.terminal.size", 17);
  TerminalShell& shell = rig.store->shell(session(rig.work.path()));
  EXPECT_EQ(shell.view()->terminalFont().pixelSize(), 17);
  EXPECT_EQ(rig.store->font(), shell.view()->terminalFont());
}

TEST(TerminalStore, FontFollowsThePreferences) {
  PanesRig rig;
  const SessionMeta meta = session(rig.work.path());
  TerminalShell& shell = rig.store->shell(meta);
  const QFont before = rig.store->font();
  EXPECT_EQ(shell.view()->terminalFont().pixelSize(), 12);
  rig.preferences->setNumber("quv.font.terminal.size", 20);
  EXPECT_EQ(rig.store->font().pixelSize(), 20);
  EXPECT_EQ(shell.view()->terminalFont().pixelSize(), 20);
  rig.preferences->setBoolean("quv.unrelated", true);
  EXPECT_EQ(rig.store->font(), shell.view()->terminalFont());
  EXPECT_NE(before, rig.store->font());
}

}  // namespace
}  // namespace quv::app
