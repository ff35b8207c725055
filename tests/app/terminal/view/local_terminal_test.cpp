// A terminal view running real bash on a real pseudo-terminal, in a temporary home.
#include "app/terminal/local_terminal.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <filesystem>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

#include "../bash_view.h"
#include "../process_state.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;

TEST(LocalTerminal, PromptWideTextAndResize) {
  BashView shell;
  // ASSERT macros return from the test body at once, so the later steps can rely on a running
  // shell. The streamed screen text is what shows why a start failed.
  ASSERT_TRUE(shell.startShell()) << shell.text();
  // The wait below wants the word between two newlines. The typed command line cannot satisfy it,
  // because there the word stands between quotes, so only the output of echo matches.
  shell.type("echo '\xec\x95\x88\xeb\x85\x95'");
  ASSERT_TRUE(shell.waitForText("\n\xec\x95\x88\xeb\x85\x95\n")) << shell.text();
  TerminalScreen& screen = shell.view->screen();
  int row = -1;
  // The comparison takes the whole row, which rules out the row holding the command. If no row
  // matches, row stays -1 and the assertion stops the test before cell() is asked for a negative
  // row.
  for (int r = 0; r < screen.rows(); ++r)
    if (screen.rowText(r) == "\xec\x95\x88\xeb\x85\x95") row = r;
  ASSERT_GE(row, 0);
  EXPECT_EQ(screen.cell(row, 0).width, 2);
  // A Hangul syllable takes two columns, so the first fills columns 0 and 1 and the second starts
  // at column 2.
  EXPECT_EQ(screen.cell(row, 2).width, 2);
  EXPECT_EQ(screen.cell(row, 2).codePoints[0], U'녕');

  // The shell joins the two quoted halves, so the typed line shows WIN''CHED and only a run of the
  // trap prints WINCHED. Waiting for the next prompt makes sure the trap is set before the resize
  // sends the signal.
  shell.type("trap 'echo WIN''CHED' WINCH");
  ASSERT_TRUE(shell.waitForText("WINCH\n" + std::string(bashPrompt)));
  // A widget resize gives the columns and rows that fit the viewport, once, and the program is told.
  std::vector<std::pair<int, int>> sizes;
  QObject::connect(shell.view.get(), &TerminalView::sizeChanged,
                   [&](int columns, int rows) { sizes.emplace_back(columns, rows); });
  shell.view->resize(900, 700);
  shell.view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.view.get()));
  const QSize viewport = shell.view->viewport()->size();
  const QSizeF cell = shell.view->cellSize();
  // The casts cut off a partly visible cell: a viewport 895 pixels wide with cells of 9 pixels
  // gives 99 columns, not 100.
  const int columns = static_cast<int>(viewport.width() / cell.width());
  const int rows = static_cast<int>(viewport.height() / cell.height());
  // Comparing the whole vector also checks the count, so resize() and show() together may give one
  // signal only.
  ASSERT_EQ(sizes, (std::vector<std::pair<int, int>>{{columns, rows}}));
  EXPECT_EQ(screen.rows(), rows);
  EXPECT_EQ(screen.columns(), columns);
  shell.view->resize(900, 700);
  EXPECT_EQ(sizes.size(), 1u);
  shell.type("stty size");
  // stty prints rows before columns, the reverse of the order in sizeChanged.
  EXPECT_TRUE(shell.waitForText("\n" + std::to_string(rows) + " " + std::to_string(columns) + "\n")) << shell.text();
  EXPECT_TRUE(shell.waitForText("WINCHED")) << shell.text();
}

TEST(LocalTerminal, NumberedLinesReachTheScrollbackInOrder) {
  BashView shell;
  ASSERT_TRUE(shell.startShell());
  shell.type("for i in $(seq 1 200); do echo n$i; done; echo DO''NE");
  ASSERT_TRUE(shell.waitForText("DONE\n"));
  std::vector<int> numbers;
  // The anchors leave out the typed command, which contains n$i but is not a line made of n and
  // digits alone.
  std::regex numbered("^n([0-9]+)$");
  std::istringstream lines(shell.text());
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, numbered)) numbers.push_back(std::stoi(m[1]));
  }
  ASSERT_EQ(numbers.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(numbers[i], i + 1);
  EXPECT_LE(shell.view->screen().scrollback().size(), Scrollback::defaultCapacity);
  // The 200 numbered lines minus those still on the screen must have scrolled off, so the bound of
  // 150 leaves room for a screen of about 50 rows.
  EXPECT_GE(shell.view->screen().scrollback().size(), 150u);
}

