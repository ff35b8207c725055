// The new workflow project sheet: the form's edge cases as the GitLab account allows them, the preview gate,
// previews that change nothing, create runs that pass or fail after the project was made (and whose notice
// goes to the session they were started for), and GitLab unreachable at opening with the retries on the
// manual clock.
#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPlainTextEdit>

#include "../model/side_calls.h"
#include "core/composer/slash_texts.h"
#include "core/settings/quv_strings.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "workflow_new_rig.h"

namespace quv::test {
namespace {

using app::WorkflowNewSheet;
using Place = WorkflowNewForm::Place;

// The tests put the rig's GitLab, sessions and clock into the state they need, then drive a real
// sheet through widgets found by object name. A full run keeps one order: open and show, wait
// until loading ends, fill the form, click preview, wait until it settles, and only then click
// create. Results are read from the sheet, from the calls and requests glab recorded, from the
// in-memory GitLab, from the disk and from the shown session's transcript. Tests that need the
// form skip themselves in a build without the workflow pack; the one without a session runs
// regardless.
std::string textOf(const QLabel* label) { return label == nullptr ? std::string() : label->text().toStdString(); }
// isVisibleTo() asks whether the widget would show if root did, so the answer doesn't depend on
// root being on screen. A null widget counts as not shown.
bool shownIn(const QWidget* widget, const QWidget& root) { return widget != nullptr && widget->isVisibleTo(&root); }

// The segments share one object name, so the chosen one is found by its checked state. The text is
// empty when none is checked.
QString placeSegment(const WorkflowNewSheet& sheet) {
  for (QAbstractButton* segment : sheet.findChildren<QAbstractButton*>(QStringLiteral("placeSegment"))) {
    if (segment->isChecked()) return segment->text();
  }
  return {};
}

// The sheet's environment opens only over the built-in workflow pack.
#define NEEDS_PACK()                                                                                        \
  if (workflow::WorkflowPackContent::shared() == nullptr) GTEST_SKIP() << "the build has no built-in workflow pack"

TEST(WorkflowNewSheet, WithoutASessionItSaysSoInRedAndOffersNothing) {
  // Sessions "a" and "b" exist here too, but neither is opened, so the model has no session to
  // show.
  NewProjectRig rig(false);
  auto sheet = rig.open("demo");
  sheet->show();
  ASSERT_TRUE(NewProjectRig::loaded(*sheet));
  EXPECT_EQ(sheet->width(), WorkflowNewSheet::sheetWidth);
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  auto* problem = child<QLabel>(*sheet, "problemText");
  EXPECT_TRUE(shownIn(problem, *sheet));
  EXPECT_EQ(textOf(problem), slash_commands::noSession);
  EXPECT_EQ(problem->palette().color(QPalette::WindowText), QColor(0xA5342D));
  EXPECT_FALSE(shownIn(child<QWidget>(*sheet, "workflowNewForm"), *sheet));
  EXPECT_FALSE(child<QPushButton>(*sheet, "previewButton")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(*sheet, "createButton")->isEnabled());
  // The account is signed in at this point, so the empty call log comes from the missing session
  // and not from a missing login.
  EXPECT_TRUE(rig.glab.calls().empty()) << "no environment, no read";
  // A run without an environment does nothing at all.
  sheet->run(true);
  // Read without pumping the event loop: a run that had started would still be busy here.
  EXPECT_FALSE(sheet->busy());
  EXPECT_TRUE(sheet->summary().empty());
  auto* cancel = child<QPushButton>(*sheet, "cancelButton");
  EXPECT_EQ(cancel->text(), QStringLiteral("취소"));
  cancel->click();
  EXPECT_FALSE(sheet->isVisible());
}

TEST(WorkflowNewSheet, TheFormFollowsTheHostsAndRightsTheAccountHas) {
  NEEDS_PACK();
  {
    SCOPED_TRACE("one host");
    NewProjectRig rig;
    auto sheet = rig.open();
    sheet->show();
    ASSERT_TRUE(NewProjectRig::loaded(*sheet));
    EXPECT_TRUE(sheet->options().problem.empty()) << sheet->options().problem;
    EXPECT_EQ(textOf(child<QLabel>(*sheet, "hostValue")), "gitlab.test · alice");
    EXPECT_FALSE(shownIn(child<QComboBox>(*sheet, "hostPicker"), *sheet));
    EXPECT_EQ(sheet->form().host, newHost);
    EXPECT_EQ(placeSegment(*sheet), QStringLiteral("개인 프로젝트"));
    // The toggle's label names the folder as the name is typed.
    auto* toggle = child<QCheckBox>(*sheet, "subdirToggle");
    EXPECT_EQ(toggle->text(), QStringLiteral("새 폴더 ./<이름>에 만들기 (끄면 지금 세션 폴더, 비어 있어야 함)"));
    EXPECT_EQ(textOf(child<QLabel>(*sheet, "hintText")), "프로젝트 이름을 넣으세요");
    // Typing "de" turns ./<이름> into ./de in the toggle's label, and the form holds the same text.
    typeInto(child<QLineEdit>(*sheet, "nameField"), QStringLiteral("de"));
    EXPECT_EQ(toggle->text(), QStringLiteral("새 폴더 ./de에 만들기 (끄면 지금 세션 폴더, 비어 있어야 함)"));
    EXPECT_EQ(sheet->form().name, "de");
  }
  {
    SCOPED_TRACE("two hosts");
    NewProjectRig rig;
    // The second host has to be signed in before the sheet opens, so that the opening read finds
    // both.
    rig.glab.login("gitlab.other", "bob");
    rig.gitlab.addGroup({.host = "gitlab.other", .fullPath = "crew", .members = {{"bob", 40}}});
    auto sheet = rig.open("demo");
    sheet->show();
    ASSERT_TRUE(NewProjectRig::loaded(*sheet));
    auto* picker = child<QComboBox>(*sheet, "hostPicker");
    ASSERT_TRUE(shownIn(picker, *sheet));
    EXPECT_EQ(picker->currentText(), QStringLiteral("고르기"));
    // The prompt takes index 0 and the two hosts follow, so index 2 below is gitlab.other.
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(1), QStringLiteral("gitlab.test"));
    EXPECT_EQ(picker->itemText(2), QStringLiteral("gitlab.other"));
    EXPECT_EQ(textOf(child<QLabel>(*sheet, "hintText")), "GitLab 호스트를 고르세요");
    EXPECT_EQ(rig.userReads(), 0u) << "no host, no GitLab call";
    picker->setCurrentIndex(2);
    // Waits for bob first, because loaded() was already true before the pick and could pass on
    // that earlier state.
    ASSERT_TRUE(pumpUntil([&] { return sheet->options().user == "bob"; }, 30s));
    ASSERT_TRUE(NewProjectRig::loaded(*sheet));
    EXPECT_EQ(sheet->form().host, "gitlab.other");
    EXPECT_EQ(sheet->options().creatable, std::vector<std::string>{"crew"});
  }
  for (const bool groups : {true, false}) {
    SCOPED_TRACE(groups ? "no personal right, a group" : "no personal right, no group");
    NewProjectRig rig;
    // alice is in the group "team"; carol is in none.
    const std::string user = groups ? "alice" : "carol";
    if (!groups) {
      // alice has to leave the host first, so that carol is the account the sheet finds there.
      rig.glab.logout(newHost);
      rig.glab.login(newHost, user);
    }
    // Only the personal namespace is taken away (the rig gave alice 11); the right to create
    // projects stays, so the sheet has to move on to another place instead of refusing.
    rig.gitlab.setUserRights(user, {.namespaceID = 0, .canCreateGroup = true, .canCreateProject = true});
    auto sheet = rig.open("demo");
    sheet->show();
    ASSERT_TRUE(NewProjectRig::loaded(*sheet));
    // The starting place falls back in order: personal, then an existing group, then a new group
    // when there is none to choose.
    EXPECT_EQ(sheet->form().place, groups ? Place::group : Place::newGroup);
    EXPECT_EQ(placeSegment(*sheet), groups ? QStringLiteral("기존 그룹") : QStringLiteral("새 그룹"));
    EXPECT_EQ(shownIn(child<QComboBox>(*sheet, "groupPicker"), *sheet), groups);
    EXPECT_EQ(shownIn(child<QLineEdit>(*sheet, "newGroupField"), *sheet), !groups);
    EXPECT_EQ(shownIn(child<QComboBox>(*sheet, "parentPicker"), *sheet), !groups);
  }
}

TEST(WorkflowNewSheet, TheAgentIDHintAsTheFieldIsTyped) {
  NEEDS_PACK();
  NewProjectRig rig;
  // The name is prefilled so that the missing-name hint doesn't take up the label where the agent
  // ID hint is expected.
  auto sheet = rig.open("demo");
  sheet->show();
  ASSERT_TRUE(NewProjectRig::loaded(*sheet));
  auto* agent = child<QLineEdit>(*sheet, "agentField");
  auto* hint = child<QLabel>(*sheet, "hintText");
  auto* preview = child<QPushButton>(*sheet, "previewButton");
  const std::string wrong = "에이전트 ID는 대문자·숫자 네 글자입니다(예: CD01)";
  // Lower case is refused rather than converted, and three or five characters fail. Spaces around
  // a valid ID are tolerated, and an empty field passes because the ID is optional.
  const struct {
    const char* typed;
    bool refused;
  } cases[] = {{"cd01", true}, {"CD0", true}, {"CD012", true}, {"CD01", false}, {"  CD01  ", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    typeInto(agent, QString::fromUtf8(c.typed));
    // The form keeps the text as typed: "  CD01  " is accepted with its spaces still in
    // form().agent, so whoever uses the value can't take it as trimmed.
    EXPECT_EQ(sheet->form().agent, c.typed);
    EXPECT_EQ(shownIn(hint, *sheet), c.refused);
    EXPECT_EQ(textOf(hint), c.refused ? wrong : std::string());
    EXPECT_EQ(preview->isEnabled(), !c.refused);
  }
}

// A form that passes the preview: "demo" in a new folder, personal, agent CD01.
void fillDemo(WorkflowNewSheet& sheet) {
  typeInto(child<QLineEdit>(sheet, "nameField"), QStringLiteral("demo"));
  typeInto(child<QLineEdit>(sheet, "agentField"), QStringLiteral("CD01"));
}

TEST(WorkflowNewSheet, OnlyAPassedPreviewOfExactlyTheFormEnablesCreateAndPreviewsChangeNothing) {
  NEEDS_PACK();
  NewProjectRig rig;
  auto sheet = rig.open();
  sheet->show();
  ASSERT_TRUE(NewProjectRig::loaded(*sheet));
  fillDemo(*sheet);
  auto* create = child<QPushButton>(*sheet, "createButton");
  EXPECT_FALSE(create->isEnabled()) << "no preview yet";
  const auto groupsBefore = rig.gitlab.groups();
  // Marks the end of the requests made while loading; the method check below starts from this
  // index.
  const std::size_t requestsBefore = rig.glab.requests().size();

  child<QPushButton>(*sheet, "previewButton")->click();
  // Checked right after the click with no event loop turn between, so the lock has to be set
  // within the click itself. Otherwise a second click or an edit could get in before the run
  // starts.
  EXPECT_TRUE(sheet->busy());
  EXPECT_EQ(sheet->summary(), "검사하는 중…");
  EXPECT_FALSE(child<QWidget>(*sheet, "workflowNewForm")->isEnabled()) << "locked while it runs";
  EXPECT_FALSE(child<QPushButton>(*sheet, "cancelButton")->isEnabled());
  ASSERT_TRUE(NewProjectRig::settled(*sheet));
  EXPECT_EQ(sheet->summary(), "미리보기입니다. 아직 아무것도 만들지 않았습니다. 확인했으면 만들기를 누르세요.")
      << testing::PrintToString(sheet->lines());
  ASSERT_TRUE(sheet->previewed().has_value());
  EXPECT_TRUE(create->isEnabled());
  EXPECT_FALSE(sheet->lines().empty());
  EXPECT_TRUE(child<QPlainTextEdit>(*sheet, "reportLines")->toPlainText().contains(QStringLiteral("✓ gitlab-path")));

  // The preview only read: GitLab got no write, its groups are as they were, nothing was made on disk.
  const auto requests = rig.glab.requests();
  for (std::size_t i = requestsBefore; i < requests.size(); ++i) EXPECT_EQ(requests[i].method, "GET") << requests[i].path;
  EXPECT_EQ(rig.gitlab.groups().size(), groupsBefore.size());
  // "a" is the shown session's folder, where the previewed ./demo would have been made.
  EXPECT_TRUE(std::filesystem::is_empty(rig.folder("a")));

  // Any edit withdraws the preview, and editing back does not bring it back.
  auto* name = child<QLineEdit>(*sheet, "nameField");
  typeInto(name, QStringLiteral("demo2"));
  EXPECT_FALSE(sheet->previewed().has_value());
  EXPECT_FALSE(create->isEnabled());
  // The form now equals the previewed one again. The preview stays gone, which shows that an edit
  // drops it for good and that create isn't enabled by comparing old and new values.
  typeInto(name, QStringLiteral("demo"));
  EXPECT_FALSE(sheet->previewed().has_value());
  EXPECT_FALSE(create->isEnabled());
  // Two clicks bring the toggle back to its first state, so this is the same round trip for a
  // field that isn't text.
  child<QCheckBox>(*sheet, "subdirToggle")->click();
  child<QCheckBox>(*sheet, "subdirToggle")->click();
  EXPECT_FALSE(create->isEnabled());
}

TEST(WorkflowNewSheet, AFailedPreviewKeepsCreateDisabledWithItsStepLines) {
  NEEDS_PACK();
  NewProjectRig rig;
  // The project exists before the sheet opens, so the preview finds the path alice/demo already
  // taken.
  rig.gitlab.addProject(newHost, "alice/demo", {{"alice", {40, 0}}});
  auto sheet = rig.open();
  sheet->show();
  ASSERT_TRUE(NewProjectRig::loaded(*sheet));
  fillDemo(*sheet);
  child<QPushButton>(*sheet, "previewButton")->click();
  ASSERT_TRUE(NewProjectRig::settled(*sheet));
  EXPECT_EQ(sheet->summary(), "미리보기 검사에서 멈췄습니다.");
  EXPECT_FALSE(sheet->previewed().has_value());
  EXPECT_FALSE(child<QPushButton>(*sheet, "createButton")->isEnabled());
  const QString lines = child<QPlainTextEdit>(*sheet, "reportLines")->toPlainText();
  // The namespace check passes and the path check fails, so the report has to keep the steps that
  // went well before the one that stopped it.
  EXPECT_TRUE(lines.contains(QStringLiteral("✓ gitlab-namespace"))) << lines.toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("✗ gitlab-path: "))) << lines.toStdString();
  EXPECT_TRUE(child<QWidget>(*sheet, "workflowNewForm")->isEnabled()) << "the user fixes the form";
}

