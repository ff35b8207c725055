// The terminal pane's views over the real store and real login shells in a temporary home: the tab row, the
// live views moved between hosts (never made again), the tab fallbacks, restart and close, the header's title
// and the Agent tab's states.
#include "app/panes/terminal_pane.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>

#include <filesystem>

#include "app/panes/agent_tab.h"
#include "app/panes/shell_tab.h"
#include "panes_rig.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

using namespace test_panes;
using Tab = TerminalStore::Tab;

// Reads the kernel's link to the process's working directory. The error_code form does not throw,
// so a process that is gone gives an empty string and the caller's comparison fails instead.
std::string cwdOf(pid_t pid) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error).string();
}

// A caller that sends text after this knows the shell has started and is reading. The long limit
// leaves room for a real login shell to start.
bool promptShown(const TerminalView* view) {
  return test::pumpUntil([&] { return shown(view).find("qp> ") != std::string::npos; }, std::chrono::seconds(60));
}

// Whether the widget's own picture holds a pixel of `colour`: its text is drawn in it.
bool drawsIn(QWidget* widget, const QColor& colour) {
  const QImage image = widget->grab().toImage();
  // The match is exact, so blended pixels at the edges of letters do not count; one fully covered
  // pixel is enough.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).rgb() == colour.rgb()) return true;
  return false;
}

// A window around the pane of one session; the pane can be dropped and made again.
struct PaneWindow {
  PaneWindow(PanesRig& rig, SessionMeta session) : rig(rig) {
    window.resize(720, 480);
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    rebuild(std::move(session));
    window.show();
  }
  void rebuild(SessionMeta session) {
    // The old pane goes before the new one is made, so two panes never hold the session's view at
    // once. On the first call, and after a test has deleted the pane itself, the pointer is null
    // and the delete does nothing.
    delete pane.data();
    pane = new TerminalPane(*rig.store, std::move(session), *view, layout, &window);
    window.layout()->addWidget(pane);
  }
  QStringList labels() const {
    QStringList out;
    for (int i = 0; i < pane->tabBar()->count(); ++i) out << pane->tabBar()->tabText(i);
    return out;
  }
  QString selected() const { return pane->tabBar()->tabText(pane->tabBar()->currentIndex()); }
  // Null when the Agent tab is showing, so the tests also use it to assert which kind of tab is
  // up. Ask again after each change of tab, because the pane's content may be another widget by
  // then.
  ShellTab* shellTab() const { return qobject_cast<ShellTab*>(pane->content()); }
  AgentTab* agentTab() const { return qobject_cast<AgentTab*>(pane->content()); }
  // Goes through the tab bar, so the pane reacts as it does to a user's choice. The label must
  // match whole: while a command waits, the Agent tab reads "에이전트 ● 입력 대기" and the short name
  // selects nothing.
  void choose(const QString& label) {
    for (int i = 0; i < pane->tabBar()->count(); ++i)
      if (pane->tabBar()->tabText(i) == label) pane->tabBar()->setCurrentIndex(i);
  }

  // Held by reference: the rig must be declared before the window in each test, so that the store
  // outlives the pane.
  PanesRig& rig;
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  PaneLayout layout;
  // Declared after view and layout, so it is destroyed before them and takes its child pane along
  // while the objects the pane was given still exist.
  QWidget window;
  QPointer<TerminalPane> pane;
};

