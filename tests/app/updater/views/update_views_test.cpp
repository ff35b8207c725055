// The updater's views, offscreen: the rows and buttons of every state in the settings window's status and in
// the update sheet, the running note and the disabled installs while a session runs, the check each makes when
// first shown while the updater is idle, the line-move link and the loop note, and what the install buttons ask.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <memory>

#include "app/model/app_model.h"
#include "app/style/quv_colors.h"
#include "engine/goals/loop_restart.h"
#include "app/updater/updater_rig.h"
#include "app/updater/views/update_sheet.h"
#include "app/updater/views/update_status.h"
#include "support/app/recording_notifier.h"
#include "support/app/recording_topics.h"

namespace quv::test {
namespace {

using app::AppUpdater;
using State = AppUpdater::State;

// An updater whose state the test sets, and whose installs it records.
class StagedUpdater final : public AppUpdater {
 public:
  explicit StagedUpdater(Parts parts) : AppUpdater(std::move(parts)) {}
  // Opens setState to the tests, so a state can be staged without a check or a download behind it.
  void put(State state) { setState(std::move(state)); }
  // Downloads nothing, relaunches nothing and leaves the state alone, so the install button stays
  // on offer for a further click. The entry "kept" is added only after beforeRelaunch has
  // completed; an install whose hook never finishes would leave just the session id, or "none"
  // when no session was passed.
  QCoro::Task<> install(std::optional<std::string> resume, std::function<QCoro::Task<>()> beforeRelaunch) override {
    installs.push_back(resume.value_or("none"));
    co_await beforeRelaunch();
    installs.push_back("kept");
  }
  std::vector<std::string> installs;
};

// A loops topic whose count is shared with the test, which can still change it after the model has
// taken ownership of the topic. Keeping the loops only leaves an entry in the call log.
class CountedLoops final : public app::LoopsTopic {
 public:
  explicit CountedLoops(std::shared_ptr<std::size_t> count, std::shared_ptr<CallLog> log)
      : count_(std::move(count)), log_(std::move(log)) {}
  std::size_t loopCount() const override { return *count_; }
  QCoro::Task<> keepForRestart() override {
    log_->add("loops.keepForRestart");
    co_return;
  }

 private:
  std::shared_ptr<std::size_t> count_;
  std::shared_ptr<CallLog> log_;
};

// A model and a staged updater over the environment and the repository of one UpdaterRig. That
// rig's own updater is never made, so rig.rig.updater stays null and the views get the one
// declared here.
struct ViewsRig {
  explicit ViewsRig(std::string version = "1.4.0") {
    // The factory reads setup and loops through this. Both are declared above model and so are
    // initialised before the factory can run; moving them below it would break that.
    model = std::make_unique<app::AppModel>(rig.t->env, [this](app::AppModel& m) {
      app::ModelTopics topics = recordingTopics(setup)(m);
      // Replaces the loops topic that the recording set has just filled in, while the other topics
      // stay as they are.
      topics.loops = std::make_unique<CountedLoops>(loops, setup.log);
      return topics;
    });
    auto parts = AppUpdater::Parts::of(rig.t->env, std::move(version));
    parts.info = InfoDictionary{{std::string(UpdateSource::infoKey), rig.repo.releaseBase()}};
    updater = std::make_unique<StagedUpdater>(std::move(parts));
  }
  // Updater and model go first, and the loop then turns a few times so that work they left queued
  // runs while the environment in rig still exists.
  ~ViewsRig() {
    updater.reset();
    model.reset();
    pumpTurns(3);
  }
  // Adds a run to the model's state through modify, with its task engaged. The turns afterwards
  // let the views take in the change before the test looks at them.
  void startRun(const std::string& id) {
    auto run = std::make_shared<app::SessionRun>(id, rig.t->clock->now());
    run->task.emplace();
    model->state().runs.modify([&](auto& runs) { runs[id] = run; });
    pumpTurns(3);
  }
  void endRun(const std::string& id) {
    model->state().runs.modify([&](auto& runs) { runs.erase(id); });
    pumpTurns(3);
  }

