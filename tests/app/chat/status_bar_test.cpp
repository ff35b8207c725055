/*
 * Drives a status bar through a real AppModel and checks what stands in its row: which parts show,
 * as what kind of widget, with which text, tint and tooltip, and what a click writes back into the
 * model. BarFixture puts the bar in a host widget and offers helpers that change the model's state
 * and then run the event loop, since the bar redraws from events rather than inside the
 * assignment. The bar's timers and the run's start share one fake clock, so periods and elapsed
 * times are exact. The last test works on a single chip without a bar.
 */
#include "app/chat/status_bar.h"

#include <gtest/gtest.h>

#include <QtGui/QEnterEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "app/chat/status_chip.h"
#include "app/controls/chip_menu.h"
#include "app/controls/elided_label.h"
#include "app/controls/mode_menu.h"
#include "app/controls/model_menu.h"
#include "app/model/app_model.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/style/quv_colors.h"
#include "support/app/fake_time.h"
#include "support/app/recording_notifier.h"
#include "support/app/recording_topics.h"
#include "support/app/test_env.h"

namespace quv::app {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A model with recording topics but a real dispatch topic, one listed session, and a status bar in a host
// widget, timed by fake time.
struct BarFixture {
  // The order of the members matters: the model is built from the environment and the topics, the
  // bar from the model, the view and the timers. Members are destroyed in reverse, so what is
  // built on goes last.
  std::unique_ptr<test::TestEnv> t = test::makeTestEnv();
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  test::RecordingTopicsSetup setup;
  test::FakeTime time;
  std::unique_ptr<AppModel> model;
  // Filled in by recordingTopicsWithDispatch while the model is built, so it is null until then;
  // the fixture does not own it.
  DispatchModel* dispatch = nullptr;
  std::unique_ptr<QWidget> host;
  // Owned by `host` through Qt's parent link, so it must not be deleted here.
  StatusBar* bar = nullptr;