// The sheet of the demo form after its preview passed.
std::unique_ptr<WorkflowNewSheet> previewedDemo(NewProjectRig& rig) {
  auto sheet = rig.open();
  sheet->show();
  // The ASSERT macros work only in functions returning void, so a failure here doesn't stop the
  // test. Callers therefore assert previewed() again before they go on.
  EXPECT_TRUE(NewProjectRig::loaded(*sheet));
  fillDemo(*sheet);
  child<QPushButton>(*sheet, "previewButton")->click();
  EXPECT_TRUE(NewProjectRig::settled(*sheet));
  EXPECT_TRUE(sheet->previewed().has_value()) << testing::PrintToString(sheet->lines());
  return sheet;
}

TEST(WorkflowNewSheet, APassingCreateTellsTheSessionItWasStartedForEvenAfterASwitch) {
  NEEDS_PACK();
  NewProjectRig rig;
  // The sheet is built on the rig's model and view, so it is declared after the rig and destroyed
  // before it.
  auto sheet = previewedDemo(rig);
  ASSERT_TRUE(sheet->previewed().has_value());

  // Emptied so that the later checks on remoteNotice see only what the create run sends.
  rig.f.setup.log->clear();
  child<QPushButton>(*sheet, "createButton")->click();
  EXPECT_EQ(sheet->summary(), "만드는 중… (몇 분 걸릴 수 있습니다)");
  // The user goes to the other session while the project is made.
  rig.model().openSession(rig.b);
  // Waits until "b" is really shown before the run is awaited; otherwise the result could arrive
  // while "a" is still on screen and the test would miss its case.
  ASSERT_TRUE(shown(rig.f));
  ASSERT_TRUE(NewProjectRig::settled(*sheet));
  ASSERT_TRUE(sheet->done()) << testing::PrintToString(sheet->lines());
  // Only the start is compared, since the summary may go on after the folder. The notice below is
  // built from the whole text.
  EXPECT_TRUE(sheet->summary().starts_with("만들었습니다: alice/demo (폴더 ./demo)"))
      << sheet->summary() << "\n" << testing::PrintToString(sheet->lines());
  EXPECT_EQ(child<QPushButton>(*sheet, "cancelButton")->text(), QStringLiteral("닫기"));
  EXPECT_TRUE(child<QPushButton>(*sheet, "cancelButton")->isEnabled());
  EXPECT_FALSE(child<QWidget>(*sheet, "workflowNewForm")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(*sheet, "previewButton")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(*sheet, "createButton")->isEnabled());

  const std::string notice = "workflow new: " + sheet->summary();
  // Gives a notice sent to the wrong session time to turn up, so that the two empty checks below
  // mean something.
  pumpTurns(3);
  EXPECT_TRUE(notices(*rig.model().state().transcript).empty()) << "not in the session shown now";
  EXPECT_TRUE(rig.f.setup.log->only({"remote.remoteNotice"}).empty()) << "not mirrored while another is shown";
  // Going back to "a" is what delivers the notice: it then appears in the transcript and is
  // mirrored, each exactly once.
  rig.model().setSelectedID(rig.a);
  ASSERT_TRUE(shown(rig.f));
  ASSERT_TRUE(pumpUntil([&] { return !notices(*rig.model().state().transcript).empty(); }));
  EXPECT_EQ(notices(*rig.model().state().transcript), std::vector<std::string>{notice});
  EXPECT_EQ(rig.f.setup.log->only({"remote.remoteNotice"}),
            std::vector<std::string>{"remote.remoteNotice(" + notice + ")"});
  EXPECT_TRUE(std::filesystem::exists(rig.folder("a") / "demo" / ".git"));
  // The environment took the install address from the build's update address.
  const auto project = rig.gitlab.projectID(newHost, "alice/demo");
  ASSERT_TRUE(project.has_value());
  // The update address ends in quv-mac/stable; the install address keeps everything up to
  // repository/ and ends in quv-bin instead.
  EXPECT_EQ(rig.gitlab.variables(*project).at("QUV_INSTALL_BASE_URL"), "https://nexus.example.test/repository/quv-bin");
}

