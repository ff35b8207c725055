/*
 * Checks the sidebar's session list at three levels: the item model alone, the list widget over an
 * app model, and the list inside the window's content. The model tests pass a SessionListState and
 * a time to setState, then read rows back through roles and count signals. The widget tests store
 * sessions on disk first, build the model and list over them, act by mouse or through the app
 * model, and let the event loop run before looking. What the list shows of the account and of
 * unread requests comes through its feed, which some tests override and then refresh.
 */
#include "app/sidebar/session_list.h"

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>

#include <filesystem>

#include "app/shell/content_view.h"
#include "app/sidebar/session_list_texts.h"
#include "app/model/account_rig.h"
#include "app/style/quv_style.h"
#include "core/workspace/workspace.h"
#include "app/model/dispatch/dispatch_model.h"
#include "support/app/recording_notifier.h"
#include "support/app/recording_topics.h"
#include "support/app/test_env.h"
#include "support/scoped_env.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;
using Age = open_sessions::Age;
using Kind = SessionListModel::Kind;
using Role = SessionListModel::Role;
using RowState = open_sessions::RowState;

// Passed explicitly to each model and list, so the day groups do not depend on the time zone of
// the machine running the tests.
constexpr std::string_view kZone = "Asia/Seoul";

// A role without a value yields an invalid QVariant, which reads here as an empty string; where
// absence itself matters, a test asks isValid() instead.
std::string text(const QModelIndex& index, int role = Qt::DisplayRole) {
  return index.data(role).toString().toStdString();
}

// The title is derived from the id, so "t1" shows as "제목 t1" and an expected title tells which
// entry a row was drawn from.
SessionMeta meta(std::string id, WallTime updated, std::string cwd = "/home/ann/src") {
  SessionMeta m;
  m.id = std::move(id);
  m.cwd = std::move(cwd);
  m.title = "제목 " + m.id;
  m.updatedAt = updated;
  return m;
}

