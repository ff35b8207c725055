// The workgroups topic's dispatch calls against the fake dispatch service: the runner's operations and
// asOrchestrator speak for the orchestrator session (its own id in the session header) while another session
// is selected, and a made group starts the orchestrator's channel; and the whole road of a background member,
// from the composer's "/workgroup create --back" and "/workgroup confirm" to its session and the group.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/model/workgroups/loops_model.h"
#include "core/composer/slash_commands.h"
#include "../dispatch_rig.h"
#include "engine/workgroups/workgroup_locks.h"
#include "engine/workflow/gitlab/gitlab_login_path.h"
#include "../session_fixture.h"
#include "support/app/event_loop.h"
#include "support/flock_child.h"

namespace quv::app {
namespace {

struct BackDispatchRig : DispatchRig {
  LoopsModel* loopsModel = nullptr;
  std::string orch;
  std::string other;

  BackDispatchRig() {
    adjust = [this](AppModel& m, ModelTopics& topics) {
      auto made = std::make_unique<LoopsModel>(m);
      loopsModel = made.get();
      topics.loops = std::move(made);
    };
    // The runner's first git run reads the login shell's PATH in real time, which the stepped clock of the
    // member waits would outrun: it is read before them.
    (void)workflow::gitlab::loginShellPath();
    orch = newSession("orch");
    other = newSession("other");
    makeRunning();
    s().personas.modify([&](auto& personas) { personas[orch] = "Orchestrator"; });
    open({orch, other});
  }
};

// Runs `work` on a thread of its own, as the runner does, while the main thread turns.
template <class F>
void onRunnerThread(F work) {
  std::atomic<bool> done = false;
  std::thread runner([&] {
    work();
    done = true;
  });
  EXPECT_TRUE(test::pumpUntil([&] { return done.load(); }, std::chrono::seconds(30)));
  runner.join();
}

TEST(BackDispatch, AGroupIsMadeAsTheOrchestratorAndStartsItsChannel) {
  BackDispatchRig r;
  ASSERT_EQ(*r.s().selectedID, r.other);
  const std::string orchID = *r.d().reportedID(r.orch);
  const std::string otherID = *r.d().reportedID(r.other);
  ASSERT_NE(orchID, otherID);
  r.fake().service().script(
      "dispatch_workgroup_create",
      {MCPToolAnswer{R"({"workgroup_id":"wg-1","my_alias":"orchestrator","members":[]})", false}, false});

  WorkgroupBackRun::Deps deps = r.loopsModel->backDeps();
  WorkgroupBackRun::Result<std::string> label;
  onRunnerThread([&] { label = deps.makeGroup(r.orch, {{"quv-mac", otherID, "reviewer-ab12"}}); });
  ASSERT_TRUE(label) << label.error().message;
  EXPECT_EQ(*label, "워크그룹(나: orchestrator)");
  const auto calls = r.fake().service().calls("dispatch_workgroup_create");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].sessionID, orchID) << "made as the orchestrator, not as the selected session";
  ASSERT_TRUE(r.loopsModel->orchStates().contains(r.orch));
  EXPECT_EQ(r.loopsModel->orchStates().at(r.orch)->group, "wg-1");
  EXPECT_TRUE(r.loopsModel->orchStates().at(r.orch)->task) << "its loop runs";

  // A failing call starts nothing and reaches the runner as its failure.
  r.fake().service().script("dispatch_workgroup_create", {MCPToolAnswer{"no such member", true}, false});
  const std::string alone = r.newSession("alone");
  r.model->reloadSessions();
  r.s().personas.modify([&](auto& personas) { personas[alone] = "orchestrator"; });
  onRunnerThread([&] { label = deps.makeGroup(alone, {}); });
  ASSERT_FALSE(label);
  EXPECT_NE(label.error().message.find("no such member"), std::string::npos) << label.error().message;
  EXPECT_FALSE(r.loopsModel->orchStates().contains(alone));
}

// The background command a composer line gives, as the composer parses it.
std::optional<WorkgroupAction::Back> backOf(std::string_view line) {
  const auto input = slash_commands::parse(line);
  if (!input) return std::nullopt;
  const SlashAction action = slash_commands::action(*input);
  const auto* workgroup = std::get_if<SlashAction::Workgroup>(&action.value);
  if (!workgroup) return std::nullopt;
  const auto* back = std::get_if<WorkgroupAction::Back>(&workgroup->action.value);
  return back ? std::optional(*back) : std::nullopt;
}

