#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/app_preferences.h"
#include "engine/base/files.h"
#include "app/shell/term_signals.h"
#include "shell_fixture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quv::test {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// The quit log's texts, the time stamps ("yyyy-MM-dd HH:mm:ss.zzz ") cut off.
Lines logTexts(const std::filesystem::path& file) {
  Lines texts;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) texts.push_back(line.size() > 24 ? line.substr(24) : line);
  return texts;
}

struct QuitLog {
  QuitLog() { app::AppUpdater::setQuitLog(dir.path() / "update-relaunch.log"); }
  ~QuitLog() { app::AppUpdater::setQuitLog(std::nullopt); }
  Lines texts() const { return logTexts(dir.path() / "update-relaunch.log"); }
  TempDir dir;
};

Lines after(const Steps& steps, const std::string& first) {
  auto from = std::find(steps->begin(), steps->end(), first);
  return Lines(from, steps->end());
}

TEST(QuitPaths, ACleanUpInTimeLogsEveryLineInOrderThenTerminates) {
  QuitLog log;
  ShellRig rig;
  rig.show();
  rig.app->quitController().requestQuit();
  ASSERT_TRUE(pumpUntil([&] { return rig.has("exit(0)"); }));
  EXPECT_EQ(log.texts(), (Lines{"app: asked to quit", "app: quit cleanup starts", "app: quit cleanup done",
                                "app: quit goes on", "app: terminating"}));
  // The will-terminate steps: the update install, the shells, the agent pool, the child groups, the runs.
  EXPECT_EQ(after(rig.steps, "installOnQuit"),
            (Lines{"installOnQuit", "terminateAll", "shutdownWrappers", "killChildren", "stopRuns", "exit(0)"}));
  // The clean-up's own order: the link, the three closes started, the loops, dispatch, the bus, then the
  // closes awaited.
  const Lines cleanup = rig.topics.log->only({"remote.closeRemote", "mcp.close", "loops.setBack", "loops.orch",
                                              "loops.stopAll", "dispatch.endDispatch", "localBus.detachBus"});
  const Lines expected{"remote.closeRemote", "mcp.closeLSP", "mcp.closeAllMCP(2)", "mcp.closeProjectMCP",
                       "loops.setBackQuitting", "loops.orchEndAll", "loops.stopAllBack", "dispatch.endDispatch",
                       "localBus.detachBus"};
  Lines started;
  for (const auto& call : cleanup) {
    if (!call.ends_with(" done")) started.push_back(call);
  }
  EXPECT_EQ(started, expected);
}

TEST(QuitPaths, AHangingCleanUpGoesOnAtSixSecondsAndASecondRequestEndsAtOnce) {
  QuitLog log;
  ShellRig rig;
  rig.hangBusStop();
  rig.show();
  rig.app->quitController().requestQuit();
  ASSERT_TRUE(pumpUntil([&] { return rig.topics.log->only({"localBus.detachBus"}).size() == 1; }));
  rig.advance(5900ms);
  pumpTurns(5);
  EXPECT_FALSE(rig.has("exit(0)"));
  rig.advance(100ms);
  ASSERT_TRUE(pumpUntil([&] { return rig.has("exit(0)"); }));
  EXPECT_EQ(log.texts(), (Lines{"app: asked to quit", "app: quit cleanup starts", "app: quit goes on",
                                "app: terminating"}));

  // The model is still there; a later request finds no clean-up to run and does nothing more.
  rig.app->quitController().requestQuit();
  EXPECT_EQ(std::count(rig.steps->begin(), rig.steps->end(), "exit(0)"), 1);
}

TEST(QuitPaths, TheAppGoingWhileACloseIsStillHeldEndsTheCleanUpThere) {
  QuitLog log;
  ShellRig rig;
  rig.hangBusStop();
  rig.hangMCPClose();
  rig.show();
  rig.app->quitController().requestQuit();
  ASSERT_TRUE(pumpUntil([&] { return rig.topics.log->only({"localBus.detachBus"}).size() == 1; }));
  // The app goes while the bus stop and the close of the MCP servers still hold their workers: the close is
  // given up before the clean-up awaited it, and the clean-up ends as the model goes instead of waiting for it
  // for ever.
  rig.app.reset();
  EXPECT_EQ(log.texts(), (Lines{"app: asked to quit", "app: quit cleanup starts", "app: quit cleanup done"}));
}

TEST(QuitPaths, ASecondRequestWhileTheCleanUpRunsTerminatesAtOnce) {
  QuitLog log;
  ShellRig rig;
  rig.hangBusStop();
  rig.show();
  rig.app->quitController().requestQuit();
  rig.app->quitController().requestQuit();
  EXPECT_TRUE(rig.has("exit(0)"));
  EXPECT_EQ(log.texts(), (Lines{"app: asked to quit", "app: quit cleanup starts", "app: asked to quit",
                                "app: terminating"}));
}

