// Real bash on a real pseudo-terminal, in a temporary home.
#include "app/terminal/local_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "app/model/runtime/main_timers.h"
#include "engine/base/clock.h"
#include "support/app/event_loop.h"
#include "support/temp_dir.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;

// Has to match the PS1 written in Shell's constructor, because startShell() takes its appearance
// as the sign that bash accepts input.
constexpr const char* prompt = "qp> ";

// Runs a LocalTerminal without a view and records its events in plain members. The member order
// matters: the registry is built before the terminal that gets a pointer to it, and is destroyed
// after it. The event callbacks capture this object, so it must not move.
struct Shell {
  explicit Shell(int rows = 24, int columns = 80, PtyOptions options = {})
      : registry(std::make_unique<ChildGroups>()), terminal(rows, columns, withRegistry(options)) {
    // Bash reads this file at login because HOME is the temporary folder. The fixed prompt makes
    // output predictable, and without HISTFILE no history is saved.
    home.write(".bash_profile", "PS1='qp> '\nPROMPT_COMMAND=\nunset HISTFILE\n");
    LocalTerminal::Events events;
    events.titleChanged = [this](const std::string& t) { titles.push_back(t); };
    events.bell = [this] { ++bells; };
    events.ended = [this](std::optional<std::int32_t> code) { ended = code; };
    events.startFailed = [this](const std::string& reason) { failure = reason; };
    terminal.setEvents(std::move(events));
  }
  // Runs in the constructor's initializer list, before the terminal exists, so it may use only
  // members declared above the terminal.
  PtyOptions withRegistry(PtyOptions options) {
    options.registry = registry.get();
    return options;
  }

  TerminalLaunch loginShell() const {
    Environment env{{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}, {"SHELL", "/bin/bash"},
                    {"LANG", "C.UTF-8"}};
    return TerminalLaunch::make(home.path().string(), env, std::nullopt, home.path().string());
  }
  bool startShell() {
    // Without this early return, a failed start would cost the full minute of waitForText().
    if (!terminal.start(loginShell())) return false;
    return waitForText(prompt);
  }

  // Everything shown: the scroll-back, then the screen.
  std::string text() {
    // Rows are joined with line feeds, which lets a test anchor a needle to a whole row.
    std::string out;
    const Scrollback& back = terminal.screen().scrollback();
    for (std::size_t i = 0; i < back.size(); ++i) out += back.text(i) + "\n";
    for (int r = 0; r < terminal.screen().rows(); ++r) out += terminal.screen().rowText(r) + "\n";
    return out;
  }
  bool waitForText(const std::string& needle) {
    // Searches everything shown, including the echo of the typed command. Tests therefore split a
    // marker with empty quotes: typing DO''NE shows DO''NE, and only the output of echo reads
    // DONE.
    return test::pumpUntil([&] { return text().find(needle) != std::string::npos; }, 60s);
  }
  // Types a command line and presses Return.
  void type(const std::string& line) {
    terminal.screen().text(line);
    terminal.screen().key(TerminalKey::enter);
  }
  bool waitForEnd() {
    return test::pumpUntil([&] { return ended.has_value(); }, 60s);
  }

  test::TempDir home;
  std::unique_ptr<ChildGroups> registry;
  LocalTerminal terminal;
  std::vector<std::string> titles;
  int bells = 0;
  // Two levels: the outer one tells whether the end was reported, the inner one holds the exit
  // code. After "exit 3" it contains 3; after a kill by signal it contains an empty optional.
  std::optional<std::optional<std::int32_t>> ended;
  std::string failure;
};