// 2027-01-15 12:00 in Seoul.
const WallTime kNow = WallTime{std::chrono::seconds{1'800'000'000}};

// One state that reaches four groups at once. The ages of 30 seconds, 2 hours 5 minutes, 8 days
// and 40 days spread the closed sessions over today, month and older, while p1 is open and so
// leaves the age groups despite being 400 days old.
TEST(SessionListModel, GroupsOpenSessionsFirstThenByAgeAndShowsEachRowsTexts) {
  SessionListModel model("/home/ann", std::string(kZone));
  SessionListState state;
  auto older = meta("o1", kNow - 24h * 40);
  auto month = meta("m1", kNow - 24h * 8, "/home/anna/src");
  auto fork = meta("t2", kNow - 2h - 5min, "/home/ann");
  fork.forkedFrom = "abcdef0123456789";
  // Without a title the row falls back to "새 세션", checked below on the second row of today.
  fork.title.reset();
  auto today = meta("t1", kNow - 30s);
  auto opened = meta("p1", kNow - 24h * 400);
  state.sessions = {today, fork, month, older, opened};
  // "gone" matches no session in the list, so it must yield no row: the open section ends up with
  // p1 alone.
  state.openIDs = {"gone", "p1"};
  state.running = {"p1", "o1"};  // a closed session with a run is still closed
  state.inUse = {"m1"};
  state.unread = {{"t2", 3}};
  model.setState(state, kNow);

  // Open section, today, last 30 days, older.
  ASSERT_EQ(model.rowCount(), 4);
  const QModelIndex open = model.index(0, 0);
  EXPECT_EQ(text(open), "열린 세션");
  EXPECT_EQ(static_cast<Kind>(open.data(Role::kindRole).toInt()), Kind::openHeader);
  ASSERT_EQ(model.rowCount(open), 1);
  EXPECT_EQ(text(model.index(0, 0, open), Role::idRole), "p1");
  EXPECT_EQ(static_cast<RowState>(model.index(0, 0, open).data(Role::stateRole).toInt()), RowState::running);

  const QModelIndex todayHeader = model.headerIndex(Age::today);
  // Rows run newest first here: t1 at 30 seconds, then t2 at 2 hours 5 minutes.
  ASSERT_EQ(model.rowCount(todayHeader), 2);
  const QModelIndex first = model.index(0, 0, todayHeader);
  EXPECT_EQ(text(first), "제목 t1");
  EXPECT_EQ(text(first, Role::folderRole), "~/src");
  EXPECT_EQ(text(first, Role::timeRole), "30초 전");
  // t1 was not forked, so the role must be invalid rather than an empty text.
  EXPECT_FALSE(first.data(Role::forkRole).isValid());
  const QModelIndex second = model.index(1, 0, todayHeader);
  EXPECT_EQ(text(second), "새 세션");
  EXPECT_EQ(text(second, Role::folderRole), "~");
  EXPECT_EQ(text(second, Role::timeRole), "2시간 5분 전");
  // Only the first eight characters of the source id are shown: "abcdef0123456789" becomes
  // "abcdef01".
  EXPECT_EQ(text(second, Role::forkRole), "abcdef01의 복사본");
  EXPECT_EQ(second.data(Role::unreadRole).toInt(), 3);

  // Only a whole path component is the home folder.
  const QModelIndex monthRow = model.index(0, 0, model.headerIndex(Age::month));
  // "/home/anna/src" begins with the characters of "/home/ann", so a plain prefix test would
  // wrongly shorten it to "~a/src".
  EXPECT_EQ(text(monthRow, Role::folderRole), "/home/anna/src");
  EXPECT_TRUE(monthRow.data(Role::inUseRole).toBool());
  const QModelIndex olderRow = model.index(0, 0, model.headerIndex(Age::older));
  EXPECT_EQ(static_cast<RowState>(olderRow.data(Role::stateRole).toInt()), RowState::closed);

  // Headers: month and older start folded.
  EXPECT_EQ(text(todayHeader, Qt::AccessibleTextRole), "오늘, 펼침");
  // A folded header also speaks its session count, since its rows are hidden; an expanded one says
  // just its name and state. The open section's header has no fold state to speak.
  EXPECT_EQ(text(model.headerIndex(Age::month), Qt::AccessibleTextRole), "지난 30일, 접힘, 세션 1개");
  EXPECT_EQ(text(todayHeader, Qt::ToolTipRole), "접기");
  EXPECT_EQ(text(model.headerIndex(Age::older), Qt::ToolTipRole), "펼치기");
  EXPECT_EQ(text(open, Qt::AccessibleTextRole), "열린 세션");
}

// A change that leaves each session in its group is reported row by row, which keeps indexes
// valid; a change of grouping resets the whole model.
TEST(SessionListModel, SameGroupingChangesOnlyTouchedRowsAndRegroupingResets) {
  SessionListModel model("/home/ann", std::string(kZone));
  SessionListState state;
  state.sessions = {meta("a", kNow - 1h), meta("b", kNow - 2h), meta("c", kNow - 3h)};
  model.setState(state, kNow);
  // The spies are made after the first setState, so the initial fill is not counted.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

  state.unread = {{"b", 1}};
  state.waiting = {"c"};  // not open: the row's state stays closed, nothing to repaint
  // Selection is also changed here, yet the single dataChanged expected below is for b's unread
  // count, so a new selection alone repaints no row.
  state.selectedID = "a";
  model.setState(state, kNow + 10min);  // later, but the shown times belong to the refresh timer
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(text(changed[0][0].value<QModelIndex>(), Role::idRole), "b");
  EXPECT_EQ(reset.size(), 0);

  // Opening c moves it from today into a new open section at the top, which changes the grouping
  // and so takes the reset path.
  state.openIDs = {"c"};
  model.setState(state, kNow);
  EXPECT_EQ(reset.size(), 1);
  EXPECT_EQ(text(model.index(0, 0)), "열린 세션");
}

// refreshTimes gets the rows to look at, emits dataChanged for those whose time text differs, and
// returns the wait until the next text change.
TEST(SessionListModel, TimeRefreshRepaintsOnlyRowsWhoseTextChangedAndSaysWhenNext) {
  SessionListModel model("/home/ann", std::string(kZone));
  SessionListState state;
  state.sessions = {meta("a", kNow - 30s), meta("b", kNow - 2h - 5min)};
  model.setState(state, kNow);
  const QModelIndex header = model.headerIndex(Age::today);
  const std::vector<QModelIndex> rows{model.index(0, 0, header), model.index(1, 0, header)};
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // The time equals the one given to setState, so no text differs yet. The wait is the shortest
  // over the rows: a changes from 30 to 31 seconds after one second, while b, shown in hours and
  // minutes, stays the same for longer.
  auto next = model.refreshTimes(kNow, rows);
  EXPECT_EQ(changed.size(), 0);
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, 1s);
  model.refreshTimes(kNow + 1s, rows);
  // Just one signal although two rows were passed: b still reads 2 hours 5 minutes.
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(text(rows[0], Role::timeRole), "31초 전");
}

TEST(SessionListModel, ARepeatedIdIsListedEachTimeWithItsFirstEntryAndOpenOnlyOnce) {
  SessionListModel model("/home/ann", std::string(kZone));
  SessionListState state;
  // Same id as the first entry but with another title, folder and age, so a row drawn from the
  // wrong entry would show it.
  auto copy = meta("a", kNow - 24h * 3, "/elsewhere");
  copy.title = "다른 제목";
  state.sessions = {meta("a", kNow - 1min), meta("b", kNow - 2min), copy};
  model.setState(state, kNow);
  // Both listings show the first entry and sort by its time.
  ASSERT_EQ(model.rowCount(), 1);
  const QModelIndex today = model.headerIndex(Age::today);
  // All three listings fall under today. By its own age of three days the copy would belong
  // elsewhere, but its id resolves to the first entry, one minute old. It keeps its place in the
  // given list, so the rows read a, b, a.
  ASSERT_EQ(model.rowCount(today), 3);
  for (int row : {0, 2}) {
    EXPECT_EQ(text(model.index(row, 0, today)), "제목 a") << row;
    EXPECT_EQ(text(model.index(row, 0, today), Role::folderRole), "~/src") << row;
  }
  EXPECT_EQ(text(model.index(1, 0, today), Role::idRole), "b");

  // Here the repeat is in the open ids. The open section lists a once, and both of its listings
  // leave today, where only b remains.
  state.openIDs = {"a", "a"};
  model.setState(state, kNow);
  ASSERT_EQ(model.rowCount(), 2);
  ASSERT_EQ(model.rowCount(model.index(0, 0)), 1);
  EXPECT_EQ(text(model.index(0, 0, model.index(0, 0))), "제목 a");
  EXPECT_EQ(model.rowCount(model.headerIndex(Age::today)), 1);
}

// The state still carries a session, so the empty model comes from signedIn alone.
TEST(SessionListModel, SignedOutShowsNothing) {
  SessionListModel model("/home/ann", std::string(kZone));
  SessionListState state;
  state.sessions = {meta("a", kNow)};
  state.signedIn = false;
  model.setState(state, kNow);
  EXPECT_EQ(model.rowCount(), 0);
}

// Stands in for the confirmation dialog: it records each question and replies with `answer` at
// once, so no test waits on a modal window. The default of false means cancel.
class ScriptedConfirmer final : public Confirmer {
 public:
  bool confirm(QWidget*, const Confirmation& question) override {
    asked.push_back(question);
    return answer;
  }
  bool answer = false;
  std::vector<Confirmation> asked;
};

// The list holds references to the model, the view and the confirmer. It is declared last so that
// it is destroyed first, while they still exist.
struct ListFixture {
  std::unique_ptr<test::TestEnv> t = test::makeTestEnv();
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<AppModel> model;
  ScriptedConfirmer confirmer;
  std::unique_ptr<SessionList> list;

  // A session in a folder of the home, updated `ago` before the clock's now.
  SessionMeta add(const std::string& title, Duration ago) {
    const auto folder = t->home.path() / "project";
    std::filesystem::create_directories(folder);
    SessionStore store(t->env.paths.dataRoot);
    auto made = *store.create(folder.string(), "model", "default", t->clock->now() - ago);
    made.title = title;
    EXPECT_TRUE(store.writeMeta(made));
    return made;
  }
  // Over the given topics; without them, over the model's stand-ins, whose account the list is told is there.
  SessionList& make(const TopicsFactory& topics = {}) {
    // The app's style, as in the app: its scroll bars are overlays.
    static Appearance styleAppearance;  // the application's style outlives every fixture
    // The style belongs to the application rather than to a fixture, so it is installed by the
    // first make() and found in place by later ones.
    if (dynamic_cast<QuvStyle*>(QApplication::style()) == nullptr) QuvStyle::install(styleAppearance);
    model = std::make_unique<AppModel>(t->env, topics);
    list = std::make_unique<SessionList>(*model, *view, confirmer, std::string(kZone));
    // Given topics bring their own account state, so the feed is left as it is; overriding it
    // would hide what those tests check.
    if (!topics) {
      list->feed().signedIn = [] { return true; };
      list->feed().refresh();
    }
    list->resize(280, 700);
    list->show();
    settle();
    return *list;
  }
  // The second round handles events that were queued while the first one ran.
  void settle() const { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }
  // Nullopt when nothing has been stored yet, and also when the stored value is not a string.
  std::optional<std::string> folded() const {
    return t->env.preferences->value("sessionListFolded").and_then([](const JSONValue& v) { return v.stringValue(); });
  }
  // In viewport coordinates, which is why the clicks in these tests are sent to the tree's
  // viewport and not to the tree.
  QRect rectOf(const QModelIndex& index) const { return list->tree()->visualRect(index); }
};

TEST(SessionList, HeaderClickFoldsAndStoresAndSelectingInAFoldedGroupUnfolds) {
  ListFixture f;
  const auto recent = f.add("오늘 것", 1h);
  const auto old = f.add("지난달 것", 24h * 10);
  SessionList& list = f.make();
  QTreeView* tree = list.tree();
  const QModelIndex today = list.listModel().headerIndex(Age::today);
  const QModelIndex month = list.listModel().headerIndex(Age::month);
  EXPECT_TRUE(tree->isExpanded(today));
  EXPECT_FALSE(tree->isExpanded(month));
  // The default folds are not written to the preferences; the value appears with the first toggle.
  EXPECT_EQ(f.folded(), std::nullopt);

  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, f.rectOf(today).center());
  EXPECT_FALSE(tree->isExpanded(today));
  // The stored value is the complete set of folded groups, not just the one clicked: month and
  // older are there by default, even though no session is in older.
  EXPECT_EQ(f.folded(), "오늘,지난 30일,이전");
  EXPECT_EQ(text(today, Qt::AccessibleTextRole), "오늘, 접힘, 세션 1개");

  // Any part of the app selects a closed session of a folded group: the group opens and is stored.
  f.model->setSelectedID(old.id);
  f.settle();
  // The header is looked up again rather than reusing `month`, since a plain QModelIndex must not
  // be kept across model changes.
  EXPECT_TRUE(tree->isExpanded(list.listModel().headerIndex(Age::month)));
  EXPECT_EQ(f.folded(), "오늘,이전");
  EXPECT_EQ(text(tree->currentIndex(), Role::idRole), old.id);
  // Folding the selected session's group again sticks when the list changes.
  list.toggle(Age::month);
  f.model->reloadSessions();
  f.settle();
  EXPECT_FALSE(tree->isExpanded(list.listModel().headerIndex(Age::month)));
  // The names are stored in group order, not in the order of folding: month was folded last but
  // stands between the other two.
  EXPECT_EQ(f.folded(), "오늘,지난 30일,이전");
  (void)recent;
}