TEST(LocalTerminal, OscRequestsAndQueries) {
  BashView shell;
  std::vector<QString> titles;
  QObject::connect(shell.view.get(), &TerminalView::titleChanged, [&](const QString& title) { titles.push_back(title); });
  ASSERT_TRUE(shell.startShell());
  // A clipboard read gets no answer: the read times out with nothing.
  shell.type("printf '\\e]52;c;aGk=\\a\\e]52;c;?\\a'; read -rs -t 3 -n 1 x; echo \"R${#x}E\"");
  // ${#x} is the length of what read stored, so R0E means that not one byte came back. The typed
  // line shows R${#x}E and cannot match.
  ASSERT_TRUE(shell.waitForText("R0E")) << shell.text();
  shell.type("printf '\\e]2;build\\a'");
  ASSERT_TRUE(test::pumpUntil([&] { return shell.view->screen().title() == "build"; }, 60s));
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.back(), QStringLiteral("build"));
  // Device attributes are answered to the program.
  shell.type("printf '\\e[c'; read -rs -t 20 -d c ans; echo \"DA[${ans#?}]\"");
  // read stops at the c that ends the reply, and ${ans#?} drops the leading escape character. A
  // reply of ESC [ ? and so on is therefore printed as DA[ followed by [?.
  ASSERT_TRUE(shell.waitForText("DA[[?")) << shell.text();
}

TEST(LocalTerminal, EndsReportTheExitCodeOrNone) {
  struct Case {
    const char* command;
    std::optional<std::int32_t> code;
  };
  // $$ is the shell's own process id, and SIGKILL cannot be caught, so the second shell dies from
  // a signal and has no exit code to report.
  for (Case c : {Case{"exit 3", 3}, Case{"kill -9 $$", std::nullopt}}) {
    BashView shell;
    ASSERT_TRUE(shell.startShell());
    shell.type(c.command);
    ASSERT_TRUE(shell.waitForEnd()) << c.command;
    EXPECT_EQ(*shell.ended, c.code) << c.command;
    EXPECT_TRUE(shell.waitForText(TerminalLaunch::endedMessage(c.code)));
    EXPECT_TRUE(shell.registry->snapshot().empty());  // reaped
    // Nothing is written after the end.
    shell.view->screen().text("late");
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
  // The cases are a good shell in a folder that was never created, a file without an execute bit,
  // and a program that does not exist. The first and last give the same text for different
  // reasons.
  for (const Case& c : {Case{"/bin/bash", (dir.path() / "missing").string(), "No such file or directory"},
                        Case{plain.string(), dir.path().string(), "Permission denied"},
                        Case{(dir.path() / "nothing").string(), dir.path().string(), "No such file or directory"}}) {
    BashView shell;
    TerminalLaunch launch = shell.loginShell();
    launch.shell = c.shell;
    launch.directory = c.folder;
    auto started = shell.terminal->start(launch);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().describe(), c.reason);
    // The reason must arrive twice: in the value start() returns and in the failure text the
    // fixture keeps.
    EXPECT_EQ(shell.failure, c.reason);
    EXPECT_TRUE(shell.registry->snapshot().empty());
    EXPECT_FALSE(shell.terminal->process().running());
  }
}

TEST(LocalTerminal, TerminateEndsAnInteractiveShellAndItsJobs) {
  BashView shell;
  ASSERT_TRUE(shell.startShell());
  shell.type("sleep 1000 & echo JOB=$!");
  std::smatch m;
  // The match results point into the searched string, so the text is kept in a variable that
  // outlives the wait. A temporary would leave m[1] dangling.
  std::string all;
  // The next prompt shows the number is whole: the echo can reach the screen in pieces, and a number cut short
  // can name another process (pid 1 never goes).
  const std::regex whole("JOB=([0-9]+)\nqp>");
  ASSERT_TRUE(test::pumpUntil([&] { return std::regex_search(all = shell.text(), m, whole); }, 60s));
  pid_t job = std::stoi(m[1]);
  pid_t bash = shell.terminal->process().pid();
  shell.terminal->terminate();
  ASSERT_TRUE(shell.waitForEnd());
  EXPECT_FALSE(shell.ended->has_value());  // SIGHUP ended it
  EXPECT_TRUE(test_proc::processGone(job));
  EXPECT_TRUE(test_proc::processGone(bash));
}

}  // namespace
}  // namespace quv::app