// "State" of /proc/<pid>/status, or "" when there is no such process.
std::string processState(pid_t pid) {
  // Plain reads: a stream throws when the process goes away under it.
  files::UniqueFd fd(::open(("/proc/" + std::to_string(pid) + "/status").c_str(), O_RDONLY | O_CLOEXEC));
  char buffer[4096];
  // One read is enough, as State stands among the first lines of the file.
  ssize_t got = fd ? ::read(fd.get(), buffer, sizeof buffer) : -1;
  // Covers a failed open, a read that fails because the process has just gone, and an empty read.
  if (got <= 0) return "";
  std::string_view text(buffer, static_cast<std::size_t>(got));
  std::size_t at = text.find("State:");
  // Cuts from "State:" up to the line's end, giving for example "State:\tZ (zombie)". Without a
  // line feed the count is huge and substr stops at the end of the text.
  return at == std::string_view::npos ? "" : std::string(text.substr(at, text.find('\n', at) - at));
}

// The state is read twice per check. If the process vanishes between the two reads, this check
// fails and the next one sees the empty string.
bool processGone(pid_t pid) {
  // A zombie waiting for a parent that is not ours counts as gone.
  return test::pumpUntil([pid] { return processState(pid).empty() || processState(pid).find("Z") != std::string::npos; },
                         60s);
}

TEST(LocalTerminal, PromptWideTextAndResize) {
  Shell shell;
  ASSERT_TRUE(shell.startShell()) << shell.text();
  shell.type("echo '\xec\x95\x88\xeb\x85\x95'");
  // The line feeds on both sides pick out the row of output; the echoed command has the word
  // inside quotes.
  ASSERT_TRUE(shell.waitForText("\n\xec\x95\x88\xeb\x85\x95\n")) << shell.text();
  TerminalScreen& screen = shell.terminal.screen();
  int row = -1;
  for (int r = 0; r < screen.rows(); ++r)
    if (screen.rowText(r) == "\xec\x95\x88\xeb\x85\x95") row = r;
  ASSERT_GE(row, 0);
  // Each of the two characters takes two cells, so the second starts in column 2, not 1.
  EXPECT_EQ(screen.cell(row, 0).width, 2);
  EXPECT_EQ(screen.cell(row, 2).width, 2);
  EXPECT_EQ(screen.cell(row, 2).codePoints[0], U'녕');

  // The empty quotes keep WINCHED out of the echoed command, so finding that word later proves
  // that the trap ran.
  shell.type("trap 'echo WIN''CHED' WINCH");
  // A prompt right after the command's own row means the trap is installed; resizing earlier could
  // deliver the signal before it.
  ASSERT_TRUE(shell.waitForText("WINCH\n" + std::string(prompt)));
  shell.terminal.resize(40, 100);
  EXPECT_EQ(screen.rows(), 40);
  // stty asks the pseudo-terminal itself and prints rows before columns, so this checks that the
  // resize reached the kernel and not just the screen.
  shell.type("stty size");
  EXPECT_TRUE(shell.waitForText("\n40 100\n")) << shell.text();
  EXPECT_TRUE(shell.waitForText("WINCHED")) << shell.text();
}

TEST(LocalTerminal, NumberedLinesReachTheScrollbackInOrder) {
  Shell shell;
  ASSERT_TRUE(shell.startShell());
  shell.type("for i in $(seq 1 200); do echo n$i; done; echo DO''NE");
  ASSERT_TRUE(shell.waitForText("DONE\n"));
  std::vector<int> numbers;
  // Anchored at both ends, so that the echoed loop and the prompts are not taken for numbers.
  std::regex numbered("^n([0-9]+)$");
  std::istringstream lines(shell.text());
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, numbered)) numbers.push_back(std::stoi(m[1]));
  }
  ASSERT_EQ(numbers.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(numbers[i], i + 1);
  EXPECT_LE(shell.terminal.screen().scrollback().size(), Scrollback::defaultCapacity);
  // The 200 numbered rows less the 24 of the screen leave at least 176 that must have scrolled
  // off, so 150 is a loose lower bound.
  EXPECT_GE(shell.terminal.screen().scrollback().size(), 150u);
}