TEST(SessionList, DoubleClickOnARowOpensItOnceAndOnAHeaderNothing) {
  ListFixture f;
  const auto session = f.add("세션", 1h);
  SessionList& list = f.make();
  QTreeView* tree = list.tree();
  int opens = 0;
  // Counts published changes of openIDs, so a second opening of the same session would show up
  // even if the final list looked the same.
  QObject::connect(&f.model->publisher(), &Publisher::changed, [&](Field field) {
    if (field.is(SessionsField::openIDs)) ++opens;
  });
  const QModelIndex header = list.listModel().headerIndex(Age::today);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, f.rectOf(header).center());
  f.settle();
  EXPECT_EQ(opens, 0);
  EXPECT_TRUE(tree->isExpanded(header));  // the first click folded, the second (the double click's) did not

  const QPoint row = f.rectOf(list.listModel().rowIndex(session.id)).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row);
  f.settle();
  EXPECT_EQ(*f.model->state().selectedID, session.id);
  EXPECT_EQ(opens, 0);  // a single click only selects
  // A triple click: a double click and one more press.
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, row);
  // The extra press follows the double click directly, with no settling between, and must not open
  // the session a second time.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row);
  f.settle();
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(*f.model->state().openIDs, std::vector<std::string>{session.id});
}

TEST(SessionList, ContextMenuStatesAndDeleteRefusalNotice) {
  ListFixture f;
  const auto a = f.add("가", 1h);
  const auto b = f.add("나", 2h);
  SessionList& list = f.make();
  f.model->openSession(a.id);
  f.model->state().sessionsInUse = StringSet{b.id};
  f.settle();
  // Separators are left out, so the expected lists hold only the commands, each with its enabled
  // state.
  auto labels = [](QMenu& menu) {
    std::vector<std::pair<std::string, bool>> out;
    for (QAction* action : menu.actions()) {
      if (!action->isSeparator()) out.emplace_back(action->text().toStdString(), action->isEnabled());
    }
    return out;
  };
  using Items = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(labels(*list.menu(a.id)), (Items{{"세션 닫기", true}, {"복사해 이어 가기", true}, {"세션 지우기…", true}}));
  // A session in use elsewhere cannot be opened here, but it can still be copied and deleted.
  EXPECT_EQ(labels(*list.menu(b.id)), (Items{{"세션 열기", false}, {"복사해 이어 가기", true}, {"세션 지우기…", true}}));

  // Running: closing is disabled and deleting gives the notice without a question.
  f.model->state().runs.modify([&](auto& runs) { runs[a.id] = nullptr; });
  f.settle();
  // The run stored for a is a null pointer, so the presence of its key is enough to count as
  // running.
  EXPECT_EQ(labels(*list.menu(a.id)).front(), (std::pair<std::string, bool>{"세션 닫기", false}));
  list.askDelete(a.id);
  EXPECT_TRUE(f.confirmer.asked.empty());
  EXPECT_EQ(*f.model->state().notice, "실행 중에는 세션을 지울 수 없습니다.");
  // Takes the null entry out again before the fixture tears the model down.
  f.model->state().runs.modify([&](auto& runs) { runs.clear(); });
}