TEST(WorkflowNewSheet, ACreateFailingAfterTheProjectWasMadeLocksTheSheetAndTellsNoOne) {
  NEEDS_PACK();
  NewProjectRig rig;
  auto sheet = previewedDemo(rig);
  ASSERT_TRUE(sheet->previewed().has_value());
  // Set after the preview has passed, so only the create run meets it: branch protection is
  // refused once the project exists. The fault holds for five matching requests, so a few repeats
  // of the call fail as well.
  rig.gitlab.fault({.method = "POST", .pathEnd = "protected_branches", .response = RestResponse::message(403, "403 Forbidden"), .times = 5});
  rig.f.setup.log->clear();
  child<QPushButton>(*sheet, "createButton")->click();
  ASSERT_TRUE(NewProjectRig::settled(*sheet));
  // done() is true after this failure too: it means the sheet takes no further run, not that the
  // run succeeded. The summary tells the two apart.
  EXPECT_TRUE(sheet->done());
  EXPECT_EQ(sheet->summary(), "도중에 멈췄습니다. 만든 프로젝트는 지우지 않았습니다.");
  EXPECT_FALSE(child<QWidget>(*sheet, "workflowNewForm")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(*sheet, "createButton")->isEnabled());
  EXPECT_EQ(child<QPushButton>(*sheet, "cancelButton")->text(), QStringLiteral("닫기"));
  pumpTurns(3);
  EXPECT_TRUE(notices(*rig.model().state().transcript).empty());
  // Not held back for later either, so switching sessions wouldn't bring up a notice about the
  // failed run.
  EXPECT_TRUE(rig.model().state().heldNotices.empty());
  EXPECT_TRUE(rig.f.setup.log->only({"remote.remoteNotice"}).empty());
}

