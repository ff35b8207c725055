/*
 * Runs the whole Composer widget with simulated keys, clicks and pastes, and checks what the slash
 * menu, the history search bar and the queued list show. Events go to the real input or search
 * field, and results are read from the widgets, the shared draft and the recording model. The
 * composer has to be shown, active and focused before the keys are sent, which the fixture sees
 * to. Changes made directly on the model reach the widgets through refresh.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "app/composer/composer.h"
#include "app/composer/history_search_bar.h"
#include "app/composer/menu_row.h"
#include "app/composer/queued_list.h"
#include "app/composer/slash_menu.h"
#include "app/platform/view_env.h"
#include "recording_composer_model.h"
#include "support/app/recording_notifier.h"

namespace quv::app {
namespace {

// The composer is given references to view, model and draft. It is declared last so that it is
// destroyed first, while they still exist.
struct Fixture {
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  test::RecordingComposerModel model;
  ComposerDraft draft;
  std::unique_ptr<Composer> composer;
  Fixture() {
    composer = std::make_unique<Composer>(model, draft, *view);
    composer->resize(720, 400);
    composer->show();
    // Keyboard focus belongs to the active window, so without this the focus checks further down
    // could not hold.
    QApplication::setActiveWindow(composer.get());
    composer->input().setFocus();
  }
  MessageInput& input() const { return composer->input(); }
  SlashMenu& slash() const { return *composer->findChild<SlashMenu*>("slashMenu"); }
  void key(Qt::Key key, int times = 1) {
    for (int i = 0; i < times; ++i) QTest::keyClick(&input(), key);
  }
  // The rows shown as "/word", the highlighted one in brackets.
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    // A hidden menu gives an empty list, which is how the tests recognise a closed one.
    if (slash().isHidden()) return out;
    for (auto* row : slash().shownRows()) {
      const std::string word = row->main().toStdString();
      out.push_back(row->highlighted() ? "[" + word + "]" : word);
    }
    return out;
  }
};

TEST(SlashMenu, ShowsTenRowsAroundTheHighlight) {
  Fixture f;
  QTest::keyClicks(&f.input(), "/");
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"[/help]", "/goal", "/clear", "/compact", "/context", "/recap",
                                                "/config", "/restart", "/update", "/cost"}));
  // Ten steps down from the first row reach the eleventh command. The window of ten moves just far
  // enough to show it, so /help drops out and /goal leads.
  f.key(Qt::Key_Down, 10);
  EXPECT_EQ(f.rows().front(), "/goal");
  EXPECT_EQ(f.rows().back(), "[/doctor]");

  Fixture g;
  QTest::keyClicks(&g.input(), "/");
  // Up from the first row wraps round to the last command, and the window jumps to the end of the
  // list.
  g.key(Qt::Key_Up);
  EXPECT_EQ(g.rows().front(), "/hooks");
  EXPECT_EQ(g.rows().back(), "[/workflow]");
  EXPECT_EQ(g.input().text(), "/");  // the keys moved the highlight only
}

TEST(SlashMenu, MatchesCaseInsensitivelyAndClosesOnSpacesAndMisses) {
  const std::vector<std::string> co = {"[/compact]", "/context", "/config", "/cost"};
  for (const char* typed : {"/co", "/CO"}) {
    Fixture f;
    QTest::keyClicks(&f.input(), typed);
    EXPECT_EQ(f.rows(), co) << typed;
  }
  // A word that matches nothing closes the menu, as does a space after the slash or the command.
  // The slash must also open the text, so "hi /co" shows no rows.
  for (const char* typed : {"/zz", "/ ", "/help ", "hi /co"}) {
    Fixture f;
    QTest::keyClicks(&f.input(), typed);
    EXPECT_TRUE(f.rows().empty()) << typed;
  }
}

// Return has two meanings: on a partly typed word it completes it as Tab does, and on a complete
// command it runs it. The history tells them apart, since a command enters it only when it runs.
TEST(SlashMenu, TabAndReturnCompleteAndReturnRunsACompleteCommand) {
  Fixture f;
  QTest::keyClicks(&f.input(), "/co");
  f.key(Qt::Key_Down);
  f.key(Qt::Key_Tab);
  EXPECT_EQ(f.input().text(), "/context ");
  // The caret goes behind the added space, 8 characters plus 1, and that space is also what closes
  // the menu.
  EXPECT_EQ(f.input().caret(), 9u);
  EXPECT_TRUE(f.rows().empty());

  Fixture g;
  QTest::keyClicks(&g.input(), "/he");
  g.key(Qt::Key_Return);
  EXPECT_EQ(g.input().text(), "/help ");
  EXPECT_TRUE(g.model.history.entries().empty()) << "no command ran";

  Fixture h;
  QTest::keyClicks(&h.input(), "/help");
  h.key(Qt::Key_Return);
  EXPECT_EQ(h.model.history.entries(), std::vector<std::string>{"/help"}) << "the command ran";
}

TEST(SlashMenu, EscapeHidesUntilTheNextChangeAndAClickOnlyWrites) {
  Fixture f;
  QTest::keyClicks(&f.input(), "/co");
  f.key(Qt::Key_Down);
  f.key(Qt::Key_Escape);
  EXPECT_TRUE(f.rows().empty());
  QTest::keyClicks(&f.input(), "n");
  EXPECT_EQ(f.rows(), (std::vector<std::string>{"[/context]", "/config"}));

  // Row 1 is /config, which is not highlighted, so the click must act on the row under it and not
  // on the highlight.
  f.slash().shownRows()[1]->click();
  EXPECT_EQ(f.input().text(), "/config ");
  EXPECT_EQ(f.input().caret(), 8u);
  EXPECT_TRUE(f.model.history.entries().empty()) << "no command ran";
  EXPECT_TRUE(f.input().hasFocus());
}

TEST(ComposerKeys, GeneralRowsThroughTheInput) {
  Fixture f;
  f.model.history.record("earlier");
  QTest::keyClicks(&f.input(), "now");
  f.key(Qt::Key_Up);
  EXPECT_EQ(f.input().text(), "earlier");
  EXPECT_EQ(f.input().caret(), 7u);
  f.key(Qt::Key_Down);
  EXPECT_EQ(f.input().text(), "now");
  f.key(Qt::Key_Down);  // no walk: the input keeps its caret handling
  EXPECT_EQ(f.input().text(), "now");

  // A long paste stands as its placeholder, goes out whole and leaves with one Backspace.
  QApplication::clipboard()->setText(QString(501, QLatin1Char('y')));
  f.input().paste();
  // The widget and the draft must agree on the placeholder, because the draft is what gets sent.
  EXPECT_EQ(f.input().text(), "now[Pasted text #1]");
  EXPECT_EQ(f.draft.text, "now[Pasted text #1]");
  f.key(Qt::Key_Backspace);
  EXPECT_EQ(f.input().text(), "now");
  EXPECT_EQ(f.input().caret(), 3u);
  f.key(Qt::Key_Backspace);  // one character, as usual
  EXPECT_EQ(f.input().text(), "no");
}

TEST(HistorySearchBar, EdgeList) {
  Fixture f;
  // Recorded from oldest to newest, so a search for "git" meets "git log" first and "git status"
  // after it.
  f.model.history.record("git status");
  f.model.history.record("two\nlines");
  f.model.history.record("git log");
  QTest::keyClicks(&f.input(), "draft");
  // The bar exists before it is opened, so one lookup serves every opening below.
  auto* bar = f.composer->findChild<HistorySearchBar*>("historySearchBar");
  QTest::keyClick(&f.input(), Qt::Key_R, Qt::ControlModifier);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->field()->hasFocus());
  EXPECT_EQ(bar->field()->placeholderText(), QStringLiteral("이전 입력 찾기"));
  EXPECT_EQ(bar->older()->toolTip(), QStringLiteral("더 이전 것 찾기 (Ctrl+R)"));
  QTest::keyClick(bar->field(), Qt::Key_Return);  // at once: the draft unchanged
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(f.draft.text, "draft");

  QTest::keyClick(&f.input(), Qt::Key_R, Qt::ControlModifier);
  QTest::keyClicks(bar->field(), "zzz");
  EXPECT_EQ(bar->shown()->text(), QStringLiteral("(no match)"));
  // Return without a match closes the bar and must not write "(no match)" into the draft.
  QTest::keyClick(bar->field(), Qt::Key_Return);
  EXPECT_EQ(f.draft.text, "draft");

  QTest::keyClick(&f.input(), Qt::Key_R, Qt::ControlModifier);
  QTest::keyClicks(bar->field(), "git");
  EXPECT_EQ(bar->shown()->text(), QStringLiteral("git log"));
  // The field has the focus now, so the second Ctrl+R is sent there and steps to the next older
  // match.
  QTest::keyClick(bar->field(), Qt::Key_R, Qt::ControlModifier);  // older, while open
  EXPECT_EQ(bar->shown()->text(), QStringLiteral("git status"));
  bar->older()->click();  // at the oldest match: stays
  EXPECT_EQ(bar->shown()->text(), QStringLiteral("git status"));
  QTest::keyClick(bar->field(), Qt::Key_Escape);
  EXPECT_EQ(f.draft.text, "draft");

  QTest::keyClick(&f.input(), Qt::Key_R, Qt::ControlModifier);
  QTest::keyClicks(bar->field(), "lines");
  // The line break is replaced for display only. Return writes the entry itself, with its real
  // break.
  EXPECT_EQ(bar->shown()->text(), QStringLiteral("two ⏎ lines"));
  QTest::keyClick(bar->field(), Qt::Key_Return);
  EXPECT_EQ(f.draft.text, "two\nlines");
  EXPECT_EQ(f.input().text(), "two\nlines");
}

TEST(QueuedList, FiveQueuedShowThreeLinesAndTheRest) {
  Fixture f;
  f.model.running = true;
  // The second text begins with an empty line: its row shows the first line that has text, and "…"
  // marks the rest. Five messages less the three shown leave the "+2" of the last row.
  f.model.queuedTexts = {"one", "\ntwo\nmore", "three", "four", "five"};
  f.composer->refresh();
  auto* list = f.composer->findChild<QueuedList*>("queuedList");
  ASSERT_TRUE(list->isVisible());
  EXPECT_EQ(list->header()->text(), QStringLiteral("대기 중 5개 (↑ 고치기 · Ctrl+↩ 바로 보내기)"));
  EXPECT_EQ(list->shownLines(), (QStringList{"  one", "  two …", "  three", "  … +2개 더"}));
  EXPECT_EQ(list->sendNowButton()->toolTip(),
            QStringLiteral("대기 중인 메시지와 입력 중인 글을 합쳐 지금 보냅니다 (Ctrl+↩)"));
  // The draft is empty, so nothing follows "sendNow "; the queued texts are left to the model.
  list->sendNowButton()->click();
  EXPECT_EQ(f.model.calls.back(), "sendNow ");
}

}  // namespace
}  // namespace quv::app