TEST(LocalTerminal, OscRequestsAndQueries) {
  Shell shell;
  ASSERT_TRUE(shell.startShell());
  // A clipboard read gets no answer: the read times out with nothing.
  shell.type("printf '\\e]52;c;aGk=\\a\\e]52;c;?\\a'; read -rs -t 3 -n 1 x; echo \"R${#x}E\"");
  // The echoed command shows R${#x}E, so R0E can only be the result: x has length 0 because no
  // byte arrived within three seconds.
  ASSERT_TRUE(shell.waitForText("R0E")) << shell.text();
  shell.type("printf '\\e]2;build\\a'");
  ASSERT_TRUE(test::pumpUntil([&] { return shell.terminal.screen().title() == "build"; }, 60s));
  // The title must reach both the screen's own state and the titleChanged callback.
  EXPECT_EQ(shell.titles.back(), "build");
  // Device attributes are answered to the program.
  shell.type("printf '\\e[c'; read -rs -t 20 -d c ans; echo \"DA[${ans#?}]\"");
  // The reply starts with an escape character and "[?", and read stops at its final c. Removing
  // the first character drops the escape, which leaves "[?" after the literal "DA[".
  ASSERT_TRUE(shell.waitForText("DA[[?")) << shell.text();
}

TEST(LocalTerminal, EndsReportTheExitCodeOrNone) {
  struct Case {
    const char* command;
    std::optional<std::int32_t> code;
  };
  // A shell that exits has a code, while one killed by a signal has none. A new Shell per case
  // keeps the recorded end of one out of the other.
  for (Case c : {Case{"exit 3", 3}, Case{"kill -9 $$", std::nullopt}}) {
    Shell shell;
    ASSERT_TRUE(shell.startShell());
    shell.type(c.command);
    ASSERT_TRUE(shell.waitForEnd()) << c.command;
    // The dereference removes the outer level, so an empty code is compared as a value of its own.
    EXPECT_EQ(*shell.ended, c.code) << c.command;
    EXPECT_TRUE(shell.waitForText(TerminalLaunch::endedMessage(c.code)));
    EXPECT_TRUE(shell.registry->snapshot().empty());  // reaped
    // Nothing is written after the end.
    shell.terminal.screen().text("late");
  }
}

TEST(LocalTerminal, StartFailuresGiveTheSystemText) {
  test::TempDir dir;
  std::filesystem::path plain = dir.write("not-a-program", "echo hi\n");
  ::chmod(plain.c_str(), 0644);
  struct Case {
    std::string shell;
    std::string folder;
    std::string reason;
  };
  // A missing folder, a file without execute permission and a missing program. The first uses a
  // valid shell, so its error can come only from the folder.
  for (const Case& c : {Case{"/bin/bash", (dir.path() / "missing").string(), "No such file or directory"},
                        Case{plain.string(), dir.path().string(), "Permission denied"},
                        Case{(dir.path() / "nothing").string(), dir.path().string(), "No such file or directory"}}) {
    Shell shell;
    // Begins with a launch that works and replaces just the shell and the folder, so nothing else
    // can cause the failure.
    TerminalLaunch launch = shell.loginShell();
    launch.shell = c.shell;
    launch.directory = c.folder;
    auto started = shell.terminal.start(launch);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().describe(), c.reason);
    // The same reason has to arrive twice, in the returned error and through startFailed.
    EXPECT_EQ(shell.failure, c.reason);
    EXPECT_TRUE(shell.registry->snapshot().empty());
    EXPECT_FALSE(shell.terminal.process().running());
  }
}