TEST(WorkflowNewSheet, UnreachableAtOpeningItWaitsAndRetriesByItselfUntilGitLabAnswers) {
  NEEDS_PACK();
  NewProjectRig rig;
  rig.glab.setUnreachable(newHost);
  auto sheet = rig.open("demo");
  sheet->show();
  // Retries run on this clock, and rig.open() fixes the jitter at 0.5, which makes the waits below
  // come out at exact milliseconds.
  ManualClock& clock = rig.f.t->manualClock();
  const auto waitingText = QuvStrings::t("desktop.mac.gitlab.waiting", {}, "ko");
  ASSERT_TRUE(pumpUntil([&] { return rig.userReads() >= 2 && !sheet->loading(); }, 30s)) << "the read and the first attempt";
  auto* problem = child<QLabel>(*sheet, "problemText");
  EXPECT_EQ(textOf(problem), waitingText);
  EXPECT_TRUE(shownIn(problem, *sheet));
  EXPECT_FALSE(shownIn(child<QWidget>(*sheet, "workflowNewForm"), *sheet));
  ASSERT_NE(sheet->reconnector(), nullptr);
  // Each failed attempt waits twice as long: 1, 2, then 4 seconds.
  for (const long wait : {1000L, 2000L, 4000L}) {
    SCOPED_TRACE(wait);
    // The clock may move only once the machine is waiting; time advanced before the wait begins
    // wouldn't count towards it.
    ASSERT_TRUE(pumpUntil([&] { return sheet->reconnector()->phase() == ReconnectMachine::Phase::waiting; }));
    const std::size_t before = rig.userReads();
    // For the first wait this is 999 ms, which must cause no read; the 1 ms added below completes
    // 1000 and must cause exactly one.
    clock.advance(std::chrono::milliseconds(wait - 1));
    pumpTurns(5);
    EXPECT_EQ(rig.userReads(), before) << "not before the wait is over";
    clock.advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return rig.userReads() == before + 1 && !sheet->loading(); }, 30s));
    EXPECT_EQ(textOf(problem), waitingText);
  }
  // GitLab answers again: the next attempt brings the form back, without any input.
  rig.glab.setUnreachable(newHost, false);
  // The attempt after 4 seconds has failed too, so the wait now running is the next doubling, the
  // 8 seconds advanced below.
  ASSERT_TRUE(pumpUntil([&] { return sheet->reconnector()->phase() == ReconnectMachine::Phase::waiting; }));
  clock.advance(8s);
  ASSERT_TRUE(pumpUntil([&] { return !sheet->loading() && sheet->options().problem.empty(); }, 30s));
  EXPECT_TRUE(shownIn(child<QWidget>(*sheet, "workflowNewForm"), *sheet));
  EXPECT_FALSE(shownIn(problem, *sheet));
  EXPECT_EQ(sheet->options().user, "alice");
  const std::size_t after = rig.userReads();
  // Far longer than the longest wait so far, so a retry still scheduled would fire here.
  clock.advance(60s);
  pumpTurns(5);
  EXPECT_EQ(rig.userReads(), after) << "a success ends the cycle";
}