TEST(QuitPaths, AQuitBeforeTheFirstShowRunsNoCleanUp) {
  QuitLog log;
  ShellRig rig;
  rig.app->quitController().requestQuit();
  EXPECT_EQ(*rig.steps, (Lines{"terminateAll", "shutdownWrappers", "killChildren", "stopRuns", "exit(0)"}));
  EXPECT_TRUE(rig.topics.log->only({"remote.closeRemote", "localBus.detachBus"}).empty());
  EXPECT_EQ(log.texts(), (Lines{"app: asked to quit", "app: terminating"}));
}

TEST(QuitPaths, ClosingTheWindowQuitsAndClosingSettingsDoesNot) {
  ShellRig rig;
  rig.show();
  rig.app->menus().settings->setEnabled(true);
  rig.app->menus().settings->trigger();
  ASSERT_NE(app::SettingsWindow::current(), nullptr);
  app::SettingsWindow::current()->close();
  pumpTurns(3);
  EXPECT_FALSE(rig.has("exit(0)"));
  EXPECT_TRUE(rig.app->window().isVisible());
  rig.app->window().close();
  ASSERT_TRUE(pumpUntil([&] { return rig.has("exit(0)"); }));
}

TEST(QuitPaths, ASignalEndsShellsAndAgentsRunsTheCleanUpAndExitsWithItsStatus) {
  struct Row {
    int signo;
    std::string exit;
  };
  for (const Row& row : {Row{15, "exitSignalled(143)"}, Row{1, "exitSignalled(129)"}, Row{2, "exitSignalled(130)"}}) {
    SCOPED_TRACE(row.signo);
    QuitLog log;
    ShellRig rig;
    rig.show();
    rig.app->signalled(row.signo);
    ASSERT_TRUE(pumpUntil([&] { return rig.has(row.exit); }));
    EXPECT_EQ(after(rig.steps, "terminateAll"), (Lines{"terminateAll", "shutdownWrappers", row.exit}));
    // No update is installed and nothing is written to the quit log.
    EXPECT_FALSE(rig.has("installOnQuit"));
    EXPECT_TRUE(log.texts().empty());
    EXPECT_EQ(rig.topics.log->only({"localBus.detachBus"}).size(), 1u);

    // A second signal changes nothing.
    const std::size_t steps = rig.steps->size();
    rig.app->signalled(row.signo);
    pumpTurns(3);
    EXPECT_EQ(rig.steps->size(), steps);
  }
}

TEST(QuitPaths, ASignalBeforeTheFirstShowLeavesTheEndToTheWatchdog) {
  ShellRig rig;
  rig.app->signalled(15);
  pumpTurns(3);
  EXPECT_EQ(*rig.steps, (Lines{"terminateAll", "shutdownWrappers"}));
}

// In a child process: a quit whose clean-up never ends on its worker, with the process's own exits.
[[noreturn]] void quitWithAHangingCleanUp() {
  ShellRig rig({}, {}, app::QuitController::Exits::process());
  rig.hangBusStop();
  rig.show();
  rig.app->quitController().requestQuit();
  pumpUntil([&] { return rig.topics.log->only({"localBus.detachBus"}).size() == 1; });
  rig.advance(app::QuitController::cleanupLimit);
  pumpUntil([] { return false; }, std::chrono::seconds(30));
  std::_Exit(3);  // the quit never ended the process
}

TEST(QuitPaths, AQuitWhoseCleanUpHangsOnAWorkerExitsWithZeroAndNothingToReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child keeps the model and the application alive up to the exit on purpose, so what they hold at
  // exit is no leak; any other report of the sanitizer fails the test.
  const char* set = std::getenv("ASAN_OPTIONS");
  const ScopedEnv noLeakCheck("ASAN_OPTIONS", std::string(set ? set : "") + ":detect_leaks=0");
  EXPECT_EXIT(quitWithAHangingCleanUp(), ::testing::ExitedWithCode(0),
              ::testing::Not(::testing::HasSubstr("Sanitizer")));
}

// In a child process: the process's private folder made, a table made once that a thread of its own still
// reads, a line still in the stream's buffer, then the app's end by `end`.
[[noreturn]] void endWhileAThreadReads(void (*end)(int)) {
  static char buffered[256];
  std::setvbuf(stderr, buffered, _IOFBF, sizeof buffered);
  (void)files::privateTempFolder();
  struct Table {
    std::string text = std::string(64, 'x');
    ~Table() { std::_Exit(3); }  // torn down while the reader may still read it
  };
  static const Table table;
  std::thread([] {
    for (;;) {
      if (table.text.size() != 64) std::_Exit(5);
    }
  }).detach();
  std::fprintf(stderr, "the last line before the end");
  end(0);
  std::_Exit(4);  // the end returned
}

void endByQuit(int code) { app::QuitController::Exits::process().exit(code); }

