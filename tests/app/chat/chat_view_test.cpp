/*
 * Runs the chat column over a real model and a session store in a temporary home, and checks what
 * it shows as a session is selected, read, opened and filled. Listing and reading finish in the
 * background, so the tests wait for the model's state before they look at the widgets. States that
 * pass too quickly, or that come from elsewhere, are written into the model by hand. Other tests
 * cover the placement of rows in a column shown late, the preview bar for a session in use, the
 * folder line of the welcome panel and dropped files.
 */
#include "app/chat/chat_view.h"

#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <filesystem>

#include "app/chat/chat_welcome.h"
#include "app/chat/session_preview_bar.h"
#include "app/chat/transcript_view.h"
#include "app/controls/elided_label.h"
#include "app/model/app_model.h"
#include "app/style/quv_button.h"
#include "core/workspace/workspace.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"

namespace quv::app {
namespace {

// The column is declared after the model and the view, so it is destroyed before them. A test adds
// its sessions first and then calls make, so that the new model finds them in the store.
struct ColumnFixture {
  std::unique_ptr<test::TestEnv> t = test::makeTestEnv();
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<AppModel> model;
  std::unique_ptr<ChatView> chat;

  // The settings path points into the test's own home, so settings of the machine cannot change
  // the result.
  ColumnFixture() { t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json"; }
  SessionMeta add(const std::string& folder = "project") {
    const auto path = t->home.path() / folder;
    std::filesystem::create_directories(path);
    // The session goes through a store on the same data root as the model, so it is a real one
    // that the model can list, read and open.
    SessionStore store(t->env.paths.dataRoot);
    return *store.create(path.string(), "model", "default", t->clock->now());
  }
  ChatView& make(ChatViewSlots parts = {}) {
    model = std::make_unique<AppModel>(t->env);
    chat = std::make_unique<ChatView>(*model, *view, std::move(parts));
    chat->resize(900, 700);
    chat->show();
    settle();
    return *chat;
  }
  void settle() const {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  // Waits up to 2 s for `done`, letting background work land.
  template <class F>
  bool waitFor(F done) {
    // 400 waits of 5 ms make the 2 s. The loop ends as soon as the condition holds.
    for (int i = 0; i < 400 && !done(); ++i) QTest::qWait(5);
    settle();
    // The condition is asked again after settling, so the result tells the state as it is on
    // return, also when the time ran out.
    return done();
  }
  // Running out of time is not reported here; the checks after the call would show it.
  void waitRead() { waitFor([&] { return !model->isOpening(); }); }
  // A failure is recorded, but it leaves only this helper and not the calling test.
  void waitListed() { ASSERT_TRUE(waitFor([&] { return !model->state().sessions->empty(); })); }
};

TEST(ChatView, BottomAreaAndOverlayFollowTheSessionsState) {
  ColumnFixture f;
  const SessionMeta a = f.add();
  ChatView& chat = f.make();
  f.waitListed();
  // Nothing selected: no bottom, no overlay.
  EXPECT_EQ(chat.bottom(), ChatView::Bottom::none);
  EXPECT_EQ(chat.overlay(), ChatView::Overlay::none);

  // Selected, not open: the preview bar; the busy indicator while it is read, then the welcome panel.
  f.model->setSelectedID(a.id);
  f.waitRead();
  EXPECT_EQ(chat.bottom(), ChatView::Bottom::preview);
  EXPECT_EQ(chat.overlay(), ChatView::Overlay::welcome);
  // Set by hand, so that the busy indicator can be seen without racing against a read that may
  // already be over.
  f.model->state().loadingSession = a.id;
  f.settle();
  EXPECT_EQ(chat.overlay(), ChatView::Overlay::busy);
  f.model->state().loadingSession = std::nullopt;
  f.settle();
  EXPECT_EQ(chat.overlay(), ChatView::Overlay::welcome);
  ASSERT_NE(chat.previewBar(), nullptr);
  EXPECT_EQ(chat.previewBar()->sessionID(), a.id);

  // Opened: live runs, composer and status bar slots; still welcome while empty.
  f.model->openSession(a.id);
  ASSERT_TRUE(f.waitFor([&] { return f.model->selectedIsOpen() && !f.model->isOpening(); }));
  EXPECT_EQ(chat.bottom(), ChatView::Bottom::open);
  // The preview bar is gone and not merely hidden, so a pointer to it must not be kept across
  // opening.
  EXPECT_EQ(chat.previewBar(), nullptr);
  // The parts are found by their object names, so renaming one in the view breaks this lookup.
  for (const char* name : {"LiveRunsPanel", "Composer", "StatusBar"}) {
    EXPECT_NE(chat.bottomArea()->findChild<QWidget*>(QString::fromUtf8(name)), nullptr) << name;
  }
  EXPECT_EQ(chat.overlay(), ChatView::Overlay::welcome);

  // With an item: no overlay.
  chat.draft().text = "초안";
  f.model->editTranscript(a.id, [](ChatTranscript& transcript) { transcript.addNotice("알림"); });
  f.settle();
  EXPECT_EQ(chat.overlay(), ChatView::Overlay::none);
  EXPECT_EQ(chat.transcript()->rowIds().size(), 1u);

  // Back to no selection: the draft stays with the column.
  f.model->setSelectedID(std::nullopt);
  f.settle();
  EXPECT_EQ(chat.bottom(), ChatView::Bottom::none);
  EXPECT_EQ(chat.draft().text, "초안");
}

// The window makes the column anew for each session it switches to. A column made while the session's
// transcript is already at hand (a cached read, a running session) draws it only once it is shown: its rows
// are then placed as in a column that was shown before its transcript came.
TEST(ChatView, AColumnMadeWithItsTranscriptAtHandPlacesItsRowsAsOneShownFirst) {
  ColumnFixture f;
  const SessionMeta a = f.add();
  const SessionStore store(f.t->env.paths.dataRoot);
  for (int turn = 0; turn < 12; ++turn) {
    const std::string n = std::to_string(turn);
    for (const SessionEvent& event : {
             SessionEvent::message({Role::user, {TextBlock{"question " + n}}}),
             SessionEvent::message({Role::assistant,
                                    {ThinkingBlock{"thinking about " + n, std::nullopt},
                                     TextBlock{"**Answer** " + n + " for the project"}}}),
         }) {
      // The events are written before the model exists, so the transcript comes from disk when the
      // session is read.
      ASSERT_TRUE(store.append(event, a.id));
    }
  }
  ChatView& first = f.make();
  f.waitListed();
  f.model->openSession(a.id);
  ASSERT_TRUE(f.waitFor([&] { return f.model->selectedIsOpen() && !f.model->isOpening(); }));
  // Takes the top of each row together with the whole content height, so a difference in any row,
  // or only below the last one, makes the pairs unequal.
  const auto placed = [](const ChatView& chat) {
    std::vector<std::optional<int>> tops;
    for (const std::int64_t id : chat.transcript()->rowIds()) tops.push_back(chat.transcript()->rowTop(id));
    return std::pair(tops, chat.transcript()->contentHeight());
  };
  const auto shownFirst = placed(first);
  // Twelve questions alone would give 12 rows, so more than 12 means that replies are there as
  // well, and the comparison below is not one of two empty lists.
  ASSERT_GT(shownFirst.first.size(), 12u);

  ChatView later(*f.model, *f.view, {});
  EXPECT_TRUE(later.transcript()->rowIds().empty()) << "no rows before the column is shown";
  // Text wraps by width and so decides the row heights, therefore the second column gets the size
  // of the first before it is shown.
  later.resize(first.size());
  later.show();
  f.settle();
  EXPECT_EQ(placed(later), shownFirst);
}

TEST(SessionPreviewBar, ASessionInUseCannotBeOpenedAndReturnOpensOnceReleased) {
  ColumnFixture f;
  const SessionMeta a = f.add();
  ChatView& chat = f.make();
  f.waitListed();
  f.model->setSelectedID(a.id);
  f.waitRead();
  // Marks the session as held elsewhere through the state alone; no second program takes part.
  f.model->state().sessionsInUse = StringSet{a.id};
  f.settle();
  SessionPreviewBar* bar = chat.previewBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->openButton()->isEnabled());
  EXPECT_EQ(bar->hint()->text().toStdString(),
            "다른 quv-mac이 쓰고 있어 열 수 없습니다. 목록 메뉴의 \"복사해 이어 가기\"로 복사본에서 이어 가세요.");
  chat.activateWindow();
  // Qt shortcuts work only in an active window. Without this wait, a Return that did nothing would
  // not show that the session was refused.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&chat));
  QTest::keyClick(&chat, Qt::Key_Return);
  // This wait is meant to run its full 2 s, giving an opening that should not happen the time to
  // show up.
  f.waitFor([&] { return f.model->selectedIsOpen(); });
  EXPECT_FALSE(f.model->selectedIsOpen());

  f.model->state().sessionsInUse = StringSet{};
  // Releasing the session updates the same bar, so the pointer taken above still holds.
  f.settle();
  EXPECT_TRUE(bar->openButton()->isEnabled());
  EXPECT_EQ(bar->hint()->text().toStdString(),
            "열면 이어서 대화하고 다른 세션에서 요청을 받습니다. 목록에서 더블클릭하거나 Enter로도 엽니다.");
  QTest::keyClick(&chat, Qt::Key_Return);
  EXPECT_TRUE(f.waitFor([&] { return f.model->selectedIsOpen(); }));
}

// The home folder must match as a whole path component: "/home/anna/src" begins with the letters
// of "/home/ann" but keeps its full path, and the home folder itself becomes a bare tilde.
TEST(ChatWelcome, FolderUnderHomeTakesATildeAndALongOneLosesItsMiddle) {
  auto view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  struct Case {
    const char* folder;
    const char* shown;
  };
  const Case cases[] = {{"/home/ann/src/app", "~/src/app"}, {"/home/ann", "~"}, {"/home/anna/src", "/home/anna/src"},
                        {"/srv/work", "/srv/work"}};
  for (const Case& c : cases) {
    ChatWelcome welcome(*view, c.folder, "/home/ann");
    // This reads the full text, before any shortening, so the result does not depend on the width
    // of the label.
    EXPECT_EQ(welcome.folder()->fullText().toStdString(), c.shown) << c.folder;
  }
  const std::string longFolder = "/home/ann/" + std::string(120, 'm') + "/end";
  ChatWelcome welcome(*view, longFolder, "/home/ann");
  welcome.resize(900, 600);
  welcome.show();
  QCoreApplication::processEvents();
  EXPECT_LE(welcome.sizeHint().width(), ChatWelcome::kMaxWidth);
  // The panel shrinks to the width it asked for, which is capped, so the 120 letters cannot fit
  // and the label has to shorten them.
  welcome.resize(welcome.sizeHint());
  QCoreApplication::processEvents();
  // Unlike above, this is the text as drawn. Both ends survive, the tilde at the front and "/end"
  // at the back, so the cut lies in the middle.
  const std::string shown = welcome.folder()->text().toStdString();
  EXPECT_TRUE(shown.starts_with("~/mm")) << shown;
  EXPECT_TRUE(shown.ends_with("m/end")) << shown;
  EXPECT_NE(shown.find("…"), std::string::npos) << shown;
}

TEST(ChatView, DroppedFilesGoToTheDraftOneByOneInOrder) {
  ColumnFixture f;
  std::vector<std::string> calls;
  ChatViewSlots parts;
  // The slot is called once per path, so a drop of three files gives three calls, each with one
  // entry.
  parts.addFiles = [&](AppModel&, ChatDraft& draft, const std::vector<std::string>& paths) {
    ASSERT_EQ(paths.size(), 1u);
    calls.push_back(paths[0]);
    draft.text += "@" + paths[0] + " ";
  };
  ChatView& chat = f.make(std::move(parts));
  int told = 0;
  // Set on the draft from outside, as a listener would do it. The slot changes the text three
  // times, yet the count must end at one.
  chat.draft().edited = [&] { ++told; };

  QMimeData mime;
  // Four addresses go in and three paths come out: the web page is not a local file and is left
  // out. The folder keeps its closing slash.
  mime.setUrls({QUrl::fromLocalFile("/w/a.txt"), QUrl("https://example.com/page"), QUrl::fromLocalFile("/w/b c.png"),
                QUrl::fromLocalFile("/w/src/")});
  const QPoint inside = chat.rect().center();
  QDragEnterEvent enter(inside, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // The events are sent straight to the widget, first the enter and then the drop, in the order of
  // a real drag.
  QApplication::sendEvent(&chat, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(inside, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&chat, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(calls, (std::vector<std::string>{"/w/a.txt", "/w/b c.png", "/w/src/"}));
  EXPECT_EQ(chat.draft().text, "@/w/a.txt @/w/b c.png @/w/src/ ");
  EXPECT_EQ(told, 1) << "the composer hears of the change once";

  // A drag of no files is not the column's.
  QMimeData text;
  text.setText("words");
  QDragEnterEvent other(inside, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  // Cleared by hand, so the check below does not rest on the state a new event starts with.
  other.setAccepted(false);
  QApplication::sendEvent(&chat, &other);
  EXPECT_FALSE(other.isAccepted());
  // Still the three calls from the drop: a drag that only enters adds nothing.
  EXPECT_EQ(calls.size(), 3u);
}

}  // namespace
}  // namespace quv::app