TEST(WorkflowNewSheet, ClosingStopsTheRetriesAndDropsAReadStillUnderWay) {
  NEEDS_PACK();
  NewProjectRig rig;
  rig.glab.setUnreachable(newHost);
  ManualClock& clock = rig.f.t->manualClock();
  {
    auto sheet = rig.open("demo");
    sheet->show();
    ASSERT_TRUE(pumpUntil([&] { return rig.userReads() >= 2 && !sheet->loading(); }, 30s));
    sheet->reject();
  }
  // Counted after the sheet is destroyed; both halves of the test compare against this number.
  const std::size_t closed = rig.userReads();
  clock.advance(60s);
  pumpTurns(5);
  EXPECT_EQ(rig.userReads(), closed) << "no attempt once the sheet is gone";

  // A read that ends after the sheet went is dropped.
  rig.glab.setUnreachable(newHost, false);
  // The delay keeps glab's answer outstanding long enough for the sheet to be destroyed in the
  // middle of its read.
  rig.glab.setBehaviour({.delay = std::chrono::milliseconds(300)});
  const std::size_t calls = rig.glab.calls().size();
  {
    auto sheet = rig.open("demo");
    sheet->show();
    // Waits for the first new call to begin, so that the sheet goes away during a read and not
    // before one.
    ASSERT_TRUE(rig.glab.waitForCalls(calls + 1));
    EXPECT_TRUE(sheet->loading());
  }
  // Its glab call is given up or ends meanwhile; its answer reaches nothing.
  (void)pumpUntil([] { return false; }, std::chrono::milliseconds(800));
  rig.glab.setBehaviour({});
  // The interrupted opening never got as far as reading the user, and nothing carries it on after
  // the sheet is gone.
  EXPECT_EQ(rig.userReads(), closed);
}

}  // namespace
}  // namespace quv::test
