// A terminal store over fake time, a private child registry and a temporary home, with real bash: the Bash
// tool's calls run on a worker while the test turns the GUI thread, and the stop's signals are recorded (and
// sent).
#pragma once

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "app/model/runtime/preferences.h"
#include "app/panes/terminal_store.h"
#include "app/terminal/terminal_view.h"
#include "core/settings/app_preferences.h"
#include "engine/proc/child_group.h"
#include "engine/tools/bash_tool.h"
#include "support/app/event_loop.h"
#include "support/app/fake_time.h"
#include "support/temp_dir.h"

namespace quv::app::test_panes {

// Sets up a TerminalStore whose timers, signals, alerts, preferences and home the test controls,
// while the shell and its children are real. bash() and command() fetch the runner of session s1
// on the calling thread and run it on a worker, returning a future. The test then keeps the event
// loop turning through await() or waitForOutput(), because the store lives on that thread.
// session() builds session data whose default id matches the one the rig uses.
inline SessionMeta session(const std::filesystem::path& folder, std::string id = "s1") {
  SessionMeta meta;
  meta.id = std::move(id);
  meta.cwd = folder.string();
  return meta;
}

// Everything a view shows: the scroll-back, then the screen.
inline std::string shown(const TerminalView* view) {
  // A missing view reads as empty text, so callers can search the result without a check.
  if (!view) return "";
  std::string out;
  const TerminalScreen& screen = view->screen();
  for (std::size_t i = 0; i < screen.scrollback().size(); ++i) out += screen.scrollback().text(i) + "\n";
  // Each screen row ends in a newline, even a blank one, so text that wraps over two rows can't be
  // found as one piece.
  for (int r = 0; r < screen.rows(); ++r) out += screen.rowText(r) + "\n";
  return out;
}

struct PanesRig {
  explicit PanesRig(std::optional<std::uint64_t> memoryLimit = std::nullopt) {
    // A login bash reads this file from HOME. It fixes the prompt, drops any prompt command and
    // keeps no history, so the output doesn't depend on the machine.
    home.write(".bash_profile", "PS1='qp> '\nPROMPT_COMMAND=\nunset HISTFILE\n");
    preferences = Preferences::inFolder(data.path());
    TerminalStoreSetup setup;
    setup.preferences = preferences.get();
    setup.timers = &time.timers();
    setup.registry = &registry;
    // The shell's environment is written out in full. MY_KEY is the variable that the runners
    // below are asked for by name.
    setup.environment = {{"HOME", home.path().string()},
                         {"PATH", "/usr/local/bin:/usr/bin:/bin"},
                         {"SHELL", "/bin/bash"},
                         {"LANG", "C.UTF-8"},
                         {"ANTHROPIC_API_KEY", "sk-ant"},
                         {"LANGFUSE_PUBLIC_KEY", "pk-lf"},
                         {"LANGFUSE_SECRET_KEY", "sk-lf"},
                         {"MY_KEY", "mine"}};
    setup.home = home.path().string();
    setup.accountShell = "/bin/bash";
    setup.memoryLimit = memoryLimit;
    // Recorded before it is sent, so the entry is there by the time the process reacts. As with
    // kill itself, a negative target means a whole process group.
    setup.signal = [this](pid_t target, int signo) {
      sent.emplace_back(target, signo);
      ::kill(target, signo);
    };
    // Reads the member at the time of the call, so a test can change active while a command runs.
    setup.appActive = [this] { return active; };
    setup.alert = [this] { ++alerts; };
    store = std::make_unique<TerminalStore>(std::move(setup));
  }
  // The store goes first, while its timers, registry and preferences still exist; the turns then
  // let work it left in the event loop finish before those go too.
  ~PanesRig() {
    store.reset();
    test::pumpTurns(3);
  }

  // Runs the Bash tool over the session's runner on a worker thread.
  std::future<ToolOutput> bash(JSONObject input, std::stop_token stop = {}, ToolContext context = {},
                               BashTool::Options options = {}) {
    if (context.cwd.empty()) context.cwd = work.path();
    // Reports no sandbox unless the test brings its own detection, so the result is the same on
    // machines that have one.
    if (!options.detect) options.detect = [] { return sandbox::Detection{false, "off"}; };
    auto runner = store->commandRunner("s1", {"MY_KEY"});
    // The future of std::async waits in its destructor until the worker ends. One dropped without
    // await() would block the thread that has to turn the loop.
    return std::async(std::launch::async, [runner, input = std::move(input), stop, context, options] {
      BashTool tool(runner, false, options);
      return tool.run(JSONValue(input), context, stop);
    });
  }
  // Runs the session's runner itself on a worker thread.
  std::future<CommandResult> command(CommandRequest request, std::stop_token stop = {}) {
    auto runner = store->commandRunner("s1", {"MY_KEY"});
    // Leaves out BashTool, so the request reaches the runner just as the test wrote it.
    return std::async(std::launch::async, [runner, request = std::move(request), stop] { return runner->run(request, stop); });
  }
  CommandRequest request(std::string command) const {
    CommandRequest r;
    r.command = std::move(command);
    r.cwd = work.path();
    // Ten minutes, far beyond the 60 seconds of await(), so this limit doesn't end a command by
    // itself unless a test lowers it.
    r.timeout = std::chrono::seconds(600);
    return r;
  }
  template <class T>
  T await(std::future<T>& future) {
    // Asks with a zero wait and turns the loop in between, where a plain get() would block this
    // thread. get() empties the future, so each one can be awaited once.
    EXPECT_TRUE(test::pumpUntil(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, std::chrono::seconds(60)));
    return future.get();
  }

  AgentTerminal& agent() { return store->agent("s1"); }
  AgentCommand* current() { return agent().current(); }
  // Waits until the current command has started and shown `text`.
  bool waitForOutput(const std::string& text) {
    // The current command is fetched anew at each look, since there may be none yet and a later
    // one may take its place.
    return test::pumpUntil([&] { return current() && shown(current()->view()).find(text) != std::string::npos; },
                           std::chrono::seconds(60));
  }
  bool visibleFlag() const {
    const auto value = preferences->value(app_preferences::terminalVisibleKey);
    // A flag that is missing or isn't a boolean counts as false.
    return value && value->asBool() && *value->asBool();
  }

  test::FakeTime time;
  test::TempDir home;
  test::TempDir work;
  test::TempDir data;
  ChildGroups registry;
  std::unique_ptr<Preferences> preferences;
  std::vector<std::pair<pid_t, int>> sent;
  bool active = true;
  int alerts = 0;
  // Last on purpose: it holds pointers to the members above and callbacks into this rig, so it
  // must be the first to go.
  std::unique_ptr<TerminalStore> store;
};

}  // namespace quv::app::test_panes