TEST(PtyProcess, OutputWrittenJustBeforeTheExitArrivesBeforeTheEnd) {
  // Whether the last bytes or the exit is noticed first depends on timing, so one passing round
  // would show little.
  for (int round = 0; round < 5; ++round) {
    PtyProcess process;
    std::string output;
    std::optional<std::size_t> atEnd;
    process.onOutput = [&](std::string_view bytes) { output.append(bytes); };
    // Takes the size at the moment of the end; bytes delivered afterwards would leave it below
    // 300003, the 300000 x's plus END.
    process.onEnd = [&](const PtyEnd&) { atEnd = output.size(); };
    PtySpec spec;
    spec.program = "/bin/bash";
    spec.arguments = {"-c", "stty -opost; head -c 300000 /dev/zero | tr '\\0' x; printf END; exit 7"};
    ASSERT_TRUE(process.start(spec));
    ASSERT_TRUE(test::pumpUntil([&] { return atEnd.has_value(); }, 60s));
    EXPECT_EQ(*atEnd, 300003u);
    EXPECT_TRUE(output.ends_with("xEND"));
    EXPECT_EQ(process.end()->exitCode, 7);
  }
}

TEST(PtyProcess, KeptZombieIsReapedOnRelease) {
  ChildGroups registry;
  PtyProcess process({.registry = &registry, .keepZombie = true});
  PtySpec spec;
  spec.program = "/bin/true";
  ASSERT_TRUE(process.start(spec));
  ASSERT_TRUE(test::pumpUntil([&] { return process.ended(); }, 60s));
  // With keepZombie the ended child stays unreaped, so its pid still has a /proc entry and its
  // group stays registered until release().
  EXPECT_NE(processState(process.pid()).find("zombie"), std::string::npos);
  EXPECT_EQ(registry.snapshot().size(), 1u);
  process.release();
  EXPECT_TRUE(registry.snapshot().empty());
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(process.pid())));
}

TEST(LocalTerminal, TerminateEndsAnInteractiveShellAndItsJobs) {
  Shell shell;
  ASSERT_TRUE(shell.startShell());
  shell.type("sleep 1000 & echo JOB=$!");
  std::smatch m;
  std::string all;
  // The match holds iterators into the searched string, so the text is kept in a variable that
  // outlives the lambda. The echoed "JOB=$!" has no digits and does not match.
  ASSERT_TRUE(test::pumpUntil([&] { return std::regex_search(all = shell.text(), m, std::regex("JOB=([0-9]+)")); }, 60s));
  pid_t job = std::stoi(m[1]);
  // Noted before terminate(), so that the check at the end does not depend on what the process
  // object reports by then.
  pid_t bash = shell.terminal.process().pid();
  shell.terminal.terminate();
  ASSERT_TRUE(shell.waitForEnd());
  EXPECT_FALSE(shell.ended->has_value());  // SIGHUP ended it
  EXPECT_TRUE(processGone(job));
  EXPECT_TRUE(processGone(bash));
}

TEST(PtyProcess, TerminateKillsWhatIgnoresTheHangUpAfterTheDelay) {
  // Time moves only when the test advances this clock, so the kill delay cannot run out by itself
  // on a slow machine.
  ManualClock clock(ManualClock::Sleeps::wait);
  MainTimers timers(clock);
  QObject context;
  PtyProcess process({.timers = &timers});
  PtySpec spec;
  spec.program = "/bin/bash";
  spec.arguments = {"-c", "trap '' HUP; echo READY; while :; do sleep 0.2; done"};
  std::string output;
  process.onOutput = [&](std::string_view bytes) { output.append(bytes); };
  ASSERT_TRUE(process.start(spec));
  // READY is printed after the trap is set; a hang-up sent sooner could end bash and the kill
  // would go untested.
  ASSERT_TRUE(test::pumpUntil([&] { return output.find("READY") != std::string::npos; }, 60s));
  process.terminate();
  test::pumpTurns(20);
  // Still alive although the event loop has turned, which shows that the hang-up was ignored and
  // that the kill waits for the clock.
  EXPECT_TRUE(process.running());
  clock.advance(PtyProcess::killDelay);
  ASSERT_TRUE(test::pumpUntil([&] { return process.ended(); }, 60s));
  EXPECT_EQ(process.end()->signal, SIGKILL);
}

}  // namespace
}  // namespace quv::app