TEST(SessionList, ConfirmedDeleteMovesTheFolderToTheTrashAndCancelKeepsIt) {
  ListFixture f;
  // The trash lives under XDG_DATA_HOME, so pointing it into the temporary home keeps the test out
  // of the user's real trash and gives a known place to look in.
  test::ScopedEnv data("XDG_DATA_HOME", (f.t->home.path() / "xdg").string());
  const auto session = f.add("지울 것", 1h);
  SessionList& list = f.make();
  const auto folder = f.t->env.paths.dataRoot / "sessions" / session.id;
  ASSERT_TRUE(std::filesystem::exists(folder));

  f.confirmer.answer = false;
  list.askDelete(session.id);
  // Asserted before indexing: asked[0] on an empty vector would be undefined behaviour.
  ASSERT_EQ(f.confirmer.asked.size(), 1u);
  EXPECT_EQ(f.confirmer.asked[0].title, "이 세션을 지울까요?");
  EXPECT_EQ(f.confirmer.asked[0].message,
            "지울 것\n대화 기록과 하위 에이전트 기록이 휴지통으로 옮겨집니다. 휴지통에서 되살릴 수 있습니다. 작업 "
            "폴더의 파일은 그대로입니다.");
  EXPECT_EQ(f.confirmer.asked[0].confirm, "휴지통으로 옮기기");
  EXPECT_EQ(f.confirmer.asked[0].cancel, "취소");
  EXPECT_TRUE(std::filesystem::exists(folder));

  f.confirmer.answer = true;
  list.askDelete(session.id);
  f.settle();
  EXPECT_FALSE(std::filesystem::exists(folder));
  // The folder is moved, not erased: under the trash's "files" folder it keeps the session id as
  // its name.
  EXPECT_TRUE(std::filesystem::exists(f.t->home.path() / "xdg" / "Trash" / "files" / session.id));
  EXPECT_TRUE(f.model->state().sessions->empty());
  EXPECT_TRUE(list.emptyLabel()->isVisible());
}