// Both ends of the app (an ordinary quit and a signal's) leave what a thread left running reads in place,
// and still flush the streams and remove the private temporary folder.
TEST(QuitPaths, TheProcessEndsWithTheThreadsTablesInPlaceItsOutputFlushedAndItsFolderGone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const TempDir runtime;
  const ScopedEnv runtimeFolder("XDG_RUNTIME_DIR", runtime.path().string());
  for (void (*end)(int) : {&endByQuit, &app::term_signals::exitOnce}) {
    EXPECT_EXIT(endWhileAThreadReads(end), ::testing::ExitedWithCode(0), "the last line before the end");
    std::vector<std::string> left;
    std::error_code none;
    for (const auto& entry : std::filesystem::directory_iterator(runtime.path() / "quv", none)) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(left, ::testing::IsEmpty());
  }
}

// In a child process: after the handlers are installed, a plain fork and exec starts a program that ignores
// neither SIGHUP nor SIGTERM (an ignored signal would stay ignored across exec, in shells and agents too).
[[noreturn]] void execAfterInstall() {
  app::term_signals::install();
  int out[2];
  if (pipe(out) != 0) std::_Exit(2);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    execl("/bin/grep", "grep", "^SigIgn:", "/proc/self/status", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  waitpid(child, nullptr, 0);
  std::istringstream line(text.substr(text.find(':') + 1));
  unsigned long long mask = 0;
  line >> std::hex >> mask;
  std::fprintf(stderr, "SigIgn %llx\n", mask);
  const bool ignoresEither = ((mask >> (SIGHUP - 1)) & 1ULL) || ((mask >> (SIGTERM - 1)) & 1ULL);
  std::_Exit(text.empty() ? 2 : ignoresEither ? 1 : 0);
}

TEST(TermSignals, AProgramExecutedAfterTheyAreWatchedIgnoresNeitherHangUpNorTerm) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(execAfterInstall(), ::testing::ExitedWithCode(0), "SigIgn");
}

TEST(StartUp, TheFirstShowRunsItsStepsOnceEveryShowChecksForUpdatesAndThePanesStartClosed) {
  ShellRig rig({}, [](TestEnv& t) {
    t.env.preferences->setBoolean(app_preferences::terminalVisibleKey, true);
    t.env.preferences->setBoolean(app_preferences::browserVisibleKey, true);
  });
  const auto prefs = rig.t->reopenPreferences();
  EXPECT_EQ(prefs->store().boolean(app_preferences::terminalVisibleKey), false);
  EXPECT_EQ(prefs->store().boolean(app_preferences::browserVisibleKey), false);

  rig.show();
  rig.app->window().showMinimized();
  pumpTurns(3);
  rig.app->window().showNormal();
  rig.app->window().hide();
  rig.app->window().show();
  pumpTurns(3);
  // The quiet check runs each time the window comes on screen (restored, shown again); the rest only once.
  EXPECT_EQ(std::count(rig.steps->begin(), rig.steps->end(), "startupCheck"), 3);
  EXPECT_EQ(rig.topics.log->only({"loops.resumeLoopsAfterUpdate"}).size(), 1u);
  EXPECT_GE(rig.app->window().minimumSizeHint().width(), 820);
  EXPECT_GE(rig.app->window().minimumSizeHint().height(), 520);
  EXPECT_EQ(rig.app->window().windowTitle(), QStringLiteral("quv"));
}

TEST(StartUp, AManagedProblemStillChecksForUpdatesResumesAndInstallsTheHooks) {
  ShellRig rig({}, [](TestEnv& t) {
    std::filesystem::create_directories(t.env.paths.managedSettings.parent_path());
    std::ofstream(t.env.paths.managedSettings) << "{ not json";
  });
  ASSERT_TRUE(rig.app->model().state().managedProblem->has_value());
  rig.show();
  EXPECT_TRUE(rig.has("startupCheck"));
  EXPECT_EQ(rig.topics.log->only({"loops.resumeLoopsAfterUpdate"}).size(), 1u);
  EXPECT_TRUE(rig.app->quitController().hasBeforeQuit());
}

TEST(StartUp, OnlyTheValueOneOfTheRelaunchVariableRelaunchesAfterThreeSeconds) {
  struct Row {
    std::optional<std::string> value;
    bool relaunches;
  };
  for (const Row& row : {Row{"1", true}, Row{"true", false}, Row{"01", false}, Row{std::nullopt, false}}) {
    SCOPED_TRACE(row.value.value_or("unset"));
    Environment environment;
    if (row.value) environment["QUV_DEVCHECK_RELAUNCH"] = *row.value;
    ShellRig rig(environment);
    rig.show();
    const std::string call = "relaunch(/opt/quv/current/bin/quv," +
                             (rig.t->env.paths.dataRoot / "update-relaunch.log").string() + ")";
    rig.advance(2900ms);
    pumpTurns(5);
    EXPECT_FALSE(rig.has(call));
    rig.advance(100ms);
    if (row.relaunches) {
      EXPECT_TRUE(pumpUntil([&] { return rig.has(call); }));
    } else {
      pumpTurns(5);
      EXPECT_EQ(std::count_if(rig.steps->begin(), rig.steps->end(),
                              [](const std::string& s) { return s.starts_with("relaunch"); }),
                0);
    }
  }
}

}  // namespace
}  // namespace quv::test