  UpdaterRig rig;
  RecordingTopicsSetup setup;
  std::shared_ptr<std::size_t> loops = std::make_shared<std::size_t>(0);
  std::unique_ptr<app::ViewEnv> view =
      app::ViewEnv::fixed(app::ColorScheme::light, std::make_unique<RecordingNotifier>());
  std::unique_ptr<app::AppModel> model;
  std::unique_ptr<StagedUpdater> updater;
};

std::string text(const QLabel* label) { return label->text().toStdString(); }
// Asks isHidden, not isVisible: Qt calls a child invisible while its window is not shown, whereas
// isHidden tells whether the child itself was hidden. A null widget counts as not shown.
bool shown(const QWidget* widget) { return widget != nullptr && !widget->isHidden(); }

// Has to stay above stateRows, which keeps a pointer from its c_str(). Within one source file such
// objects are initialised in the order of their definitions.
const std::string confirmation = "개발판 1.5.0-dev.2로 옮깁니다 (지금 정식판 1.4.0).";

// What both views must show for one state. checkEnabled is also the expectation for the sheet's
// move link, which is locked together with the check button.
struct StateRow {
  const char* name;
  State state;
  const char* spinner;  // the spinner's text, none: no spinner
  const char* text;     // the state text, none: hidden
  bool hint;
  bool failedColour;
  bool checkEnabled;
  bool install;         // the install of the available version is offered
  bool installVersion;  // the move's install is offered (the sheet only)
};

// Idle and checking differ only in the check button: both show the spinner, but while idle a check
// can still be started. Only a failure uses the failed colour, and only an available version
// brings the hint.
const StateRow stateRows[] = {
    {"idle", State::idle(), "새 버전을 확인하는 중…", nullptr, false, false, true, false, false},
    {"checking", State::checking(), "새 버전을 확인하는 중…", nullptr, false, false, false, false, false},
    {"up to date", State::upToDate("1.4.0"), nullptr, "최신 버전입니다.", false, false, true, false, false},
    {"available", State::available("1.5.0"), nullptr, "새 버전이 있습니다: 1.5.0", true, false, true, true, false},
    {"move ready", State::moveReady("1.5.0-dev.2", confirmation), nullptr, confirmation.c_str(), false, false, true,
     false, true},
    {"working", State::working("내려받는 중…"), "내려받는 중…", nullptr, false, false, false, false, false},
    {"failed", State::failed("새 버전을 확인하지 못했습니다. (업데이트 서버가 500으로 답했습니다)"), nullptr,
     "새 버전을 확인하지 못했습니다. (업데이트 서버가 500으로 답했습니다)", false, true, true, false, false},
};

// Compares a text only where its row is expected to show, so old text in a hidden label does not
// matter. Colour and selectability are compared for every state, hidden label or not: red and
// selectable by mouse go with a failure and must be absent otherwise.
void expectRows(const app::UpdateStateRows& rows, const StateRow& row, const app::ViewEnv& view) {
  EXPECT_EQ(shown(rows.spinnerRow()), row.spinner != nullptr);
  if (row.spinner) EXPECT_EQ(text(rows.spinnerText()), row.spinner);
  EXPECT_EQ(shown(rows.text()), row.text != nullptr);
  if (row.text) EXPECT_EQ(text(rows.text()), row.text);
  EXPECT_EQ(shown(rows.hint()), row.hint);
  if (row.hint) EXPECT_EQ(text(rows.hint()), "설치하면 내려받아 확인한 뒤 이 앱을 바꾸고 다시 시작합니다.");
  const QColor colour = rows.text()->palette().color(QPalette::WindowText);
  EXPECT_EQ(colour == view.appearance->resolve(app::QuvColors::red), row.failedColour);
  EXPECT_EQ(bool(rows.text()->textInteractionFlags() & Qt::TextSelectableByMouse), row.failedColour);
}

TEST(UpdateStatusTest, EveryStateShowsItsRowsAndButtons) {
  ViewsRig rig;
  rig.updater->put(State::checking());  // no check of its own on showing
  app::UpdateStatus status(*rig.model, *rig.updater, *rig.view);
  status.show();
  for (const StateRow& row : stateRows) {
    SCOPED_TRACE(row.name);
    // One widget goes through all the states in turn, so each row also checks that nothing of the
    // previous state is left standing.
    rig.updater->put(row.state);
    pumpTurns(2);
    expectRows(*status.stateRows(), row, *rig.view);
    EXPECT_FALSE(shown(status.stateRows()->runningNote()));
    EXPECT_EQ(status.checkButton()->text().toStdString(), "새 버전 확인");
    EXPECT_EQ(status.checkButton()->isEnabled(), row.checkEnabled);
    // A prepared move offers only the check here.
    EXPECT_EQ(shown(status.installButton()), row.install);
    if (row.install) EXPECT_EQ(status.installButton()->text().toStdString(), "설치하고 다시 시작");
  }
}

TEST(UpdateSheetTest, EveryStateShowsItsRowsAndButtons) {
  ViewsRig rig;
  rig.updater->put(State::checking());
  app::UpdateSheet sheet(*rig.model, *rig.updater, *rig.view);
  sheet.show();
  EXPECT_EQ(sheet.width(), 460);
  EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
  EXPECT_EQ(text(sheet.currentVersion()), "현재 버전: " + rig.model->version());
  EXPECT_EQ(text(sheet.noticeHint()), "시작할 때와 6시간마다 새 버전을 확인합니다. 끄려면 정보 탭의 업데이트 알림을 끄세요.");
  ASSERT_NE(sheet.moveLink(), nullptr);
  EXPECT_EQ(sheet.moveLink()->text().toStdString(), "개발판으로 옮기기…");
  for (const StateRow& row : stateRows) {
    SCOPED_TRACE(row.name);
    rig.updater->put(row.state);
    pumpTurns(2);
    expectRows(*sheet.stateRows(), row, *rig.view);
    const bool working = row.state.is(State::Kind::working);
    // While working, the sheet can be left neither by its button nor by Escape, which is tested
    // further down with the same flag.
    EXPECT_EQ(sheet.closeButton()->isEnabled(), !working);
    EXPECT_EQ(sheet.checkButton()->isEnabled(), row.checkEnabled);
    EXPECT_EQ(sheet.moveLink()->isEnabled(), row.checkEnabled);
    EXPECT_EQ(shown(sheet.installButton()), row.install);
    // Checked for hidden buttons too: Return may trigger this install only while a version is
    // available.
    EXPECT_EQ(sheet.installButton()->isDefault(), row.install);
    EXPECT_EQ(shown(sheet.installVersionButton()), row.installVersion);
    if (row.installVersion) EXPECT_EQ(sheet.installVersionButton()->text().toStdString(), "1.5.0-dev.2 설치하고 다시 시작");
    // Escape closes it, except while an install runs.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    pumpTurns(2);
    EXPECT_EQ(sheet.isVisible(), working);
    rig.updater->put(State::checking());  // shown again while idle it would check
    // Brings the sheet back for the next row. After the working row it is still open, and showing
    // a visible widget changes nothing.
    sheet.show();
  }
}

TEST(UpdateViewsTest, ARunningSessionHoldsTheInstallUntilItEnds) {
  ViewsRig rig;
  rig.updater->put(State::available("1.5.0"));
  app::UpdateStatus status(*rig.model, *rig.updater, *rig.view);
  app::UpdateSheet sheet(*rig.model, *rig.updater, *rig.view);
  status.show();
  sheet.show();
  // The run starts after both views are on screen, so the note has to come from the change in the
  // model and not from how the views were built.
  rig.startRun("s1");
  const std::string note = "실행 중에는 설치할 수 없습니다. 실행이 끝난 뒤 설치하세요.";
  for (const app::UpdateStateRows* rows : {status.stateRows(), sheet.stateRows()}) {
    EXPECT_TRUE(shown(rows->runningNote()));
    EXPECT_EQ(text(rows->runningNote()), note);
  }
  EXPECT_FALSE(status.installButton()->isEnabled());
  EXPECT_FALSE(sheet.installButton()->isEnabled());
  // The sheet keeps the note for a prepared move; the status does not offer that install at all.
  rig.updater->put(State::moveReady("1.5.0-dev.2", confirmation));
  pumpTurns(2);
  EXPECT_TRUE(shown(sheet.stateRows()->runningNote()));
  EXPECT_FALSE(sheet.installVersionButton()->isEnabled());
  EXPECT_FALSE(shown(status.stateRows()->runningNote()));

  rig.updater->put(State::available("1.5.0"));
  // Only the run goes away here. The turns inside endRun also deliver the state set just before,
  // so no further pump is needed.
  rig.endRun("s1");
  EXPECT_FALSE(shown(status.stateRows()->runningNote()));
  EXPECT_FALSE(shown(sheet.stateRows()->runningNote()));
  EXPECT_TRUE(status.installButton()->isEnabled());
  EXPECT_TRUE(sheet.installButton()->isEnabled());
}

TEST(UpdateViewsTest, TheInstallButtonsReopenTheSelectedSessionAndKeepTheLoopsFirst) {
  ViewsRig rig;
  // The selected session is what the buttons are expected to pass to install as the one to reopen,
  // so "s7" turns up in the log below.
  rig.model->state().selectedID = std::optional<std::string>("s7");
  rig.updater->put(State::available("1.5.0"));
  app::UpdateStatus status(*rig.model, *rig.updater, *rig.view);
  status.show();
  status.installButton()->click();
  pumpTurns(3);
  app::UpdateSheet sheet(*rig.model, *rig.updater, *rig.view);
  sheet.show();
  // Return is sent to the sheet, not to a button, so it reaches the install only because that is
  // the default button.
  QTest::keyClick(&sheet, Qt::Key_Return);
  pumpTurns(3);
  rig.updater->put(State::moveReady("1.5.0-dev.2", confirmation));
  pumpTurns(2);
  sheet.installVersionButton()->click();
  pumpTurns(3);
  // Three ways in, namely the status button, the Return key and the move's button, each leave the
  // same pair. "kept" after "s7" shows that the hook ran to its end inside the install, and the
  // log count shows that the hook is what keeps the loops.
  EXPECT_EQ(rig.updater->installs, (std::vector<std::string>{"s7", "kept", "s7", "kept", "s7", "kept"}));
  EXPECT_EQ(rig.setup.log->only({"loops.keepForRestart"}).size(), 3u);
}

TEST(UpdateViewsTest, TheFirstShowWhileIdleChecksOnce) {
  for (const bool sheetView : {false, true}) {
    SCOPED_TRACE(sheetView ? "sheet" : "status");
    ViewsRig rig;
    // Nothing is staged in this test, so the updater starts idle, and its inherited check really
    // asks the fake repository.
    rig.rig.repo.setLatest(false, "1.5.0");
    std::unique_ptr<QWidget> view;
    if (sheetView) {
      view = std::make_unique<app::UpdateSheet>(*rig.model, *rig.updater, *rig.view);
    } else {
      view = std::make_unique<app::UpdateStatus>(*rig.model, *rig.updater, *rig.view);
    }
    view->show();
    ASSERT_TRUE(pumpUntil([&] { return rig.updater->state() == State::available("1.5.0"); }));
    // By the second show the state is available and no longer idle, so the request count has to
    // stay at 1.
    view->hide();
    view->show();
    pumpTurns(5);
    EXPECT_EQ(rig.rig.repo.requestCount(), 1u);
  }
}

TEST(UpdateSheetTest, TheMoveLinkAndTheLoopNoteFollowTheBuildAndTheLoops) {
  {
    ViewsRig rig("0.0.0-dev");
    rig.updater->put(State::checking());
    app::UpdateSheet sheet(*rig.model, *rig.updater, *rig.view);
    // For this build the link is not created at all, so the test expects null and not a hidden
    // widget.
    EXPECT_EQ(sheet.moveLink(), nullptr);
    EXPECT_TRUE(sheet.loopNote()->isHidden());
  }
  // A development build is offered the way to the stable line, the reverse of the 1.4.0 build in
  // the test of all states. The loop count is set before the sheet is built.
  ViewsRig rig("1.4.0-dev.3");
  *rig.loops = 2;
  rig.updater->put(State::checking());
  app::UpdateSheet sheet(*rig.model, *rig.updater, *rig.view);
  sheet.show();
  ASSERT_NE(sheet.moveLink(), nullptr);
  EXPECT_EQ(sheet.moveLink()->text().toStdString(), "정식판으로 옮기기…");
  EXPECT_TRUE(shown(sheet.loopNote()));
  EXPECT_EQ(text(sheet.loopNote()), "다시 시작하면" + loop_restart::note(2));
}

}  // namespace
}  // namespace quv::test