TEST(SessionList, AFailedTrashKeepsTheSessionAndSaysWhy) {
  ListFixture f;
  const auto session = f.add("남을 것", 1h);
  SessionList& list = f.make();
  // Replaces the step that moves a folder to the trash with one that fails as a rename across file
  // systems does. The confirmer has to agree, or this step would not be reached.
  f.model->state().discard = [](const std::filesystem::path&) -> std::expected<void, files::FileError> {
    return std::unexpected(files::FileError{EXDEV, "rename"});
  };
  f.confirmer.answer = true;
  list.askDelete(session.id);
  f.settle();
  const Workspace::TrashFailed failed{Workspace::TrashFailed::codeOf(files::FileError{EXDEV, "rename"})};
  // The expected text is built from the same error, so the test holds to the reported cause and
  // not to a fixed wording.
  EXPECT_EQ(*f.model->state().notice, failed.message());
  EXPECT_EQ(f.model->state().sessions->size(), 1u);
  EXPECT_TRUE(list.listModel().rowIndex(session.id).isValid());
}

TEST(SessionList, ViewportSpansTheFullWidthAndTranscriptChangesReachNothing) {
  ListFixture f;
  // Forty rows, more than the sidebar is expected to fit, so a scroll bar that took up space would
  // make the viewport narrower than the tree.
  for (int i = 0; i < 40; ++i) f.add("세션 " + std::to_string(i), std::chrono::minutes(i));
  SessionList& list = f.make();
  EXPECT_EQ(list.tree()->viewport()->width(), list.tree()->width());
  EXPECT_TRUE(list.newSessionButton()->isVisible());
  EXPECT_FALSE(list.emptyLabel()->isVisible());

  SessionListModel& model = list.listModel();
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
  // The transcript changes often while a reply streams in, so the list must not react to it. All
  // three signals are watched, because a repaint could arrive through any of them.
  for (int i = 0; i < 1000; ++i) f.model->state().transcript.modify([](ChatTranscript&) {});
  f.settle();
  EXPECT_EQ(changed.size() + reset.size() + layout.size(), 0);
}

