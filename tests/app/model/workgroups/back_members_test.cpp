// Background members in the app model over the real loops-and-workgroups topic: member sessions made with
// their refusals in order, ended (also while a run ignores its stop), brought back after a restart; the
// orchestrator channel's start and end; the single orchestrator with its lock and marker; and the runner's
// operations once the model is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "../new_session_hook.h"
#include "../send_rig.h"
#include "app/model/workgroups/back_member_texts.h"
#include "app/model/workgroups/loops_model.h"
#include "core/workspace/open_sessions.h"
#include "engine/session/session_locks.h"
#include "engine/workgroups/back_texts.h"
#include "support/flock_child.h"

namespace quv::test {
namespace {

using namespace std::chrono_literals;
using workgroup_back::Kept;
using workgroup_back::Member;

// Awaits a topic operation to its end and marks it done; the marks outlive the task.
QCoro::Task<> ending(app::LoopsModel* loops, std::string id, bool* ended) {
  // QCoro starts a task at once and lets it run on after the returned object is dropped. The tests
  // rely on this: they discard the task and pump the event loop until the flag turns true, which
  // happens only after the whole ending is over.
  co_await loops->endBackMember(std::move(id));
  *ended = true;
}
QCoro::Task<> endingAll(app::LoopsModel* loops, bool* ended) {
  co_await loops->orchEndAll();
  *ended = true;
}

// A model with the real loops topic, one model "m1" and, at first, no session open.
struct BackRig {
  // The fixture holds the temporary home and data folder and outlives any one model. A test can
  // reset the model and call make() again over the same stored sessions, markers and lock files.
  ModelFixture f;
  // Points into the current model's topics and owns nothing. The hook in the constructor sets it
  // anew on every make(), so after a reset of the model it must not be used until the next make().
  app::LoopsModel* loops = nullptr;
  // One sender for each engine run, in the order the runs began. The list is shared with the
  // engine function, and closing a sender ends the event stream of its run.
  std::shared_ptr<std::vector<Sender<EngineEvent>>> feeds = std::make_shared<std::vector<Sender<EngineEvent>>>();
  // Filled together with the senders, so the prompt and the sender of a run have the same index.
  std::shared_ptr<std::vector<std::string>> prompts = std::make_shared<std::vector<std::string>>();