TEST(BackDispatch, CreateBackThenConfirmStartsAMemberInItsFolderAndTheGroup) {
  BackDispatchRig r;
  const std::filesystem::path dir = r.t->home.path() / "services" / "review-api";
  std::filesystem::create_directories(dir / ".quv");
  std::ofstream(dir / ".quv" / "workflow.json") << "{}";  // a workflow project
  const std::string orchID = *r.d().reportedID(r.orch);
  r.fake().service().script(
      "dispatch_workgroup_create",
      {MCPToolAnswer{R"({"workgroup_id":"wg-7","my_alias":"orchestrator","members":[]})", false}, false});
  const std::set<std::string> before{r.orch, r.other};

  // The plan is shown in the orchestrator session.
  r.model->setSelectedID(r.orch);
  ASSERT_TRUE(test::pumpUntil([&] { return !r.model->isOpening(); }));
  const auto create = backOf("/workgroup create --back tester=" + dir.string());
  ASSERT_TRUE(create);
  ASSERT_EQ(create->command, WorkgroupBackCommand::create);
  r.loopsModel->backCommand(create->command, create->args, r.orch);
  ASSERT_TRUE(test::pumpUntil([&] { return r.loopsModel->back().hasPlan(r.orch); }))
      << ::testing::PrintToString(test::texts(*r.s().transcript));
  ASSERT_TRUE(test::pumpUntil([&] {
    const auto said = test::texts(*r.s().transcript);
    return !said.empty() && said.back().find("tester") != std::string::npos;
  })) << ::testing::PrintToString(test::texts(*r.s().transcript)) << " " << r.s().notice->value_or("-");

  // Confirmed while another session is shown.
  r.model->setSelectedID(r.other);
  const auto confirm = backOf("/workgroup confirm");
  ASSERT_TRUE(confirm);
  r.loopsModel->backCommand(confirm->command, confirm->args, r.orch);
  // The runner waits for its members on the model's clock; it is stepped whenever something sleeps on it.
  ASSERT_TRUE(r.pumpStepping([&] {
    return r.loopsModel->orchStates().contains(r.orch) && r.loopsModel->orchStates().at(r.orch)->group == "wg-7";
  }));

  std::string member;
  for (const std::string& id : *r.s().openIDs) {
    if (!before.contains(id)) member = id;
  }
  ASSERT_FALSE(member.empty()) << "a member session is open";
  const SessionMeta meta = *SessionStore(r.t->env.paths.dataRoot).meta(member);
  EXPECT_EQ(meta.cwd, dir.string());
  EXPECT_EQ(meta.permissionMode, "bypassPermissions");
  EXPECT_EQ(meta.title, "tester (review-api)");
  EXPECT_EQ(*r.s().selectedID, r.other) << "a member is never selected";
  EXPECT_TRUE(r.loopsModel->isBackMember(member));
  EXPECT_EQ(r.loopsModel->back().running(r.orch), std::vector<std::string>{member}) << "the runner keeps it running";
  std::vector<SessionEvent::Kind> kinds;
  const auto events = SessionStore(r.t->env.paths.dataRoot).read(member);
  ASSERT_TRUE(events);
  for (const SessionEvent& event : *events) kinds.push_back(event.type);
  EXPECT_NE(std::ranges::find(kinds, SessionEvent::Kind::persona), kinds.end());
  EXPECT_NE(std::ranges::find(kinds, SessionEvent::Kind::dispatchName), kinds.end());
  EXPECT_FALSE(test::childCanTake(WorkgroupMemberLock(r.t->home.path(), "member").path(dir.string())));
  EXPECT_FALSE(test::childCanTake(r.t->env.paths.dataRoot / "sessions" / member / "lock"));

  const auto calls = r.fake().service().calls("dispatch_workgroup_create");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].sessionID, orchID) << "made as the orchestrator, not as the shown session";
  EXPECT_TRUE(r.loopsModel->orchStates().at(r.orch)->task) << "the orchestrator's channel runs";
}

QCoro::Task<> listing(LoopsModel* loops, std::string id,
                      std::function<DispatchResult<std::vector<Workgroup>>(const DispatchTools&, const MCPCallScope&)> list,
                      int* answered) {
  auto groups = co_await loops->asOrchestrator<std::vector<Workgroup>>(std::move(id), std::move(list));
  EXPECT_TRUE(groups);
  ++*answered;
}

TEST(BackDispatch, CallsOfTwoSessionsEachCarryTheirOwnSession) {
  BackDispatchRig r;
  const std::string orchID = *r.d().reportedID(r.orch);
  const std::string otherID = *r.d().reportedID(r.other);
  int answered = 0;
  auto list = [](const DispatchTools& tools, const MCPCallScope& scope) { return tools.workgroups(scope); };
  for (const std::string& id : {r.orch, r.other}) listing(r.loopsModel, id, list, &answered);
  ASSERT_TRUE(test::pumpUntil([&] { return answered == 2; }));
  std::vector<std::string> callers;
  for (const auto& call : r.fake().service().calls("dispatch_workgroups")) callers.push_back(call.sessionID);
  EXPECT_NE(std::ranges::find(callers, orchID), callers.end());
  EXPECT_NE(std::ranges::find(callers, otherID), callers.end());

  // A session never announced makes its calls with no calling session: the selected one's header applies.
  const std::string unseen = "never-reported";
  EXPECT_FALSE(r.d().reportedID(unseen));
  auto caller = r.loopsModel->orchestratorCaller(unseen);
  ASSERT_TRUE(caller);
  EXPECT_EQ(caller->calling, std::nullopt);
}

}  // namespace
}  // namespace quv::app