TEST(SessionList, SignedOutHasNoContentNoButtonAndNoEmptyNote) {
  ListFixture f;
  SessionList& list = f.make();
  // The empty note means signed in with no sessions. Signing out must hide it along with the
  // button, though the list is just as empty then.
  EXPECT_TRUE(list.emptyLabel()->isVisible());
  EXPECT_EQ(list.emptyLabel()->text().toStdString(), "세션이 없습니다");
  list.feed().signedIn = [] { return false; };
  list.feed().refresh();
  f.settle();
  EXPECT_FALSE(list.newSessionButton()->isVisible());
  EXPECT_FALSE(list.emptyLabel()->isVisible());
  EXPECT_EQ(list.listModel().rowCount(), 0);
}

TEST(SessionList, TheFeedFollowsTheAccountAndTheDispatchTopicsUnreadRequests) {
  ListFixture f;
  const auto a = f.add("가", 1h);
  const auto b = f.add("나", 2h);
  test::RecordingTopicsSetup setup;
  *setup.signedIn = true;
  DispatchModel* dispatch = nullptr;
  // The factory fills in `dispatch` while make() builds the model, so the pointer is usable only
  // after this call.
  SessionList& list = f.make(test::recordingTopicsWithDispatch(setup, &dispatch));
  ASSERT_NE(dispatch, nullptr);
  EXPECT_TRUE(list.newSessionButton()->isVisible());
  f.model->openSession(a.id);
  f.model->openSession(b.id);
  const auto unread = [&](const std::string& id) {
    return list.listModel().data(list.listModel().rowIndex(id), SessionListModel::unreadRole).toInt();
  };
  // No refresh() follows: the feed has to notice the topic's change by itself. A count of 0 and a
  // missing count both read as 0 through toInt().
  dispatch->dispatchUnreadBy.modify([&](StringMap<std::int64_t>& counts) { counts[a.id] = 3; counts[b.id] = 0; });
  f.settle();
  EXPECT_EQ(unread(a.id), 3);
  EXPECT_EQ(unread(b.id), 0);

  *setup.signedIn = false;
  // The account flag is a plain value that announces nothing, so the feed has to be told to read
  // it again.
  list.feed().refresh();
  f.settle();
  EXPECT_FALSE(list.newSessionButton()->isVisible());
  EXPECT_EQ(list.listModel().rowCount(), 0);
}