  explicit BarFixture(SessionMeta meta = SessionMeta{.id = "s1", .cwd = "/tmp", .model = "claude-x"}) {
    // Points into the test's own home, so a managed settings file on the machine cannot change the
    // outcome.
    t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json";
    model = std::make_unique<AppModel>(t->env, test::recordingTopicsWithDispatch(setup, &dispatch));
    // Overwrites the cwd of the caller's meta, so a case need not set one.
    meta.cwd = t->home.path().string();
    // The session is listed but not selected; the bar stays hidden until select() is called.
    s().sessions = std::vector<SessionMeta>{meta};
    host = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(host.get());
    // Without margins the bar is as wide as the host, which the 400 px limits in the narrow-bar
    // test rely on.
    column->setContentsMargins(0, 0, 0, 0);
    bar = new StatusBar(*model, *view, time.timers(), host.get());
    column->addWidget(bar);
    column->addStretch(1);
    host->resize(1400, 80);
    host->show();
    settle();
  }
  // The bar goes with its host while the model, the view and the timers it was built on still
  // exist.
  ~BarFixture() { host.reset(); }
  SessionsAndRuns& s() { return model->state(); }
  WallTime now() { return time.clock().now(); }
  void settle() const {
    // Several rounds, because handling one event can post another: a redraw may in turn ask for a
    // new layout.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  void select(const std::string& id = "s1") {
    s().selectedID = std::optional<std::string>(id);
    settle();
  }
  // The selected session runs, started `ago` before now (nothing: no recorded start).
  void run(std::optional<milliseconds> ago) {
    // The first star reads the observed value, the second the optional inside it, so a session
    // must be selected before run() is called.
    const std::string id = **s().selectedID;
    // The run object is stamped with the present moment; the elapsed time in the bar comes from
    // `runStart` below, which lies `ago` earlier.
    s().runs.modify([&](auto& runs) { runs[id] = std::make_shared<SessionRun>(id, now()); });
    s().runTurn = 2;
    s().runStart = ago ? std::optional<WallTime>(now() - *ago) : std::nullopt;
    settle();
  }
  // The snapshot is filed under "s1" whatever is selected, so the goal shows just for the default
  // session id. `activeMS` is active time already recorded; `activeSince` is the start of a
  // stretch still open.
  void goal(goals::GoalStatus status, goals::GoalCause cause = goals::GoalCause::set,
            std::optional<WallTime> activeSince = std::nullopt, std::int64_t activeMS = 0) {
    goals::GoalRecord record = goals::GoalRecord::make("g", "목표", now());
    record.status = status;
    record.cause = cause;
    record.activeTimeMS = activeMS;
    s().goalSnapshots.modify([&](auto& snaps) {
      snaps["s1"] = goals::GoalSnapshot{.record = record, .activeSince = activeSince};
    });
    settle();
  }
  std::size_t separatorsInRow() const {
    // Counts within the bar's row, so a separator widget that exists but is left out of the row
    // does not count.
    return std::ranges::count_if(bar->row(), [](QWidget* w) { return w->objectName() == "statusSeparator"; });
  }
  bool inRow(const QWidget* widget) const { return std::ranges::find(bar->row(), widget) != bar->row().end(); }
};

// The first cast that fits names the widget; "?" makes an unexpected type fail the comparison with
// a readable value.
std::string kind(QWidget* widget) {
  if (qobject_cast<ChipMenu*>(widget) != nullptr) return "menu";
  if (qobject_cast<StatusChip*>(widget) != nullptr) return "chip";
  if (qobject_cast<ElidedLabel*>(widget) != nullptr) return "text";
  return "?";
}

TEST(StatusBar, WithoutASelectionTakesNoSpace) {
  BarFixture f;
  EXPECT_TRUE(f.bar->isHidden());
  EXPECT_EQ(f.bar->period(), std::nullopt);
  // A hidden bar leaves no timer waiting on the fake clock.
  EXPECT_EQ(f.time.pending(), 0u);
  f.select();
  EXPECT_FALSE(f.bar->isHidden());
  EXPECT_GT(f.bar->height(), 0);
}

TEST(StatusBar, MenusAtZeroAndOneChipsAtTwoAndThreePlainTextAfter) {
  struct Case {
    const char* name;
    SessionMeta meta;
    bool running;
    std::string persona;
    int tasks;
    std::size_t parts;
  };
  // The idle case has the four leading parts, two menus and two chips. A persona, running tasks
  // and a run bring four more, which makes eight.
  const std::vector<Case> cases{
      {"idle, empty model, unknown mode", SessionMeta{.id = "s1", .model = "", .permissionMode = "weird"}, false, "",
       0, 4},
      {"running with a persona and tasks", SessionMeta{.id = "s1", .model = "m", .permissionMode = "plan"}, true,
       "reviewer", 2, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarFixture f(c.meta);
    f.select();
    f.s().personas = StringMap<std::string>{{"s1", c.persona}};
    f.s().runningTasks = c.tasks;
    if (c.running) f.run(milliseconds(3000));
    // run() settles by itself; the idle case needs this for the persona and the task count to
    // reach the bar.
    f.settle();
    const StatusLine& line = f.bar->line();
    ASSERT_EQ(line.parts.size(), c.parts);
    for (std::size_t i = 0; i < line.parts.size(); ++i) {
      SCOPED_TRACE(i);
      QWidget* widget = f.bar->part(i);
      ASSERT_NE(widget, nullptr);
      EXPECT_EQ(kind(widget), i < 2 ? "menu" : i < 4 ? "chip" : "text");
      EXPECT_TRUE(f.inRow(widget));
    }
    // Separators stand between parts, so eight parts have seven. The connection badge closes the
    // row without adding one.
    EXPECT_EQ(f.separatorsInRow(), c.parts - 1);
    EXPECT_EQ(f.bar->row().front(), f.bar->part(0));
    EXPECT_EQ(f.bar->row().back()->objectName(), "connectionBadge");
  }
  // The empty model and the unknown mode: the missing model's text, the default mode's label.
  BarFixture f(SessionMeta{.id = "s1", .model = "", .permissionMode = "weird"});
  f.select();
  EXPECT_EQ(f.bar->modelMenu()->text().toStdString(), "모델 없음");
  // The expected label is computed, not spelled out: the bar's own input with the mode set to the
  // default gives the text that the unknown "weird" must fall back to.
  StatusLine::Input defaults = *StatusBar::input(*f.model);
  defaults.mode = PermissionMode::defaultMode;
  EXPECT_EQ(f.bar->modeMenu()->text().toStdString(), StatusLine(defaults).parts[1].text);
}

TEST(StatusBar, ContextAndTokenChipsOpenTheContextSheet) {
  BarFixture f;
  f.select();
  for (std::size_t index : {2u, 3u}) {
    auto* chip = qobject_cast<StatusChip*>(f.bar->part(index));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->icon(), index == 2 ? "gauge.medium" : "arrow.up.arrow.down");
    EXPECT_EQ(chip->toolTip().toStdString(), f.bar->line().parts[index].help + " — 눌러 컨텍스트 창 열기");
    EXPECT_EQ(chip->title().toStdString(), f.bar->line().parts[index].text);
    // Reset before the click, or the second chip would pass on the flag that the first one set.
    f.s().showContext = false;
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    EXPECT_TRUE(*f.s().showContext);
  }
}

TEST(StatusBar, ThePeriodFollowsTheRunAndEveryTickDrawsItsOwnTime) {
  BarFixture f;
  f.select();
  EXPECT_EQ(f.bar->period(), milliseconds(3'600'000));

  // Without a recorded start the run still gets the short period, but no elapsed time can be
  // given, so no "run " part may appear.
  f.run(std::nullopt);
  EXPECT_EQ(f.bar->period(), milliseconds(100));
  for (const StatusLine::Part& part : f.bar->line().parts) EXPECT_FALSE(part.text.starts_with("run ")) << part.text;

  // Below a minute the text has tenths and the period is 100 ms. One tick takes 59.9 s to 60.0 s,
  // which reads "1m 0s", and the period widens to a second with no change in the model.
  f.run(milliseconds(59'900));
  EXPECT_EQ(f.bar->period(), milliseconds(100));
  EXPECT_EQ(f.bar->line().parts.back().text, "run 59.9s");
  // The ticks redraw on the fake clock, each with its own time; the first minute ends between evaluations.
  f.time.advanceBy(0.1);
  EXPECT_EQ(f.bar->drawnAt(), f.now());
  EXPECT_EQ(f.bar->line().parts.back().text, "run 1m 0s");
  EXPECT_EQ(f.bar->period(), milliseconds(1000));

  // Exactly 60 s already belongs to the slower side of the boundary, here from the first
  // evaluation on.
  f.run(milliseconds(60'000));
  EXPECT_EQ(f.bar->period(), milliseconds(1000));
  f.time.advanceBy(1.0);
  EXPECT_EQ(f.bar->line().parts.back().text, "run 1m 1s");
  f.time.advanceBy(1.0);
  EXPECT_EQ(f.bar->line().parts.back().text, "run 1m 2s");

  // Idle again: once an hour.
  f.s().runs = StringMap<std::shared_ptr<SessionRun>>{};
  f.s().runStart = std::nullopt;
  f.settle();
  EXPECT_EQ(f.bar->period(), milliseconds(3'600'000));
}

TEST(GoalStatusChip, ShowsTheBadgeAndTicksOnlyForAnActiveGoalInALiveRun) {
  using goals::GoalCause;
  using goals::GoalStatus;
  struct Case {
    const char* name;
    std::optional<GoalStatus> status;
    // The last two cases share the paused status; the cause alone decides between "waiting" and
    // "paused".
    GoalCause cause;
    // Empty where the chip must be hidden, out of the row and without a separator.
    std::optional<std::string> title;
  };
  const std::vector<Case> cases{
      {"none", std::nullopt, GoalCause::set, std::nullopt},
      {"complete", GoalStatus::complete, GoalCause::met, std::nullopt},
      {"impossible", GoalStatus::impossible, GoalCause::impossible, std::nullopt},
      {"blocked", GoalStatus::blocked, GoalCause::blocked, std::nullopt},
      {"waiting", GoalStatus::paused, GoalCause::awaitingUser, "◎ goal waiting"},
      {"paused", GoalStatus::paused, GoalCause::pause, "◎ goal paused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarFixture f;
    f.select();
    f.run(milliseconds(5000));
    if (c.status) f.goal(*c.status, c.cause);
    // The cast is unchecked, so goalChip() has to keep returning a GoalStatusChip.
    auto* chip = static_cast<GoalStatusChip*>(f.bar->goalChip());
    EXPECT_EQ(!chip->isHidden(), c.title.has_value());
    EXPECT_EQ(f.inRow(chip), c.title.has_value());
    // With n parts there are n − 1 separators; a shown goal chip adds one more.
    EXPECT_EQ(f.separatorsInRow(), f.bar->line().parts.size() - 1 + (c.title ? 1 : 0));
    EXPECT_FALSE(chip->ticking());
    if (!c.title) continue;
    EXPECT_EQ(chip->title().toStdString(), *c.title);
    EXPECT_EQ(chip->toolTip().toStdString(), "목표 창 열기");
    EXPECT_EQ(chip->icon(), std::nullopt);
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    EXPECT_TRUE(*f.s().showGoal);
  }

  // Active without a run: its time at the evaluation, never ticking.
  {
    BarFixture f;
    f.select();
    // The open stretch of 30 s is left out without a run: the badge shows the recorded 42,000 ms
    // as 42s, not 72s, and five more seconds on the clock change nothing.
    f.goal(GoalStatus::active, GoalCause::set, f.now() - seconds(30), 42'000);
    auto* chip = static_cast<GoalStatusChip*>(f.bar->goalChip());
    EXPECT_EQ(chip->title().toStdString(), "◎ goal 42s");
    EXPECT_FALSE(chip->ticking());
    f.time.advanceBy(5.0);
    EXPECT_EQ(chip->title().toStdString(), "◎ goal 42s");
  }
  // Active in a live run: once a second.
  {
    BarFixture f;
    f.select();
    f.run(milliseconds(59'000));
    // The stretch starts with the run, 59 s ago, with nothing recorded before it. One tick later
    // it is 60 s, which the badge gives as "1m" without the "0s" that the run's own text has.
    f.goal(GoalStatus::active, GoalCause::set, *f.s().runStart);
    auto* chip = static_cast<GoalStatusChip*>(f.bar->goalChip());
    EXPECT_TRUE(chip->ticking());
    EXPECT_EQ(chip->title().toStdString(), "◎ goal 59s");
    f.time.advanceBy(1.0);
    EXPECT_EQ(chip->title().toStdString(), "◎ goal 1m");
  }
}

TEST(StatusBar, TheDispatchChipsTintAndSheetFollowUnreadRequestsAndTheLink) {
  struct Case {
    const char* name;
    std::int64_t unread;
    DispatchLink link;
    const ColorPair* tint;
    DispatchSheet sheet;
  };
  // Unread requests are looked at first: two of them give the accent tint and the inbox even while
  // offline. With none, the link picks the tint and the click opens the sessions.
  const std::vector<Case> cases{
      {"unread while offline", 2, DispatchLink::offline, &QuvColors::accent, DispatchSheet::inbox},
      {"none unread, online", 0, DispatchLink::online, &QuvColors::secondary, DispatchSheet::sessions},
      {"none unread, connecting", 0, DispatchLink::connecting, &QuvColors::secondary, DispatchSheet::sessions},
      {"offline alone", 0, DispatchLink::offline, &QuvColors::warning, DispatchSheet::sessions},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarFixture f;
    f.select();
    // There is no dispatch session yet, so the chip is not in the row; setting one below brings it
    // in.
    EXPECT_FALSE(f.inRow(f.bar->dispatchChip()));
    const DispatchSession session{.id = "d1", .agent = "builder"};
    f.dispatch->dispatchSession = std::optional<DispatchSession>(session);
    f.dispatch->dispatchUnread = c.unread;
    f.dispatch->dispatchLink = c.link;
    f.settle();
    StatusChip* chip = f.bar->dispatchChip();
    ASSERT_TRUE(f.inRow(chip));
    EXPECT_EQ(chip->icon(), "paperplane");
    EXPECT_EQ(chip->title().toStdString(), DispatchStatus(session, c.link, c.unread).text);
    EXPECT_EQ(chip->toolTip().toStdString(), DispatchStatus(session, c.link, c.unread).help);
    EXPECT_EQ(chip->tint().light, c.tint->light);
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
    EXPECT_EQ(*f.dispatch->dispatchSheet, c.sheet);
  }
  // The count at the moment of the click decides, even before the bar has redrawn.
  BarFixture f;
  f.select();
  f.dispatch->dispatchSession = std::optional<DispatchSession>(DispatchSession{.id = "d1"});
  f.settle();
  // No settle() may come between this and the click, or the test would no longer show that the
  // handler reads the model rather than the drawn state.
  f.dispatch->dispatchUnread = 1;
  QTest::mouseClick(f.bar->dispatchChip(), Qt::LeftButton, {}, f.bar->dispatchChip()->rect().center());
  EXPECT_EQ(*f.dispatch->dispatchSheet, DispatchSheet::inbox);
}

TEST(StatusBar, ANarrowBarCutsItsTailWithAnEllipsisAndNeverWraps) {
  BarFixture f(SessionMeta{.id = "s1", .model = "claude-sonnet-4-5-20250929", .permissionMode = "acceptEdits"});
  f.select();
  f.s().personas = StringMap<std::string>{{"s1", "reviewer"}};
  f.run(milliseconds(12'000));
  // Taken at the full 1400 px as the height of one line; a bar that wrapped at 400 px would be
  // taller.
  const int oneLine = f.bar->height();
  f.host->resize(400, 80);
  f.settle();
  EXPECT_EQ(f.bar->height(), oneLine);
  std::vector<QWidget*> placed;
  for (QWidget* widget : f.bar->row())
    if (f.bar->placed(widget)) placed.push_back(widget);
  ASSERT_FALSE(placed.empty());
  // At least one widget must be missing, otherwise nothing was cut and the checks below would
  // prove nothing.
  ASSERT_LT(placed.size(), f.bar->row().size());
  // 12 px stay free on the right, so the last pixel of a placed widget may lie at 388 at most.
  for (QWidget* widget : placed) EXPECT_LE(widget->geometry().right(), 400 - 12);
  // The row ends in "…": the last one shown is cut with it, or, where that one cannot shorten itself, the
  // row's own mark stands after the last one shown; nothing after it shows.
  QWidget* last = placed.back();
  QString shown;
  // A last widget that is neither chip nor label leaves `shown` empty, so the row's own mark must
  // then supply the ellipsis.
  if (auto* chip = qobject_cast<StatusChip*>(last)) shown = chip->shownTitle();
  if (auto* label = qobject_cast<ElidedLabel*>(last)) shown = label->text();
  if (!f.bar->cutMark()->isHidden()) {
    shown = f.bar->cutMark()->text();
    EXPECT_GE(f.bar->cutMark()->geometry().left(), last->geometry().left());
    EXPECT_LE(f.bar->cutMark()->geometry().right(), 400 - 12);
  }
  EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
  // Iterators from separate row() calls are compared here, which needs row() to give access to the
  // same storage on each call.
  const auto at = std::ranges::find(f.bar->row(), last);
  for (auto after = at + 1; after != f.bar->row().end(); ++after) EXPECT_FALSE(f.bar->placed(*after));
}

TEST(StatusChip, TheTitleLeadsWithoutAnIconAndHoverChangesOnlyTheFill) {
  auto view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  QWidget host;
  // The host deletes the chip; as it is declared after `view`, the chip is gone before the view it
  // was built with.
  auto* chip = new StatusChip(*view, &host);
  int clicks = 0;
  chip->action = [&] { ++clicks; };
  chip->set(QStringLiteral("ctx 12%"), std::nullopt, QStringLiteral("도움말"), QuvColors::secondary);
  // The chip is in no layout, so it needs resizing by hand after its content changes.
  chip->resize(chip->sizeHint());
  host.show();
  StatusChip::Parts parts = chip->parts();
  EXPECT_TRUE(parts.icon.isEmpty());
  EXPECT_EQ(parts.title.left(), StatusChip::padX);
  EXPECT_FALSE(parts.chevron.isEmpty());
  EXPECT_EQ(chip->accessibleName(), QStringLiteral("ctx 12%"));
  EXPECT_EQ(chip->toolTip(), QStringLiteral("도움말"));
  EXPECT_EQ(chip->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(chip->shownTitle(), QStringLiteral("ctx 12%"));

  // The same title again, now with an icon, so a moved title is due to the icon alone.
  chip->set(QStringLiteral("ctx 12%"), std::string("gauge.medium"), QStringLiteral("도움말"), QuvColors::secondary);
  chip->resize(chip->sizeHint());
  parts = chip->parts();
  EXPECT_FALSE(parts.icon.isEmpty());
  EXPECT_GT(parts.title.left(), parts.icon.right());
  EXPECT_FALSE(parts.chevron.isEmpty());

  // The fill between the edge and the icon, before, during and after the hover.
  const QPoint probe(2, chip->height() / 2);
  // Each call draws the chip afresh, so the probe need not wait for a repaint after the hover
  // changes.
  const auto fill = [&] { return chip->grab().toImage().pixelColor(probe); };
  const QColor idle = fill();
  const QPointF at(probe);
  QEnterEvent enter(at, at, QPointF(chip->mapToGlobal(probe)));
  // sendEvent delivers the event before it returns, so the hover state can be read at once and no
  // real pointer is involved.
  QCoreApplication::sendEvent(chip, &enter);
  EXPECT_TRUE(chip->hovered());
  const QColor hovered = fill();
  EXPECT_NE(hovered, idle);
  EXPECT_EQ(hovered, QuvColors::chipHover.light);
  EXPECT_EQ(chip->tint().light, QuvColors::secondary.light);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(chip, &leave);
  EXPECT_FALSE(chip->hovered());
  EXPECT_EQ(fill(), idle);

  // A click between the title and the chevron counts.
  QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(parts.chevron.left() - 1, 1));
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace quv::app