TEST(TerminalPane, FirstLookAndTheSameViewAcrossTabsSessionsAndRebuilds) {
  PanesRig rig;
  const SessionMeta first = session(rig.work.path(), "s1");
  const SessionMeta other = session(rig.home.path(), "s2");
  PaneWindow window(rig, first);

  EXPECT_EQ(window.labels(), (QStringList{"셸 1", "에이전트"}));
  EXPECT_EQ(window.selected(), "셸 1");
  EXPECT_EQ(window.pane->tabBar()->tabData(0).value<Tab>(), Tab::shellTab(1));
  EXPECT_EQ(window.pane->tabBar()->tabData(1).value<Tab>(), Tab::agent());
  ASSERT_NE(window.shellTab(), nullptr);
  // A QPointer turns null when its object is destroyed, so each later check of it shows that this
  // very view survived.
  QPointer<TerminalView> view = window.shellTab()->host()->view();
  ASSERT_TRUE(view);
  EXPECT_EQ(view, rig.store->shell(first).view());
  EXPECT_EQ(view->parentWidget(), window.shellTab()->host());
  EXPECT_EQ(view->geometry().topLeft(), QPoint(4, 2));
  ASSERT_TRUE(promptShown(view));
  const pid_t pid = rig.store->shell(first).pid();
  EXPECT_EQ(cwdOf(pid), rig.work.path().string());

  // Scroll-back to keep.
  view->sendText("seq 1 300\r");
  // The newline before 300 matters: in the echoed command "seq 1 300" a space stands there, so
  // only the last line of output matches.
  ASSERT_TRUE(test::pumpUntil([&] { return shown(view).find("\n300\n") != std::string::npos; }));
  ASSERT_TRUE(test::pumpUntil([&] { return shown(view).rfind("qp> ") > shown(view).find("\n300\n"); }));
  const std::size_t scrollback = view->screen().scrollback().size();
  // With an empty scroll-back, the size comparison in same() would prove nothing.
  ASSERT_GT(scrollback, 0u);
  const std::string content = shown(view);

  // The full check that nothing was made again: same view, same text and scroll-back, same process
  // still running. A failed ASSERT in here leaves just the lambda, not the test.
  auto same = [&] {
    ASSERT_TRUE(view);
    ASSERT_NE(window.shellTab(), nullptr);
    EXPECT_EQ(window.shellTab()->host()->view(), view.data());
    EXPECT_EQ(view->parentWidget(), window.shellTab()->host());
    EXPECT_EQ(view->screen().scrollback().size(), scrollback);
    EXPECT_EQ(shown(view), content);
    EXPECT_EQ(rig.store->shell(first).pid(), pid);
    EXPECT_TRUE(rig.store->shell(first).running());
  };

  // To the Agent tab and back: the selection is the store's.
  window.choose("에이전트");
  EXPECT_EQ(rig.store->tabs().at("s1"), Tab::agent());
  ASSERT_NE(window.agentTab(), nullptr);
  // A few turns of the event loop let deferred deletions run, so a view that was going down with
  // its old host would be gone by the next line.
  test::pumpTurns(3);
  ASSERT_TRUE(view);
  // Qt deletes children with their parent. A view without a host therefore hangs under the store's
  // parking widget, out of reach of a pane that is deleted.
  EXPECT_EQ(view->parentWidget(), rig.store->parking());
  window.choose("셸 1");
  EXPECT_EQ(rig.store->tabs().at("s1"), Tab::shellTab(1));
  same();

  // To another session and back; the old pane goes each time.
  window.rebuild(other);
  EXPECT_EQ(window.selected(), "셸 1");
  // Both sessions have a tab named "셸 1", so the view, not the label, tells their shells apart.
  EXPECT_NE(window.shellTab()->host()->view(), view.data());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->parentWidget(), rig.store->parking());
  window.rebuild(first);
  same();

  // Hidden (no pane at all) and shown again.
  delete window.pane.data();
  test::pumpTurns(3);
  ASSERT_TRUE(view);
  window.rebuild(first);
  same();
}