// A restart over stored sessions and a stored sign-in: the sessions show as soon as the account is back, whether
// the list is made before the restore ends or after it, and whether the listing comes before the account or
// after it.
TEST(SessionList, ARestartWithAStoredSignInShowsTheStoredSessionsInEveryOrder) {
  enum class Order { listBeforeRestore, listAfterRestore, listingAfterRestore };
  for (Order order : {Order::listBeforeRestore, Order::listAfterRestore, Order::listingAfterRestore}) {
    SCOPED_TRACE(static_cast<int>(order));
    AccountRig rig;
    rig.storeSignIn("organization");
    rig.saveServer("organization");
    const auto folder = rig.t->home.path() / "project";
    std::filesystem::create_directories(folder);
    const auto store = [&](const std::string& title) {
      SessionStore sessions(rig.t->env.paths.dataRoot);
      auto made = *sessions.create(folder.string(), "m1", "default", rig.t->clock->now());
      made.title = title;
      EXPECT_TRUE(sessions.writeMeta(made));
    };
    store("지난 일");
    // In the third order this session is held back until the account is there, so that a listing
    // is read after the restore as well.
    if (order != Order::listingAfterRestore) store("어제 일");

    rig.make();
    auto view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
    ScriptedConfirmer confirmer;
    std::unique_ptr<SessionList> list;
    // Called at one of two points depending on the order. `list` is declared after the model's
    // rig, the view and the confirmer, so it goes before them.
    const auto show = [&] {
      list = std::make_unique<SessionList>(*rig.model, *view, confirmer, std::string(kZone));
      list->resize(280, 700);
      list->show();
    };
    if (order == Order::listBeforeRestore) show();
    ASSERT_TRUE(pumpUntil([&] { return rig.a().hasAccount(); }));
    if (order == Order::listingAfterRestore) {
      store("어제 일");
      // The second session was written behind the model's back, so the model must read the store
      // again to learn of it.
      rig.model->reloadSessions();
    }
    if (!list) show();
    pumpTurns(3);
    EXPECT_TRUE(list->newSessionButton()->isVisible());
    int rows = 0;
    // Sums over the groups, so the result does not depend on which age group the sessions fall
    // into.
    for (int group = 0; group < list->listModel().rowCount(); ++group) {
      rows += list->listModel().rowCount(list->listModel().index(group, 0));
    }
    EXPECT_EQ(rows, 2);
  }
}