  // The constructor only prepares the setup, and make() builds the model from it later. That
  // leaves the managed settings file in place before the model starts. With withModel false the
  // list of models stays empty.
  explicit BackRig(bool withModel = true, std::string_view managed = {}) {
    if (!managed.empty()) {
      std::filesystem::create_directories(f.t->env.paths.managedSettings.parent_path());
      std::ofstream(f.t->env.paths.managedSettings) << managed;
    }
    // The hook captures this rig by address, so a rig must stay where it was built.
    f.topics = [this](app::AppModel& m, app::ModelTopics& topics) {
      auto made = std::make_unique<app::LoopsModel>(m);
      loops = made.get();
      topics.loops = std::move(made);
    };
    *f.setup.signedIn = true;
    if (withModel) {
      QuvModel model;
      model.id = "m1";
      f.setup.models->push_back(model);
    }
    *f.setup.provider = [provider = std::make_shared<ScriptedProvider>()](const QuvModel&)
        -> std::expected<std::shared_ptr<ModelProvider>, std::string> { return provider; };
  }
  app::AppModel& make() {
    f.make();
    // This engine never sends an event by itself and takes its stop token without looking at it. A
    // run therefore lasts until a test closes its sender, which is what the test of a run ignoring
    // its stop depends on.
    f.s().engine = [feeds = feeds, prompts = prompts](const Agent&, std::string prompt, std::vector<PreparedImage>,
                                                        std::vector<std::string>, std::stop_token) {
      auto [sender, receiver] = makeChannel<EngineEvent>();
      feeds->push_back(sender);
      prompts->push_back(std::move(prompt));
      return std::move(receiver);
    };
    return *f.model;
  }
  app::SessionsAndRuns& s() { return f.s(); }
  // Creates the folder when it is absent and returns the same path on later calls, so assertions
  // can call it again to name a folder already in use.
  std::filesystem::path folder(const std::string& name) const {
    auto path = f.t->home.path() / name;
    std::filesystem::create_directories(path);
    return path;
  }
  // The third field is built from the role: "reviewer" gives "reviewer-ab12". An empty model
  // leaves the choice to the model list, which offers "m1" in this rig.
  Member member(const std::string& role, const std::string& dir, std::string model = {}) const {
    return Member{role, folder(dir).string(), role + "-ab12", std::move(model)};
  }
  std::filesystem::path workgroupDir() const { return f.t->home.path() / ".quv" / "workgroup"; }
  // The lock files another process takes: a folder's member lock and a session's lock.
  std::filesystem::path memberLockFile(const std::string& dir) const {
    return WorkgroupMemberLock(f.t->home.path(), "member").path(folder(dir).string());
  }
  std::filesystem::path sessionLockFile(const std::string& id) const {
    return f.t->env.paths.dataRoot / "sessions" / id / "lock";
  }
  // A stored session with a persona, listed.
  std::string session(const std::string& dir, std::string_view persona = {}) {
    // Each call makes a new session, even for a folder used before, so two calls with "api" give
    // two sessions in one folder. The persona goes only into the live model's map and not into the
    // store, so a second model has to be told it again.
    const std::string id = f.newSession(dir).id;
    if (f.model) f.model->reloadSessions();
    // The persona as the model knows it once read.
    if (f.model) f.s().personas.modify([&](auto& personas) { personas[id] = std::string(persona); });
    return id;
  }
  bool isOpen(const std::string& id) { return std::ranges::find(*s().openIDs, id) != s().openIDs->end(); }
  std::vector<std::string> shownNotices() { return texts(*s().transcript); }
  ManualClock& clock() { return f.t->manualClock(); }
};

// Another instance's hold of a folder or session lock: a second lock object over the same files.
struct OtherInstance {
  // Built over the rig's own home and data root, so a refused acquire() means that lock is already
  // held, here by the model under test.
  explicit OtherInstance(const BackRig& r)
      : members(r.f.t->home.path(), "member"), solos(r.f.t->home.path(), "solo"), sessions(r.f.t->env.paths.dataRoot) {}
  WorkgroupMemberLock members;
  WorkgroupMemberLock solos;
  SessionLocks sessions;
};

TEST(BackMembers, AMemberSessionIsMadeOpenUnselectedAndLocked) {
  BackRig r;
  r.make();
  const std::string selected = r.session("orch");
  // Some other session has to be selected first. Otherwise the later check that the member did not
  // take the selection would have nothing to compare with.
  r.f.model->openSession(selected);
  ASSERT_TRUE(shown(r.f));

  const auto made = r.loops->makeBackMember(r.member("writer", "docs"));
  ASSERT_TRUE(made) << made.error().text;
  const std::string id = *made;
  // Read through a new store object over the data folder, so the checks see what was written to
  // disk and not what the model remembers.
  const SessionMeta meta = *SessionStore(r.f.t->env.paths.dataRoot).meta(id);
  // The title is the role followed by the last part of the folder: "writer" in ".../docs" gives
  // "writer (docs)".
  EXPECT_EQ(meta.title, "writer (docs)");
  EXPECT_EQ(meta.permissionMode, "bypassPermissions");
  EXPECT_EQ(meta.model, "m1");
  EXPECT_EQ(meta.cwd, r.folder("docs").string());
  EXPECT_TRUE(r.isOpen(id));
  EXPECT_EQ(*r.s().selectedID, selected) << "a member is never selected";
  EXPECT_TRUE(r.loops->isBackMember(id));
  EXPECT_EQ(r.loops->backFolders().at(id), r.folder("docs").string());
  EXPECT_EQ(r.s().personas->at(id), "writer");

  const auto events = *SessionStore(r.f.t->env.paths.dataRoot).read(id);
  std::vector<SessionEvent::Kind> kinds;
  for (const auto& event : events) kinds.push_back(event.type);
  EXPECT_NE(std::ranges::find(kinds, SessionEvent::Kind::persona), kinds.end());
  EXPECT_NE(std::ranges::find(kinds, SessionEvent::Kind::dispatchName), kinds.end());

  // Both locks are tried twice, through a second lock object in this process and then from another
  // process. A hold that counted only inside one process would pass the first pair and fail the
  // second.
  OtherInstance other(r);
  EXPECT_FALSE(other.members.acquire(r.folder("docs").string())) << "the folder's member lock is held";
  EXPECT_FALSE(other.sessions.acquire(id)) << "the session lock is held";
  EXPECT_FALSE(childCanTake(r.memberLockFile("docs"))) << "nor can another process take the folder";
  EXPECT_FALSE(childCanTake(r.sessionLockFile(id))) << "or the session";
}

// Each block has its own rig and home, so no session or lock carries over. The blocks go through
// the open-session limit, the folder lock, the organisation setting, the model and the session
// lock, and each looks at what the refusal left behind.
TEST(BackMembers, RefusalsComeInOrderAndGiveTheFolderBack) {
  {
    BackRig r;
    r.make();
    // Sessions s0 to s9 fill the open list, so the member would be the eleventh.
    for (int i = 0; i < 10; ++i) {
      const std::string id = r.session("s" + std::to_string(i));
      r.f.model->openSession(id);
    }
    ASSERT_EQ(r.s().openIDs->size(), 10u);
    const auto refused = r.loops->makeBackMember(r.member("reviewer", "api"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, *open_sessions::refusal(10));
    EXPECT_FALSE(refused.error().folderRunning);
    OtherInstance other(r);
    EXPECT_TRUE(other.members.acquire(r.folder("api").string())) << "no lock was taken";
  }
  {
    BackRig r;
    r.make();
    // The holder takes the folder's lock before the member is asked for and keeps it for the whole
    // block.
    FlockHolder other(r.memberLockFile("api"));
    ASSERT_TRUE(other.holding());
    // Counted before the attempt and compared after a reload from the store, so a session written
    // and then abandoned would show up as one more.
    const std::size_t listed = r.s().sessions->size();
    const auto refused = r.loops->makeBackMember(r.member("reviewer", "api"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, WorkgroupMemberLock::runningText({r.folder("api").string()}));
    // This flag singles out a folder that already has a running member. The refusals for the
    // open-session limit and for a taken session lock leave it false.
    EXPECT_TRUE(refused.error().folderRunning);
    r.f.model->reloadSessions();
    EXPECT_EQ(r.s().sessions->size(), listed) << "no session was made";
  }
  {
    BackRig r(true, R"({"permissions":{"disableBypassPermissionsMode":"disable"}})");
    r.make();
    // Confirms that the settings were read without a problem, so the refusal below comes from the
    // setting itself and not from an unreadable file.
    ASSERT_FALSE(*r.s().managedProblem);
    const auto refused = r.loops->makeBackMember(r.member("reviewer", "api"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "조직 설정이 yolo(권한 확인 없이 실행)를 막고 있어 담당을 시작할 수 없습니다");
    OtherInstance other(r);
    EXPECT_TRUE(other.members.acquire(r.folder("api").string())) << "the folder is free again";
  }
  {
    BackRig r(false);
    r.make();
    const auto refused = r.loops->makeBackMember(r.member("reviewer", "api"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "쓸 수 있는 모델이 없습니다: 로그인해 모델을 받으세요");
    // The same folder is used again in the same model. This attempt could not succeed if the
    // refusal just before had kept the folder's lock.
    const auto made = r.loops->makeBackMember(r.member("reviewer", "api", "custom-model"));
    ASSERT_TRUE(made) << "an explicit model needs no list";
    EXPECT_EQ(SessionStore(r.f.t->env.paths.dataRoot).meta(*made)->model, "custom-model");
  }
  {
    // Another process takes the new session's lock as soon as the session is written.
    BackRig r;
    r.make();
    // Declared before the hook because the hook stores the holder in it. It has to exist when the
    // hook fires and still exist when the hook is removed.
    std::unique_ptr<FlockHolder> other;
    OnNewSession hold({}, [&](const std::string& id) { other = std::make_unique<FlockHolder>(r.sessionLockFile(id)); });
    const auto refused = r.loops->makeBackMember(r.member("reviewer", "api"));
    // Checked before the refusal: unless the hook fired and the other process really holds the
    // lock, the refusal would say nothing about a taken session.
    ASSERT_TRUE(other && other->holding());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "다른 quv-mac이 쓰고 있는 세션입니다");
    EXPECT_FALSE(refused.error().folderRunning);
    const std::string id = hold.id().value_or("");
    EXPECT_TRUE(SessionStore(r.f.t->env.paths.dataRoot).meta(id)) << "the made session stays in the store";
    EXPECT_FALSE(r.isOpen(id));
    EXPECT_FALSE(r.loops->isBackMember(id));
    EXPECT_TRUE(childCanTake(r.memberLockFile("api"))) << "the folder is free again";
  }
}

TEST(BackMembers, EndingAMemberClosesItAndFreesBothLocks) {
  BackRig r;
  r.make();
  const auto made = r.loops->makeBackMember(r.member("reviewer", "api"));
  ASSERT_TRUE(made);
  bool ended = false;
  ending(r.loops, *made, &ended);
  // No run is active here, so pumping the event loop is enough. The next test has a run in
  // progress and must also move the model's clock.
  ASSERT_TRUE(pumpUntil([&] { return ended; }));
  EXPECT_FALSE(r.isOpen(*made));
  EXPECT_FALSE(r.loops->isBackMember(*made));
  EXPECT_TRUE(r.loops->backFolders().empty());
  OtherInstance other(r);
  EXPECT_TRUE(other.members.acquire(r.folder("api").string()));
  EXPECT_TRUE(other.sessions.acquire(*made));
}

TEST(BackMembers, ARunIgnoringItsStopLeavesTheOpenListButKeepsTheSessionLockUntilItEnds) {
  BackRig r;
  r.make();
  const auto made = r.loops->makeBackMember(r.member("reviewer", "api"));
  ASSERT_TRUE(made);
  // The member is addressed by its id, since it is open but not selected.
  ASSERT_TRUE(r.f.model->send("work", {}, {}, *made, {}));
  // A sender in the list means the engine was called, so the run is under way before the ending
  // begins.
  ASSERT_TRUE(pumpUntil([&] { return !r.feeds->empty(); }));

  bool ended = false;
  ending(r.loops, *made, &ended);
  // The model's clock moves only when the test advances it. Each look steps it by at most 100 ms
  // and then pumps for up to 200 ms of real time, so 40 looks allow at most 4 s on the model's
  // clock. The loop stops as soon as the ending is done.
  for (int look = 0; look < 40 && !ended; ++look) {
    if (r.clock().waitForSleeps(r.clock().sleepCalls(), 2s)) r.clock().advance(100ms);
    (void)pumpUntil([&] { return ended; }, 200ms);
  }
  ASSERT_TRUE(ended);
  EXPECT_TRUE(r.s().runs->contains(*made)) << "the run ignored its stop";
  EXPECT_FALSE(r.isOpen(*made));
  EXPECT_FALSE(r.loops->isBackMember(*made));
  // The two locks part here. The folder is free for a new member at once, while the session's lock
  // stays until nothing can write its transcript any more. The same object asks again after the
  // run's end, when the refused lock must be given.
  OtherInstance other(r);
  EXPECT_TRUE(other.members.acquire(r.folder("api").string())) << "the folder is free";
  EXPECT_FALSE(other.sessions.acquire(*made)) << "the transcript is still written: its lock stays";

  // Closing the sender is how this run finishes, because its engine ignored the stop. Only when
  // the run has left the list is the session lock expected to be free.
  r.feeds->back().close();
  ASSERT_TRUE(pumpUntil([&] { return !r.s().runs->contains(*made); }));
  EXPECT_TRUE(other.sessions.acquire(*made)) << "the run's end gives the session lock back";
}

// Two members are kept for one orchestrator: one can be reopened and has an unanswered prompt, the
// other is already open. One resume must handle both and report them in a single notice.
TEST(BackMembers, ResumeReopensKeptMembersAndDeletesTheRestartRecord) {
  BackRig r;
  r.make();
  const std::string orch = r.session("orch", "orchestrator");
  const std::string cut = r.session("api");
  const std::string open = r.session("web");
  // The first member's last run was cut off: a prompt without an answer.
  ASSERT_TRUE(SessionStore(r.f.t->env.paths.dataRoot)
                  .append(SessionEvent::message(Message{Role::user, {TextBlock{"go"}}}), cut));
  // A kept member is joined to its stored session id, so the resume reopens that session and makes
  // no new one.
  const Kept reviewer{Member{"reviewer", r.folder("api").string(), "reviewer-ab12", ""}, cut};
  const Kept writer{Member{"writer", r.folder("web").string(), "writer-ab12", ""}, open};
  // Two files with different contents: the restart record names only the reviewer, while the
  // member list names both. The writer is thus kept but has no run to continue.
  ASSERT_TRUE(workgroup_back::saveRestart(r.workgroupDir(), orch, {reviewer}));
  ASSERT_TRUE(workgroup_back::saveMembers(r.workgroupDir(), orch, {reviewer, writer}));
  r.f.model->openSession(open);  // already open: listed among the failed

  // Opening the orchestrator is what starts the resume, as the test makes no call of its own for
  // it. Both files must be saved and the writer opened before this line.
  r.f.model->openSession(orch);
  ASSERT_TRUE(pumpUntil([&] { return r.loops->isBackMember(cut); }));
  EXPECT_FALSE(std::filesystem::exists(r.workgroupDir() / ("restart-" + orch + ".json")));
  EXPECT_TRUE(r.isOpen(cut));
  ASSERT_TRUE(shown(r.f));
  // One member came back, which is the 1. The writer stands among the failed with its reason, and
  // the last list names the reviewer, whose prompt had no answer.
  const std::string expected = workgroup_back::resumedText(1, {"writer (이미 열려 있습니다)"}, {"reviewer-ab12"});
  ASSERT_TRUE(pumpUntil([&] {
    const auto all = r.shownNotices();
    return std::ranges::find(all, expected) != all.end();
  }));
  // Nobody sends a message in this test, so the first prompt to reach the engine must be the one
  // that continues the cut-off run.
  ASSERT_TRUE(pumpUntil([&] { return !r.prompts->empty(); }));
  EXPECT_EQ(r.prompts->front(), back_texts::continuePrompt);
  ASSERT_TRUE(r.loops->orchStates().contains(orch)) << "the orchestrator's channel starts with its members";
  EXPECT_EQ(r.loops->back().running(orch), std::vector<std::string>{cut});
}

TEST(BackMembers, ANoticeSaidWhileTheShownTranscriptIsReadComesAfterItsHistory) {
  BackRig r;
  r.make();
  const std::string id = r.session("api");
  ASSERT_TRUE(SessionStore(r.f.t->env.paths.dataRoot)
                  .append(SessionEvent::message(Message{Role::user, {TextBlock{"go"}}}), id));
  // The gate stops the read of this session's transcript halfway. Waiting until it is entered
  // makes sure that the notice is said during the read, and without the gate the read could finish
  // first and leave the order untested.
  ReadGate gate;
  gate.hold(id);
  r.s().readGate = gate.gate();
  r.f.model->openSession(id);
  ASSERT_TRUE(gate.waitEntered());
  r.loops->say("while reading", id);
  gate.release();
  ASSERT_TRUE(shown(r.f));
  // Two rows are awaited, the stored "go" and the notice. Fewer would mean that the finished read
  // had replaced the notice.
  ASSERT_TRUE(pumpUntil([&] { return r.shownNotices().size() == 2; }));
  EXPECT_EQ(r.shownNotices(), (std::vector<std::string>{"go", "while reading"}));
}

TEST(BackMembers, ResumeOfAnOrchestratorThatIsNotOpenStillDeletesTheRestartRecord) {
  BackRig r;
  r.make();
  const std::string orch = r.session("orch", "orchestrator");
  const std::string member = r.session("api");
  const Kept reviewer{Member{"reviewer", r.folder("api").string(), "reviewer-ab12", ""}, member};
  ASSERT_TRUE(workgroup_back::saveRestart(r.workgroupDir(), orch, {reviewer}));
  // Called directly while the orchestrator is not open. The restart record is used up all the
  // same, but the member in it stays closed.
  r.loops->resumeBack(orch, true);
  // A few turns of the event loop let queued work run, so a member opened late would still be
  // caught by the check below.
  pumpTurns(5);
  EXPECT_FALSE(std::filesystem::exists(r.workgroupDir() / ("restart-" + orch + ".json")));
  EXPECT_FALSE(r.isOpen(member));

  std::filesystem::create_directories(r.workgroupDir());
  std::ofstream(r.workgroupDir() / ("members-" + orch + ".json")) << "{broken";
  r.f.model->openSession(orch);
  ASSERT_TRUE(shown(r.f));
  r.loops->resumeBack(orch, false);
  // Only the fixed beginning of the last notice is compared, and the text after its colon is left
  // open.
  const auto all = r.shownNotices();
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(all.back().starts_with("워크그룹: 백그라운드 담당을 다시 시작하지 못했습니다: ")) << all.back();
}

TEST(Orchestrator, TheChannelStartsOnceForTheOrchestratorPersonaOnly) {
  BackRig r;
  r.make();
  // The persona is matched as a whole word without regard to case: "ORCHESTRATOR" gets a channel
  // and "orchestrator-2" gets none, so two starts leave one entry.
  const std::string upper = r.session("a", "ORCHESTRATOR");
  const std::string other = r.session("b", "orchestrator-2");
  r.loops->orchStart(upper, std::nullopt, false);
  r.loops->orchStart(other, "g-1", false);
  ASSERT_EQ(r.loops->orchStates().size(), 1u);
  // Keeps the pointer to the first state, so the later comparison can tell an updated channel from
  // one that was replaced.
  const auto first = r.loops->orchStates().at(upper);
  EXPECT_EQ(r.loops->orchStates().at(upper)->group, "");

  // Traced through both calls, the empty group becomes "g-1" and "g-2" is then ignored. The true
  // passed here for solo has no effect either, because the channel was started with false.
  r.loops->orchStart(upper, "g-1", true);
  r.loops->orchStart(upper, "g-2", false);
  const auto& state = *r.loops->orchStates().at(upper);
  EXPECT_EQ(state.group, "g-1") << "an empty group is filled, a known one kept";
  EXPECT_FALSE(state.solo) << "the solo flag is never changed";
  EXPECT_EQ(r.loops->orchStates().at(upper), first) << "no second channel";

  // This member has the orchestrator role, so the persona check alone would let it through. Being
  // a background member is what keeps it from getting a channel.
  const auto member = r.loops->makeBackMember(r.member("orchestrator", "c"));
  ASSERT_TRUE(member);
  ASSERT_TRUE(SessionStore(r.f.t->env.paths.dataRoot).meta(*member));
  r.loops->orchStart(*member, std::nullopt, false);
  EXPECT_FALSE(r.loops->orchStates().contains(*member)) << "a background member runs no channel";
}

TEST(Orchestrator, EndingAllChannelsStopsEveryLoopAndEmptiesTheRegistry) {
  BackRig r;
  r.make();
  const std::string a = r.session("a", "orchestrator");
  const std::string b = r.session("b", "orchestrator");
  r.loops->orchStart(a, std::nullopt, false);
  r.loops->orchStart(b, std::nullopt, false);
  // The states are copied out first because the ending empties the registry. Without these
  // pointers the stop requests could not be looked at afterwards.
  const auto stateA = r.loops->orchStates().at(a);
  const auto stateB = r.loops->orchStates().at(b);
  bool ended = false;
  endingAll(r.loops, &ended);
  ASSERT_TRUE(pumpUntil([&] { return ended; }));
  EXPECT_TRUE(stateA->task->stop_requested());
  EXPECT_TRUE(stateB->task->stop_requested());
  EXPECT_TRUE(r.loops->orchStates().empty());
}

TEST(Solo, TheSingleOrchestratorStartsLocksAndIsMarked) {
  BackRig r;
  r.make();
  const std::string orch = r.session("api", "orchestrator");
  r.f.model->openSession(orch);
  ASSERT_TRUE(shown(r.f));

  // Naming a member together with --solo is refused before anything starts, which is why the list
  // of channels is still empty below.
  r.loops->backCommand(WorkgroupBackCommand::create, "--solo reviewer=api", orch);
  EXPECT_EQ(r.shownNotices().back(),
            "quv workgroup create --solo는 담당을 받지 않습니다 (reviewer=api) — 담당과 함께 쓰려면 --solo를 빼 주세요");
  EXPECT_TRUE(r.loops->orchStates().empty());

  r.loops->backCommand(WorkgroupBackCommand::create, "--solo --yes", orch);
  ASSERT_TRUE(r.loops->orchStates().contains(orch));
  EXPECT_TRUE(r.loops->orchStates().at(orch)->solo);
  const auto marker = workgroup_solo::markerPath(r.workgroupDir(), orch);
  ASSERT_TRUE(std::filesystem::exists(marker));
  // The mask leaves out the special bits and compares the rest exactly: 0600 lets the owner read
  // and write the marker, and 0700 on its folder shuts out group and others.
  EXPECT_EQ(std::filesystem::status(marker).permissions() & std::filesystem::perms::all, std::filesystem::perms(0600));
  EXPECT_EQ(std::filesystem::status(r.workgroupDir()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0700));
  OtherInstance other(r);
  // The single orchestrator holds its folder under the "solo" name, which is a lock separate from
  // the "member" one.
  EXPECT_FALSE(other.solos.acquire(r.folder("api").string()));

  r.loops->backCommand(WorkgroupBackCommand::create, "--solo", orch);
  EXPECT_EQ(r.shownNotices().back(), "quv workgroup create --solo: 이 세션은 이미 오케스트레이터 채널에 있습니다");

  // A second session in the same folder has no channel of its own, so it passes the check that
  // just refused the first session and is stopped by the folder's lock. The two notices differ for
  // that reason.
  const std::string second = r.session("api", "orchestrator");
  r.f.model->openSession(second);
  ASSERT_TRUE(shown(r.f));
  r.loops->backCommand(WorkgroupBackCommand::create, "--solo", second);
  EXPECT_EQ(r.shownNotices().back(), workgroup_solo::runningText(r.folder("api").string()));
  EXPECT_FALSE(r.loops->orchStates().contains(second));
}

TEST(Solo, AnotherPersonaIsRefusedAndALockHeldElsewhereIsTold) {
  BackRig r;
  r.make();
  const std::string plain = r.session("api", "reviewer");
  r.f.model->openSession(plain);
  ASSERT_TRUE(shown(r.f));
  r.loops->backCommand(WorkgroupBackCommand::create, "--solo", plain);
  EXPECT_EQ(r.shownNotices().back(),
            "quv workgroup create --solo: 이 세션의 역할이 orchestrator가 아닙니다 (/persona orchestrator) — "
            "오케스트레이터 채널은 그 역할만 받습니다");
  // The path depends on the home, the "solo" name and the folder, not on the session. The same
  // file can therefore be checked as free after the persona refusal and then held against a second
  // session.
  const auto soloLock = WorkgroupMemberLock(r.f.t->home.path(), "solo").path(r.folder("api").string());
  EXPECT_TRUE(childCanTake(soloLock)) << "no lock was taken";

  // Another process runs the folder's single orchestrator.
  FlockHolder other(soloLock);
  ASSERT_TRUE(other.holding());
  const std::string orch = r.session("api", "orchestrator");
  r.f.model->openSession(orch);
  ASSERT_TRUE(shown(r.f));
  r.loops->backCommand(WorkgroupBackCommand::create, "--solo", orch);
  EXPECT_EQ(r.shownNotices().back(), workgroup_solo::runningText(r.folder("api").string()));
  EXPECT_FALSE(r.loops->orchStates().contains(orch));
}

TEST(Solo, ANewModelOpeningTheSessionResumesTheChannel) {
  std::string orch;
  std::filesystem::path home;
  {
    BackRig r;
    r.make();
    orch = r.session("api", "orchestrator");
    r.f.model->openSession(orch);
    ASSERT_TRUE(shown(r.f));
    r.loops->backCommand(WorkgroupBackCommand::create, "--solo --yes", orch);
    ASSERT_TRUE(r.loops->orchStates().contains(orch));
    // The channel first looks up its folder's product with git. A child being spawned holds copies of the
    // lock files until it runs git, so the model ends only once that lookup is over: otherwise the session
    // and solo locks can still be held when the second model takes them.
    const auto first = r.loops->orchStates().at(orch);
    ASSERT_TRUE(pumpUntil([&] { return !first->product.empty(); }));
    r.f.model.reset();
    // A second model over the same home and data folder.
    r.make();
    // Set again before the session is opened: the first model's map went with that model, and the
    // rig never stored the persona.
    r.s().personas.modify([&](auto& personas) { personas[orch] = "orchestrator"; });
    EXPECT_TRUE(r.loops->orchStates().empty());
    r.f.model->openSession(orch);
    // The second model gets no create command and the event loop is not pumped in between, so the
    // channel must be back by the time openSession returns.
    ASSERT_TRUE(r.loops->orchStates().contains(orch)) << "the marker names the session, whatever the folder";
    EXPECT_TRUE(r.loops->orchStates().at(orch)->solo);
  }
}

// The working folder belongs to the whole process. It is put back before the comparison, so that
// neither a failed check nor the removal of the temporary folder leaves later tests in the wrong
// place.
TEST(Solo, TheMarkerOfABareSessionIdIsOneFileWhateverTheWorkingFolder) {
  TempDir dir;
  const auto before = std::filesystem::current_path();
  const auto first = workgroup_solo::markerPath(dir.path(), "A1B2-C3");
  std::filesystem::current_path(dir.path());
  const auto second = workgroup_solo::markerPath(dir.path(), "A1B2-C3");
  std::filesystem::current_path(before);
  EXPECT_EQ(first, second);
}

TEST(BackRunner, EveryOperationAnswersItsFallbackOnceTheModelIsGone) {
  BackRig r;
  r.make();
  // Taken while the model is alive and used after it is gone. The operations must therefore notice
  // the missing model themselves when they are called.
  WorkgroupBackRun::Deps deps = r.loops->backDeps();
  r.f.model.reset();
  pumpTurns(2);
  std::expected<std::string, workgroup_back::Problem> made;
  // These start as the opposite of the expected fallbacks, true for the flags and "x" for the
  // texts and the list, so an operation that answered nothing would fail the checks.
  bool alive = true, ready = true, trusted = true;
  std::string persona = "x";
  std::optional<std::string> cwd = "x";
  std::vector<std::string> models{"x"};
  WorkgroupBackRun::Result<std::vector<WorkgroupBackRun::Active>> active;
  WorkgroupBackRun::Result<std::string> group;
  // The operations run away from the main thread, as they do for the runner, and write their
  // answers into locals that must stay alive until the thread is joined.
  std::thread runner([&] {
    made = deps.makeMember(Member{"reviewer", "/tmp/x", "reviewer-ab12", ""});
    alive = deps.alive();
    ready = deps.dispatchReady();
    trusted = deps.trust("/tmp/x");
    persona = deps.persona("s");
    cwd = deps.cwd("s");
    models = deps.models("/tmp/x");
    active = deps.active("s");
    group = deps.makeGroup("s", {});
    deps.endMember("s");
    deps.say("s", "text");
  });
  // The worker's questions reach a main thread that finds the model gone.
  std::atomic<bool> joined = false;
  // The join has a thread of its own because the main thread must go on pumping. If it waited in
  // join() itself, the runner's questions would get no answer and both would hang.
  std::thread waiter([&] {
    runner.join();
    joined = true;
  });
  ASSERT_TRUE(pumpUntil([&] { return joined.load(); }, 30s));
  // After this join the runner has ended too, so its answers can be read without a lock.
  waiter.join();
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().text, "앱이 끝나는 중입니다");
  EXPECT_FALSE(made.error().folderRunning);
  EXPECT_FALSE(alive);
  EXPECT_FALSE(ready);
  EXPECT_FALSE(trusted);
  EXPECT_EQ(persona, "");
  EXPECT_EQ(cwd, std::nullopt);
  EXPECT_TRUE(models.empty());
  // The lookup of active groups and the making of a group fall back to a success with an empty
  // value, whereas making a member reports a problem with a text.
  ASSERT_TRUE(active);
  EXPECT_TRUE(active->empty());
  ASSERT_TRUE(group);
  EXPECT_EQ(*group, "");
  EXPECT_FALSE(deps.makeProject) << "no workflow pack: no new projects";
}

}  // namespace
}  // namespace quv::test