TEST(TerminalPane, TabFallbacksCloseRestartAndNewShells) {
  PanesRig rig;
  const SessionMeta meta = session(rig.work.path());
  PaneWindow window(rig, meta);

  // A stored selection naming a closed shell shows a valid tab and stays as stored.
  rig.store->setTab("s1", Tab::shellTab(7));
  EXPECT_EQ(window.selected(), "셸 1");
  ASSERT_NE(window.shellTab(), nullptr);
  EXPECT_EQ(rig.store->tabs().at("s1"), Tab::shellTab(7));

  // Restart's help follows the shell's end.
  ShellTab* tab = window.shellTab();
  ASSERT_TRUE(promptShown(tab->host()->view()));
  EXPECT_EQ(tab->restartButton()->toolTip(), "셸 다시 시작 (지금 셸은 끝납니다)");
  EXPECT_EQ(tab->closeButton()->toolTip(), "셸 닫기 (셸이 끝납니다)");
  EXPECT_EQ(tab->closeButton()->accessibleName(), "셸 닫기");
  EXPECT_TRUE(tab->endedLabel()->isHidden());
  tab->host()->view()->sendText("exit\r");
  ASSERT_TRUE(test::pumpUntil([&] { return !rig.store->shell(meta).running(); }));
  // Nothing is pumped between seeing the shell's end and these checks, so the tab has to change
  // together with it.
  EXPECT_EQ(tab->restartButton()->toolTip(), "셸 다시 시작");
  EXPECT_FALSE(tab->endedLabel()->isHidden());
  EXPECT_EQ(tab->endedLabel()->text(), "셸이 끝났습니다");
  QTest::mouseClick(tab->restartButton(), Qt::LeftButton);
  test::pumpTurns(2);
  // The old tab pointer is not used after the restart; the window is asked again, since the
  // content may have been replaced.
  ASSERT_NE(window.shellTab(), nullptr);
  EXPECT_TRUE(rig.store->shell(meta).running());
  EXPECT_EQ(window.shellTab()->host()->view(), rig.store->shell(meta).view());
  EXPECT_EQ(window.shellTab()->restartButton()->toolTip(), "셸 다시 시작 (지금 셸은 끝납니다)");

  // Closing the last tab shows a fresh, running shell 1.
  const pid_t before = rig.store->shell(meta).pid();
  // The number starts over once the last shell is closed, so the labels look just as before. The
  // process id is what shows that this is another shell.
  QTest::mouseClick(window.shellTab()->closeButton(), Qt::LeftButton);
  test::pumpTurns(2);
  EXPECT_EQ(window.labels(), (QStringList{"셸 1", "에이전트"}));
  EXPECT_EQ(window.selected(), "셸 1");
  ASSERT_NE(window.shellTab(), nullptr);
  EXPECT_NE(rig.store->shell(meta).pid(), before);
  EXPECT_TRUE(rig.store->shell(meta).running());
  EXPECT_EQ(window.shellTab()->host()->view(), rig.store->shell(meta).view());

  // "plus" after closing shell 3 of 1 to 3 adds and selects shell 4.
  EXPECT_EQ(window.pane->newShellButton()->toolTip(), "새 셸");
  EXPECT_EQ(window.pane->newShellButton()->accessibleName(), "새 셸");
  // Each click also selects the new shell: the two make shells 2 and 3, and the close button used
  // next belongs to shell 3.
  QTest::mouseClick(window.pane->newShellButton(), Qt::LeftButton);
  QTest::mouseClick(window.pane->newShellButton(), Qt::LeftButton);
  EXPECT_EQ(window.labels(), (QStringList{"셸 1", "셸 2", "셸 3", "에이전트"}));
  EXPECT_EQ(window.selected(), "셸 3");
  QTest::mouseClick(window.shellTab()->closeButton(), Qt::LeftButton);
  test::pumpTurns(2);
  // A closed number is not given out again while the session has other shells: with 1 and 2 left
  // after closing 3, the next one is 4.
  QTest::mouseClick(window.pane->newShellButton(), Qt::LeftButton);
  EXPECT_EQ(window.labels(), (QStringList{"셸 1", "셸 2", "셸 4", "에이전트"}));
  EXPECT_EQ(window.selected(), "셸 4");
  EXPECT_EQ(window.shellTab()->number(), 4);
  EXPECT_EQ(window.pane->maximizeButton()->toolTip(), "최대화");
}

