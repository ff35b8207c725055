/*
 * Sends typed slash commands from the composer's draft through ComposerController into
 * SlashExecutor and compares the effects with exact call lists. The composer fake and the slash
 * fake write to one shared list, so the order between a model call and the notice or row that
 * follows it is part of the expectation. A table covers the commands and the states that refuse
 * them. Separate tests cover work that is still waiting when the executor is destroyed, picks from
 * the workflow menu, and the remote notice over a real AppModel.
 */
#include <gtest/gtest.h>

#include <QtCore/QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/composer/app_model_slash.h"
#include "app/composer/composer_controller.h"
#include "app/model/app_model.h"
#include "app/model/remote/remote_model.h"
#include "core/remote/remote_texts.h"
#include "app/composer/slash_executor.h"
#include "core/composer/slash_replies.h"
#include "core/status/workflow_menu.h"
#include "recording_composer_model.h"
#include "recording_slash_model.h"
#include "support/app/event_loop.h"
#include "support/app/fake_time.h"
#include "support/app/test_env.h"

namespace quv::app {
namespace {

using Calls = std::vector<std::string>;

// The composer's rules with an executor over a recording slash model; both record into one list.
struct Slash {
  // The order of these members matters: model takes a reference to composer.calls, controller
  // takes composer and draft, and executor takes model and the timers, so each must stand after
  // what it uses. Destruction runs the other way, and the executor goes first.
  test::FakeTime time;
  test::RecordingComposerModel composer;
  test::RecordingSlashModel model{composer.calls};
  ComposerDraft draft;
  ComposerController controller{composer, draft};
  // Held by pointer so that a test can destroy the executor while its work is still waiting and
  // the rest of the rig lives on.
  std::unique_ptr<SlashExecutor> executor = std::make_unique<SlashExecutor>(model, time.timers());

