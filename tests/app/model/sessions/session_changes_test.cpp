#include <cstdlib>

#include <gtest/gtest.h>

#include "../session_fixture.h"
#include "engine/base/korean_particles.h"
#include "engine/session/session_locks.h"
#include "support/app/fake_panes.h"

namespace quv::app {
namespace {

using test::ModelFixture;
using Texts = std::vector<std::string>;

struct PanesFixture : ModelFixture {
  test::FakeTerminalPanes* terminals = nullptr;
  test::FakeBrowserPages* browsers = nullptr;
  PanesFixture() {
    auto madeTerminals = std::make_unique<test::FakeTerminalPanes>();
    auto madeBrowsers = std::make_unique<test::FakeBrowserPages>();
    terminals = madeTerminals.get();
    browsers = madeBrowsers.get();
    t->env.terminals = std::move(madeTerminals);
    t->env.browsers = std::move(madeBrowsers);
  }
  bool listed(const std::string& id) const {
    return std::ranges::any_of(*model->state().sessions, [&](const SessionMeta& m) { return m.id == id; });
  }
  void addRun(const std::string& id) {
    s().runs.modify([&](auto& runs) { runs[id] = std::make_shared<SessionRun>(id, t->clock->now()); });
  }
};

// Points the home trash into the test's folder while it lives.
class TrashHome {
 public:
  explicit TrashHome(const std::filesystem::path& dataHome) {
    if (const char* was = std::getenv("XDG_DATA_HOME")) saved_ = was;
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  }
  ~TrashHome() {
    if (saved_) {
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(SessionDelete, BlockedSessionsStayWithTheReason) {
  PanesFixture f;
  const std::string running = f.newSession("a").id, marked = f.newSession("b").id, locked = f.newSession("c").id;
  SessionLocks other(SessionStore(f.t->env.paths.dataRoot));
  ASSERT_TRUE(other.acquire(locked));
  AppModel& model = f.make();
  f.addRun(running);
  f.s().sessionsInUse = StringSet{marked};
  const std::string inUse = "다른 quv-mac이 쓰고 있는 세션은 지울 수 없습니다.";
  const struct {
    std::string id;
    std::string text;
  } cases[] = {{running, "실행 중에는 세션을 지울 수 없습니다."}, {marked, inUse}, {locked, inUse}};
  for (const auto& c : cases) {
    EXPECT_EQ(model.deleteBlocked(c.id), c.text);
    model.setNotice(std::nullopt);
    model.deleteSession(c.id);
    EXPECT_EQ(*f.s().notice, c.text);
    EXPECT_TRUE(f.listed(c.id));
    EXPECT_TRUE(std::filesystem::exists(f.t->env.paths.dataRoot / "sessions" / c.id));
  }
}

TEST(SessionDelete, ABackgroundSubagentAtWorkBlocksUntilItSettles) {
  PanesFixture f;
  const std::string parent = f.newSession("a").id;
  TrashHome trashHome(f.t->home.path() / "xdg");
  AppModel& model = f.make();
  auto task = f.s().subagents->tasks().start(parent, "general-purpose", "look around");
  ASSERT_TRUE(task);
  const std::string text = "이 세션의 백그라운드 작업이 아직 돌고 있어 지울 수 없습니다. 작업을 멈춘 뒤 지우세요.";
  EXPECT_EQ(model.deleteBlocked(parent), text);
  model.deleteSession(parent);
  EXPECT_EQ(*f.s().notice, text);
  EXPECT_TRUE(f.listed(parent));
  EXPECT_TRUE(std::filesystem::exists(f.t->env.paths.dataRoot / "sessions" / parent));

  // Another session's task does not count; once the task settles the session may go.
  const std::string other = f.newSession("b").id;
  model.reloadSessions();
  EXPECT_EQ(model.deleteBlocked(other), std::nullopt);
  f.s().subagents->tasks().settle(task->id, goals::SubagentSettlement{.status = goals::SubagentTaskStatus::completed, .result = "done"});
  EXPECT_EQ(model.deleteBlocked(parent), std::nullopt);
  model.setNotice(std::nullopt);
  model.deleteSession(parent);
  EXPECT_EQ(*f.s().notice, std::nullopt);
  EXPECT_FALSE(f.listed(parent));
}

TEST(SessionDelete, TheFolderGoesToTheTrashAndTheStateIsDropped) {
  PanesFixture f;
  const std::string gone = f.newSession("a").id, kept = f.newSession("b").id;
  TrashHome trashHome(f.t->home.path() / "xdg");
  AppModel& model = f.make();
  model.openSession(gone);
  ASSERT_TRUE(test::shown(f));
  ASSERT_TRUE(f.s().readChats.contains(gone));
  f.s().compactFailures = StringMap<int>{{gone, 2}, {kept, 1}};

  model.deleteSession(gone);
  const auto trash = f.t->home.path() / "xdg" / "Trash";
  EXPECT_TRUE(std::filesystem::is_directory(trash / "files" / gone));
  EXPECT_TRUE(std::filesystem::is_regular_file(trash / "info" / (gone + ".trashinfo")));
  EXPECT_FALSE(std::filesystem::exists(f.t->env.paths.dataRoot / "sessions" / gone));
  EXPECT_FALSE(f.listed(gone));
  EXPECT_TRUE(f.listed(kept));
  EXPECT_TRUE(f.s().openIDs->empty());
  EXPECT_EQ(*f.s().selectedID, std::nullopt);
  EXPECT_FALSE(f.s().readChats.contains(gone));
  EXPECT_EQ(*f.s().compactFailures, (StringMap<int>{{kept, 1}}));
  EXPECT_FALSE(f.s().locks->isHeld(gone));
  EXPECT_EQ(*f.s().notice, std::nullopt);
}

TEST(SessionDelete, AFailingDiscardIsTheTrashMessageAndTheStateIsDroppedAnyway) {
  PanesFixture f;
  const std::string id = f.newSession("a").id;
  AppModel& model = f.make();
  f.s().discard = [](const std::filesystem::path& folder) -> std::expected<void, files::FileError> {
    return std::unexpected(files::FileError{EXDEV, folder, "rename: Invalid cross-device link"});
  };
  f.s().compactFailures = StringMap<int>{{id, 1}};
  model.deleteSession(id);
  EXPECT_EQ(*f.s().notice,
            "휴지통으로 옮기지 못했습니다. 이 볼륨에 휴지통이 없거나, 세션 폴더를 옮길 권한이 없을 수 있습니다. "
            "세션은 그대로 있습니다. (errno 18)");
  EXPECT_TRUE(f.listed(id));
  EXPECT_TRUE(f.s().compactFailures->empty());
  EXPECT_FALSE(f.s().locks->isHeld(id));
}

TEST(SessionFork, TheCopyOpensWithBothPrefixesUnlessTheSourceRuns) {
  PanesFixture f;
  const std::string source = f.newSession("a").id, other = f.newSession("b").id;
  test::say(f, source, "hello");
  AppModel& model = f.make();
  model.openSession(other);
  f.addRun(other);  // another session runs: forking is still fine

  model.forkSession(source);
  ASSERT_EQ(f.s().openIDs->size(), 2u);
  const std::string copy = f.s().openIDs->back();
  EXPECT_NE(copy, source);
  EXPECT_EQ(*f.s().selectedID, copy);
  EXPECT_EQ(*f.s().notice, "세션 " + korean::withParticle(source.substr(0, 8), korean::Particle::object) +
                               " 복사해 새 세션 " + copy.substr(0, 8) +
                               "에서 이어 갑니다. 원래 세션은 그대로입니다.");
  ASSERT_TRUE(test::shown(f));
  EXPECT_EQ(test::texts(*f.s().transcript), Texts{"hello"});

  // A running session is not copied, and nothing is said.
  model.setNotice(std::nullopt);
  const auto listed = f.s().sessions->size();
  model.forkSession(other);
  EXPECT_EQ(f.s().sessions->size(), listed);
  EXPECT_EQ(*f.s().notice, std::nullopt);

  model.forkSession("not-a-session");
  ASSERT_TRUE(*f.s().notice);
  EXPECT_TRUE((*f.s().notice)->starts_with("세션을 복사하지 못했습니다: ")) << **f.s().notice;
}

TEST(SessionCreate, WithoutOfferedModelsTheModelIsEmpty) {
  PanesFixture f;
  AppModel& model = f.make();
  const auto folder = f.t->home.path() / "project";
  std::filesystem::create_directories(folder);
  model.createSession(folder);
  ASSERT_EQ(f.s().sessions->size(), 1u);
  const SessionMeta& made = f.s().sessions->front();
  EXPECT_EQ(made.model, "");
  EXPECT_EQ(*f.s().openIDs, Texts{made.id});
  EXPECT_EQ(*f.s().selectedID, made.id);
  EXPECT_EQ(f.setup.log->only({"account.detectWindow"}), Texts{"account.detectWindow()"});
}

TEST(SessionClose, ClosingAndAskingFirst) {
  PanesFixture f;
  const std::string a = f.newSession("a").id, b = f.newSession("b").id;
  AppModel& model = f.make();
  model.openSession(a);
  model.openSession(b);
  model.setSelectedID(std::nullopt);
  model.closeSession();  // nothing selected: nothing closes
  EXPECT_EQ(*f.s().openIDs, (Texts{a, b}));

  f.terminals->running[b] = 2;
  model.requestClose(b);
  EXPECT_EQ(*f.s().closeAsk, b);
  EXPECT_EQ(*f.s().openIDs, (Texts{a, b}));
  EXPECT_TRUE(f.terminals->calls.empty());

  model.setSelectedID(a);
  f.setup.log->clear();
  model.requestClose(a);  // no shell runs: closes at once
  EXPECT_EQ(*f.s().openIDs, Texts{b});
  EXPECT_EQ(*f.s().selectedID, std::nullopt);  // no other session takes its place
  EXPECT_EQ(f.terminals->calls, Texts{"closeAll(" + a + ")"});
  EXPECT_EQ(f.browsers->calls, Texts{"remove(" + a + ")"});
  EXPECT_EQ(f.setup.log->only({"loops.stopBack"}), Texts{"loops.stopBack(" + a + ")"});
  EXPECT_FALSE(f.s().locks->isHeld(a));
  EXPECT_TRUE(f.s().locks->isHeld(b));

  // A running session is never closed; a background member stops nobody.
  f.addRun(b);
  model.closeSession(b);
  EXPECT_EQ(*f.s().openIDs, Texts{b});
  f.s().runs = StringMap<std::shared_ptr<SessionRun>>{};
  f.setup.backMembers->insert(b);
  f.setup.log->clear();
  model.closeSession(b);
  EXPECT_TRUE(f.s().openIDs->empty());
  EXPECT_TRUE(f.setup.log->only({"loops.stopBack"}).empty());
  test::pumpTurns(5);
}

TEST(SessionState, ClearingDropsTheSessionsStateAndOnlyItsGoalProposal) {
  PanesFixture f;
  AppModel& model = f.make();
  f.s().compactFailures = StringMap<int>{{"a", 1}, {"b", 1}};
  f.s().memoryBlocks = StringMap<std::string>{{"a", "m"}};
  f.s().liveCallTokens = StringMap<int>{{"a", 5}};
  f.s().goalProposal = GoalProposalRequest{"b", "ship it"};
  f.setup.log->clear();
  model.clearSessionState("a");
  EXPECT_EQ(f.setup.log->only({"loops.dropTickCounter"}), (Texts{"loops.dropTickCounter(a)"}));
  EXPECT_EQ(*f.s().compactFailures, (StringMap<int>{{"b", 1}}));
  EXPECT_TRUE(f.s().memoryBlocks.empty());
  EXPECT_TRUE(f.s().liveCallTokens.empty());
  EXPECT_TRUE(*f.s().goalProposal);
  model.clearSessionState("b");
  EXPECT_EQ(*f.s().goalProposal, std::nullopt);
}

}  // namespace
}  // namespace quv::app