TEST(TerminalPane, HeaderTitleFromTheProgramOrTheFolder) {
  PanesRig rig;
  const std::filesystem::path home = rig.home.path();
  // The home path with a "2" added starts with the same characters but lies outside home.
  // Shortening by a plain prefix would title it "~2"; the full path is expected.
  const std::filesystem::path sibling = home.string() + "2";
  std::filesystem::create_directory(sibling);
  struct Case {
    std::string folder;
    std::string title;
  };
  // The missing folder gets "~" because the shell then opens in the home folder.
  const std::vector<Case> cases{
      {home.string(), "~"},
      {sibling.string(), sibling.string()},
      {(rig.work.path() / "missing").string(), "~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // The element's index makes a session id of its own for each case, "s-0" to "s-2", so no case
    // finds the shell of the one before.
    PaneWindow window(rig, session(c.folder, "s-" + std::to_string(&c - cases.data())));
    ASSERT_NE(window.shellTab(), nullptr);
    EXPECT_EQ(window.shellTab()->titleLabel()->fullText().toStdString(), c.title);
  }
  std::filesystem::remove(sibling);

  PaneWindow window(rig, session(rig.work.path()));
  TerminalView* view = window.shellTab()->host()->view();
  ASSERT_TRUE(promptShown(view));
  // The shell's printf turns \e and \a into the escape sequence that sets a terminal's title. The
  // echoed command holds just the backslashes, so the title can change only when the program runs.
  view->sendText("printf '\\e]2;build\\a'\r");
  ASSERT_TRUE(test::pumpUntil([&] { return window.shellTab()->titleLabel()->fullText() == "build"; }));
}

TEST(TerminalPane, AgentTabStatesAndTheWaitingCommand) {
  PanesRig rig;
  PaneWindow window(rig, session(rig.work.path()));
  // Qt reports no focus widget while no window of the application is active, and the focus check
  // further down needs one.
  window.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window));
  window.choose("에이전트");
  AgentTab* tab = window.agentTab();
  ASSERT_NE(tab, nullptr);
  EXPECT_FALSE(tab->emptyPart()->isHidden());
  EXPECT_TRUE(tab->commandPart()->isHidden());
  EXPECT_EQ(tab->emptyTitle()->text(), "에이전트가 실행하는 명령이 여기에 보입니다.");
  EXPECT_EQ(tab->emptyNote()->text(),
            "sudo 비밀번호나 확인 질문처럼 입력이 필요하면 이 탭이 열리고, 여기서 직접 입력합니다. 화면에 보이는 "
            "입력은 명령 출력과 함께 모델에 전달될 수 있고, 비밀번호처럼 화면에 나오지 않는 입력은 전달되지 "
            "않습니다.");

  // Back on the shell tab when the command starts to wait: the store brings the Agent tab forward.
  window.choose("셸 1");
  auto call = rig.bash({{"command", "printf 'Password: '; read -s x; echo ok"}});
  // The newline keeps the match to output at the start of a line, not the same word inside the
  // command's text.
  ASSERT_TRUE(rig.waitForOutput("\nPassword:"));
  EXPECT_EQ(window.labels(), (QStringList{"셸 1", "에이전트"}));
  window.choose("에이전트");
  tab = window.agentTab();
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(tab->emptyPart()->isHidden());
  EXPECT_EQ(tab->commandLabel()->fullText(), "printf 'Password: '; read -s x; echo ok");
  // Running but not yet waiting: the spinner alone shows, with neither the waiting nor the end
  // label.
  EXPECT_FALSE(tab->spinner()->isHidden());
  EXPECT_TRUE(tab->waitingLabel()->isHidden());
  EXPECT_TRUE(tab->endLabel()->isHidden());
  EXPECT_EQ(tab->host()->view(), rig.current()->view());

  window.choose("셸 1");
  // Waiting is judged by the rig's clock, which moves only when told to; 0.6 is enough to cross
  // the limit without real time passing.
  rig.time.advanceBy(0.6);
  ASSERT_TRUE(rig.agent().waiting());
  EXPECT_EQ(window.selected(), "에이전트 ● 입력 대기");
  // The store has switched tabs by itself, so the Agent tab is fetched anew.
  tab = window.agentTab();
  ASSERT_NE(tab, nullptr);
  EXPECT_FALSE(tab->waitingLabel()->isHidden());
  EXPECT_EQ(tab->waitingLabel()->text(), "입력을 기다립니다 — 여기서 입력하세요");
  EXPECT_TRUE(drawsIn(tab->waitingLabel(), QColor(0x8A5A12)));
  EXPECT_TRUE(tab->spinner()->isHidden());
  // Focus must land in the command's terminal, or the user's typing would go elsewhere.
  ASSERT_TRUE(test::pumpUntil([&] { return QApplication::focusWidget() == rig.current()->view(); }));

  rig.current()->view()->sendText("x\r");
  // The prompt has no newline and read -s does not echo, so "ok" follows directly and the typed x
  // is absent from what the agent receives.
  EXPECT_EQ(rig.await(call).content, "Password: ok\n");
  ASSERT_TRUE(test::pumpUntil([&] { return !tab->endLabel()->isHidden(); }));
  EXPECT_EQ(window.selected(), "에이전트");
  EXPECT_EQ(tab->endLabel()->text(), "끝남");
  EXPECT_TRUE(tab->spinner()->isHidden());
  EXPECT_TRUE(tab->waitingLabel()->isHidden());
}

}  // namespace
}  // namespace quv::app