  // The controller gets a plain pointer and the rig keeps the ownership. After executor.reset() a
  // test must not send another line through this controller.
  Slash() { controller.setSlashExecutor(executor.get()); }
  void enter(const std::string& line) {
    controller.draftEdited(line);
    // Editing the draft may record calls of its own. Clearing here leaves only what the send
    // caused, and also drops everything recorded by an earlier enter().
    composer.calls.clear();
    controller.send(false);
  }
};

// Fills in the id alone, which is what the sign-in row expects to see in "signIn org".
SignInServer server(std::string id) {
  SignInServer s;
  s.id = std::move(id);
  return s;
}

const std::string help = slash_commands::help();

TEST(SlashExecutor, LinesAndStates) {
  // One typed line, the state it meets and the full list of calls it must cause, in order. An
  // extra call fails the row just as a missing one does.
  struct Row {
    const char* name;
    std::string line;
    std::function<void(Slash&)> state;
    Calls calls;
    bool kept = false;  // the line stays in the input and out of the history
  };
  const auto none = [](Slash&) {};
  // The two fakes hold separate running flags. A row that wants a busy session sets both, so that
  // the controller and the executor see the same state.
  const auto running = [](Slash& s) {
    s.composer.running = true;
    s.model.runs = true;
  };
  // Without a session there is no selected id, no open session and no folder. Rows about a session
  // that is selected but closed set only model.open to false.
  const auto noSession = [](Slash& s) {
    s.model.selected.reset();
    s.model.open = false;
    s.composer.folder.reset();
  };
  const std::string needSession = "notice 세션을 먼저 여세요";
  const std::string needDispatch = "notice " + std::string(slash_commands::noDispatch);
  // Dereferenced without a check, so "status" has to remain a menu path that has a prompt.
  const std::string workflowStatus = *workflow_menu::prompt("status");
  // Refusals come in two kinds. With kept set, the line stays in the input for another try, as
  // with an unknown word or "/compact" during a run. In the other refusals, such as "/model alpha"
  // without a session, the line counts as used: the input is emptied and the history gets it,
  // although the only effect is a notice.
  const std::vector<Row> rows = {
      {"an unknown word", "/zz", none, {"notice 알 수 없는 명령: /zz\n\n" + help}, true},
      {"compact while running", "/compact keep paths", running,
       {"notice /compact: 실행이 끝난 뒤에 쓸 수 있습니다"}, true},
      {"goal set while compacting", "/goal set x", [](Slash& s) { s.composer.compacting = true; },
       {"notice /goal: 실행이 끝난 뒤에 바꿀 수 있습니다 (esc로 중단, /goal pause로 목표 멈춤)"}, true},
      {"goal pause while running", "/goal pause", running,
       {"pauseGoal", "row 목표를 멈췄습니다 (/goal resume으로 다시 시작)"}},
      {"help while running", "/help", running, {"notice " + help}},
      {"vim", "/vim", none, {"notice /vim: 터미널 UI 전용 명령이라 앱에는 없습니다"}},
      {"clear", "/clear", none, {"clear"}},
      {"compact with a directive", "/compact keep paths", none, {"compact keep paths", "compacted"}},
      {"compact without one", "/compact", none, {"compact ", "compacted"}},
      {"compact when it cannot", "/compact", [](Slash& s) { s.model.compactable = false; },
       {"notice 지금은 대화를 압축할 수 없습니다. 로그인과 쓸 수 있는 모델이 필요합니다."}},
      {"context", "/context", none, {"show context"}},
      {"cost", "/cost", none, {"show context"}},
      {"usage", "/usage", none, {"show context"}},
      {"recap", "/recap", none, {"recap"}},
      {"status", "/status", none, {"show status"}},
      {"doctor", "/doctor", none, {"show status"}},
      {"memory", "/memory", none, {"show status"}},
      {"version", "/version", none, {"show status"}},
      {"goal window", "/goal", none, {"show goal"}},
      {"goal status", "/goal status", none, {"show goal"}},
      {"goal set", "/goal set ship it", none, {"setGoal ship it"}},
      {"goal resume", "/goal resume", none, {"resumeGoal"}},
      {"goal clear", "/goal clear", none, {"clearGoal", "row 목표를 지웠습니다"}},
      {"goal usage", "/goal bogus", none, {"notice " + std::string(slash_commands::goalUsage)}},
      {"config", "/config", none, {"settings general"}},
      {"provider", "/provider", none, {"settings models"}},
      {"permissions", "/permissions", none, {"settings permissions"}},
      {"mcp", "/mcp", none, {"settings mcp"}},
      {"agents", "/agents", none, {"settings agents"}},
      {"hooks", "/hooks", none, {"settings hooks"}},
      {"update", "/update", none, {"updateSheet"}},
      {"restart while the selected session runs", "/restart", running, {"notice 다시 시작: 실행이 끝난 뒤 하세요"}},
      {"restart while another session runs", "/restart", none, {"restart /data/update-relaunch.log"}},
      {"restart while the updater works", "/restart", [](Slash& s) { s.model.updating = true; },
       {"notice 다시 시작: 업데이트 중입니다"}},
      {"remote refused by the key file", "/remote", [](Slash& s) { s.model.remoteAllows = false; },
       {"notice 원격 제어: 조직 정책으로 꺼짐: 조직 키 파일에 remote.enabled가 없거나 꺼져 있습니다. 관리자에게 원격 "
        "제어를 켠 키 파일을 받으세요."}},
      {"remote pair refused too", "/remote pair", [](Slash& s) { s.model.remoteAllows = false; },
       {"notice 원격 제어: 조직 정책으로 꺼짐: 조직 키 파일에 remote.enabled가 없거나 꺼져 있습니다. 관리자에게 원격 "
        "제어를 켠 키 파일을 받으세요."}},
      {"remote status, off", "/remote", none, {"notice 원격 제어: 꺼짐", "settings general"}},
      {"remote status, connected", "/remote",
       [](Slash& s) { s.model.remoteState.value = RemoteLinkState::Connected{3}; },
       {"notice 원격 제어: 연결됨 · 올린 세션 3개", "settings general"}},
      {"remote status, no host", "/remote", [](Slash& s) { s.model.remoteState.value = RemoteLinkState::NoHost{}; },
       {"notice 원격 제어: " + std::string(remote_texts::noHost), "settings general"}},
      {"remote pair", "/remote pair", none, {"notice " + std::string(slash_commands::remotePair)}},
      {"inbox", "/inbox", none, {"dispatch inbox"}},
      {"inbox without dispatch", "/inbox", [](Slash& s) { s.model.dispatch = false; }, {needDispatch}},
      {"dispatch", "/dispatch", none, {"dispatch sessions"}},
      {"dispatch without one", "/dispatch list", [](Slash& s) { s.model.dispatch = false; }, {needDispatch}},
      {"dispatch name", "/dispatch name", none, {"notice dispatch: 이름 agent · 작업 공간 home"}},
      {"dispatch name -", "/dispatch name -", none, {"rename ", "notice 이름을 바꿨습니다 · 이름 "}},
      {"dispatch name refused", "/dispatch name a b", [](Slash& s) { s.model.renameRefusal = "보고 중인 세션이 없습니다"; },
       {"rename a b", "notice 보고 중인 세션이 없습니다"}},
      {"model without a session, default offered", "/model",
       [&](Slash& s) {
         noSession(s);
         // The fake offers alpha and beta. The default is one of them, so the notice names beta as
         // the model.
         s.model.defaultID = "beta";
       },
       {"notice " + slash_commands::modelInfo("beta", {"alpha", "beta"})}},
      {"model without a session, default not offered", "/model",
       [&](Slash& s) {
         noSession(s);
         // "gone" is not among the offered models, so it cannot be named. The notice falls back to
         // alpha, the first one offered, and the saved choice beta does not change that.
         s.model.defaultID = "gone";
         s.model.saved = "beta";
       },
       {"notice " + slash_commands::modelInfo("alpha", {"alpha", "beta"})}},
      {"model with an id without a session", "/model alpha", noSession, {needSession}},
      {"model exact", "/model alpha", none, {"setModel alpha", "row 모델: alpha"}},
      {"model ignoring case", "/model BETA", none, {"setModel beta", "row 모델: beta"}},
      {"model ambiguous", "/model Gpt", [](Slash& s) { s.model.models = {"gpt", "GPT"}; },
       {"notice " + slash_commands::unknownModel("Gpt", {"gpt", "GPT"})}},
      {"persona", "/persona", none, {"persona - s1"}},
      {"persona with a reply", "/persona coder", [](Slash& s) { s.model.personaReply = "페르소나: coder"; },
       {"persona coder s1", "notice 페르소나: coder"}},
      {"persona without a session", "/persona", noSession, {needSession}},
      {"resume ambiguous", "/resume ab", [](Slash& s) { s.model.sessions = {"ab1", "ab2"}; },
       {"notice 여러 세션이 맞습니다. id를 더 쓰세요: ab"}},
      {"resume exact among prefixes", "/resume ab", [](Slash& s) { s.model.sessions = {"ab", "abc"}; },
       {"open ab"}},
      {"resume none", "/resume zz", none, {"notice 그런 세션이 없습니다: zz"}},
      {"resume bare", "/resume", none, {"notice " + std::string(slash_commands::resumeHint)}},
      {"login signed in", "/login", none, {"notice 이미 로그인했습니다"}},
      {"login with no servers", "/login", [](Slash& s) { s.model.account = false; },
       {"notice 이 빌드에는 로그인 설정이 없습니다"}},
      {"login with one server", "/login",
       [](Slash& s) {
         s.model.account = false;
         // The number of servers decides what "/login" does when signed out: none gives a notice,
         // exactly one starts the sign-in at once, and two open the account settings so that the
         // user can choose.
         s.model.servers = {server("org")};
       },
       {"signIn org"}},
      {"login with two servers", "/login",
       [](Slash& s) {
         s.model.account = false;
         s.model.servers = {server("org"), server("personal")};
       },
       {"settings account"}},
      {"logout signed out", "/logout", [](Slash& s) { s.model.account = false; }, {"notice 로그인하지 않았습니다"}},
      {"logout", "/logout", none, {"signOut"}},
      {"exit", "/exit", none, {"quit"}},
      {"quit", "/quit", none, {"quit"}},
      {"workgroup window", "/workgroup", none, {"workgroup - -"}},
      {"workgroup without dispatch", "/workgroup send 2", [](Slash& s) { s.model.dispatch = false; }, {needDispatch}},
      {"workgroup send", "/workgroup send 2 reviewer", none, {"workgroup 2 reviewer"}},
      {"workgroup back", "/workgroup create --back dev=/w", none, {"back create dev=/w s1", "backDone"}},
      {"workgroup back not open", "/workgroup confirm", [](Slash& s) { s.model.open = false; }, {needSession}},
      {"workgroup loop", "/workgroup loop 10m", none, {"workgroupLoop 10m s1"}},
      {"workgroup stop", "/workgroup stop", none, {"auto off s1", "notice off"}},
      {"workgroup start", "/workgroup start", none, {"auto on s1", "notice on", "resumeBack s1"}},
      {"workgroup tick", "/workgroup tick", none, {"tick s1"}},
      {"workgroup without a session", "/workgroup stop", noSession, {needSession}},
      {"loop", "/loop 5m hi", none, {"loop 5m hi s1"}},
      {"loop without a session", "/loop 5m hi", noSession, {needSession}},
      {"workflow menu", "/workflow", none, {"show workflowMenu"}},
      {"workflow new", "/workflow new a b", none, {"workflowNew a"}},
      {"workflow NEW", "/workflow NEW", none, {"workflowNew "}},
      {"workflow setup hook", "/workflow setup hook", none, {"notice " + std::string(workflow_menu::noHook)}},
      {"workflow prompt", "/workflow status", none, {"send " + workflowStatus}},
      {"workflow bad word", "/workflow bogus", none, {"notice " + workflow_menu::usage()}},
      {"workflow without a session", "/workflow", noSession, {needSession}},
      {"workflow prompt while running", "/workflow status", running,
       {"notice /workflow: 실행이 끝난 뒤에 쓸 수 있습니다"}, true},
      {"workflow prompt in a closed session", "/workflow status", [](Slash& s) { s.model.open = false; },
       {needSession}, true},
      {"workflow menu while running", "/workflow", running, {"show workflowMenu"}},
      {"workflow prompt refused silently", "/workflow status", [](Slash& s) { s.model.sendAccepted = false; },
       {"send " + workflowStatus, "notice /workflow: 실행이 끝난 뒤에 쓸 수 있습니다"}},
      {"workflow prompt refused with a reason", "/workflow status",
       [](Slash& s) {
         // Here the model itself turns the message down after the executor has tried to send it,
         // so "send" is recorded before the notice. With no reason given, as in the row above, the
         // executor uses its own text about the running session; with a reason, it shows that
         // reason. The input is already empty in both cases.
         s.model.sendAccepted = false;
         s.model.sendRefusal = "모델 목록을 불러오는 중입니다";
       },
       {"send " + workflowStatus, "notice 모델 목록을 불러오는 중입니다"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh rig for each row, so that no flag, draft or history entry carries over to the next
    // one.
    Slash s;
    row.state(s);
    s.enter(row.line);
    EXPECT_EQ(s.composer.calls, row.calls);
    EXPECT_EQ(s.draft.text, row.kept ? row.line : "");
    // A kept line must leave the history empty, and a used one must be its single entry, even
    // where the command only produced a notice.
    EXPECT_EQ(s.composer.history.entries(), row.kept ? std::vector<std::string>{} : std::vector<std::string>{row.line});
  }
}

TEST(SlashExecutor, CompactionAndBackRunUnawaitedAndOutliveTheExecutor) {
  Slash s;
  test::Gate gate;
  // While the gate is shut, the model's compaction and back calls stay unfinished.
  s.model.gate = &gate;
  s.enter("/compact keep");
  // This line is accepted while the compaction is still waiting, which shows that the send does
  // not wait for it. Entering it also clears the list, so nothing that "/compact" recorded at its
  // start appears below.
  s.enter("/workgroup end");
  // The recorded form is verb, arguments, session. "end" has no arguments, which leaves the two
  // spaces before s1.
  EXPECT_EQ(s.composer.calls, (Calls{"back end  s1"}));
  EXPECT_EQ(s.draft.text, "");
  // Destroyed with both pieces of work pending. Their endings must not depend on the executor, and
  // must still be recorded once the gate opens, in the order in which the work began.
  s.executor.reset();
  gate.open();
  EXPECT_EQ(s.composer.calls, (Calls{"back end  s1", "compacted", "backDone"}));
}

TEST(SlashExecutor, WorkflowMenuPicks) {
  Slash s;
  // The second argument selects a fill pick: the line goes into the draft with a trailing space,
  // ready for more words, and nothing is sent.
  s.controller.pickWorkflow("issue create", true);
  EXPECT_EQ(s.draft.text, "/workflow issue create ");
  EXPECT_EQ(s.composer.calls, (Calls{"hideWorkflowMenu", "notice " + workflow_menu::fillNotice("issue create")}));

  Slash later;
  // In this same state the table refuses a typed "/workflow status" and keeps the line.
  later.composer.running = true;
  later.model.runs = true;
  later.controller.pickWorkflow("status", false);
  EXPECT_EQ(later.composer.calls, Calls{"hideWorkflowMenu"});
  // The menu hides at once but the send waits 0.3 s. Checking at 0.29 and again at 0.3 pins the
  // delay from both sides.
  later.time.advanceTo(0.29);
  EXPECT_EQ(later.composer.calls, Calls{"hideWorkflowMenu"});
  later.time.advanceTo(0.3);
  // The pick skips the busy check and the history: it goes straight to the model.
  EXPECT_EQ(later.composer.calls, (Calls{"hideWorkflowMenu", "send " + *workflow_menu::prompt("status")}));
  EXPECT_TRUE(later.composer.history.entries().empty());
}

TEST(SlashExecutor, RemoteTellsTheStateThePairedDeviceTopicPublished) {
  auto t = test::makeTestEnv();
  // A borrowed pointer into the model, which owns the topic. It is valid only while model lives.
  RemoteModel* remote = nullptr;
  AppModel model(t->env, [&](AppModel& m) {
    ModelTopics topics;
    auto made = std::make_unique<RemoteModel>(m);
    // Taken before the move, since made is empty afterwards.
    remote = made.get();
    topics.remote = std::move(made);
    return topics;
  });
  std::vector<SettingsTab> opened;
  AppModelSlash slash(model, {.openSettings = [&](SettingsTab tab) { opened.push_back(tab); }});
  SlashExecutor executor(slash, *t->env.timers);
  const std::vector<std::pair<RemoteLinkState, std::string>> states{
      {RemoteLinkState{RemoteLinkState::Connected{2}}, "원격 제어: 연결됨 · 올린 세션 2개"},
      {RemoteLinkState{RemoteLinkState::Off{}}, "원격 제어: 꺼짐"},
      {RemoteLinkState{RemoteLinkState::NoHost{}}, "원격 제어: " + std::string(remote_texts::noHost)},
  };
  for (const auto& [state, notice] : states) {
    remote->remoteState = state;
    // Remote{false} is the plain status form, with the same notices the table expects for
    // "/remote". The notice is read straight after the call, so perform has to set it before
    // returning.
    executor.perform(SlashAction{SlashAction::Remote{false}});
    EXPECT_EQ(*model.state().notice, notice);
  }
  // Each of the three states also opens the general settings once, whether or not there is a
  // connection.
  EXPECT_EQ(opened, std::vector<SettingsTab>(3, SettingsTab::general));
}

}  // namespace
}  // namespace quv::app