TEST(SessionRowDelegate, TooltipsOfTheGlyphTheUnreadBadgeAndTheCloseButton) {
  ListFixture f;
  const auto a = f.add("가", 1h);
  SessionList& list = f.make();
  f.model->openSession(a.id);
  list.feed().unread = [&] { return std::map<std::string, int, std::less<>>{{a.id, 3}}; };
  list.feed().refresh();
  f.settle();
  const QModelIndex row = list.listModel().rowIndex(a.id);
  QStyleOptionViewItem option;
  // layout() places the parts inside this rectangle. As it is in viewport coordinates, so are the
  // parts, and the centre of the close button can be clicked directly below.
  option.rect = f.rectOf(row);
  const auto parts = list.delegate().layout(option, row);
  // An empty rectangle has no meaningful centre, so both are checked before their centres are
  // probed.
  ASSERT_FALSE(parts.badge.isEmpty());
  ASSERT_FALSE(parts.close.isEmpty());
  auto tip = [&](QPoint at) { return list.delegate().toolTipAt(option, row, at).toStdString(); };
  EXPECT_EQ(tip(parts.badge.center()), "받은 요청 3건");
  EXPECT_EQ(tip(parts.close.center()), "세션 닫기");
  EXPECT_EQ(tip(parts.icon.center().toPoint()), "열림: 다른 세션에서 요청을 받을 수 있습니다");

  // The close button closes an idle open session.
  QTest::mouseClick(list.tree()->viewport(), Qt::LeftButton, {}, parts.close.center());
  f.settle();
  EXPECT_TRUE(f.model->state().openIDs->empty());
}


// In the main window's content the list's "새 세션" button starts the same flow as the menu's command.
TEST(SessionList, NewSessionButtonReachesTheWindowsNewSessionFlow) {
  ListFixture f;
  // make() is not used here, because the content view creates the list itself through the factory.
  f.model = std::make_unique<AppModel>(f.t->env);
  AppUpdater updater(f.t->env.paths.dataRoot);
  PaneLayout layout;
  ViewFactories factories = ViewFactories::placeholders();
  // The list is returned without a parent and found later by findChild, so the content view must
  // have placed it in its own widget tree.
  factories.sessionList = [&](AppModel& model) {
    auto* list = new SessionList(model, *f.view, f.confirmer, std::string(kZone));
    list->feed().signedIn = [] { return true; };  // the stand-in account topic has no account
    list->feed().refresh();
    return list;
  };
  ContentView content(*f.model, updater, *f.view, std::move(factories), layout);
  content.resize(1200, 700);
  content.show();
  f.settle();
  auto* list = content.findChild<SessionList*>();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->newSessionButton()->isVisible());
  // The spy is on the content view and not on the list, so the test covers the forwarding between
  // them, and one click must ask exactly once.
  QSignalSpy asked(&content, &ContentView::newSession);
  QTest::mouseClick(list->newSessionButton(), Qt::LeftButton);
  EXPECT_EQ(asked.size(), 1);
}
}  // namespace
}  // namespace quv::app
