// Per-session engine state: auto-mode trips with their notices and stored modes, a folder's hooks, and the
// goal controller's snapshots and lines.
#include "engine/goals/goal_controller.h"

#include <gtest/gtest.h>

#include "../session_fixture.h"

namespace quv::app {
namespace {

using test::ModelFixture;
using Texts = std::vector<std::string>;

// Blocks calls until the state trips: `inARow` blocks three in a row, otherwise twenty with allows between.
void trip(AutoMode& mode, bool inARow) {
  const auto_classifier::Call call{"Edit", JSONObject{{"file_path", "/w/a.txt"}}};
  int calls = 0;
  const AutoMode::Classify classify = [&](const auto_classifier::Input&) {
    const bool allow = !inARow && ++calls % 2 == 0;
    return std::expected<auto_classifier::Decision, auto_classifier::Error>(auto_classifier::Decision{allow, "r"});
  };
  while (!mode.tripped()) (void)mode.decide(call, std::nullopt, "s", classify);
}

std::string storedMode(const ModelFixture& f, const std::string& id) {
  return SessionStore(f.t->env.paths.dataRoot).meta(id)->permissionMode;
}

SessionMeta sessionIn(ModelFixture& f, const std::string& folder, PermissionMode mode) {
  const auto path = f.t->home.path() / folder;
  std::filesystem::create_directories(path);
  return *Workspace{SessionStore(f.t->env.paths.dataRoot)}.newSession(path, "model", mode);
}

TEST(AutoTrips, TheNoticeNamesTheLimitAndTrippedSessionsGoBackToDefault) {
  const std::string end = " 나와 이 세션은 default mode로 돌아갑니다. 다시 켜려면 권한 모드에서 auto mode를 고르세요.";
  const struct {
    bool inARow;
    std::string notice;
  } cases[] = {{true, "auto 꺼짐: 분류기 차단이 연속 3회" + end}, {false, "auto 꺼짐: 분류기 차단이 누적 20회" + end}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inARow);
    ModelFixture f;
    const std::string a = sessionIn(f, "a", PermissionMode::autoMode).id;
    AppModel& model = f.make();
    trip(*model.autoMode(a), c.inARow);
    EXPECT_EQ(model.autoMode(a), model.autoMode(a)) << "one state per session";
    ASSERT_TRUE(test::pumpUntil([&] { return f.s().notice->has_value(); }));
    EXPECT_EQ(*f.s().notice, c.notice);
    EXPECT_EQ(storedMode(f, a), "default");
    const auto listed = std::ranges::find(*f.s().sessions, a, &SessionMeta::id);
    ASSERT_NE(listed, f.s().sessions->end());
    EXPECT_EQ(listed->permissionMode, "default");
  }
}

TEST(AutoTrips, OnlyStoredAutoModesChangeAndTwoTripsReloadOnce) {
  ModelFixture f;
  const std::string a = sessionIn(f, "a", PermissionMode::autoMode).id;
  const std::string b = sessionIn(f, "b", PermissionMode::autoMode).id;
  const std::string planned = sessionIn(f, "c", PermissionMode::plan).id;
  const std::string untripped = sessionIn(f, "d", PermissionMode::autoMode).id;
  AppModel& model = f.make();
  // The trips' own calls wait on the event loop; this pass applies both.
  for (const auto& id : {a, b, planned}) trip(*model.autoMode(id), true);
  (void)model.autoMode(untripped);
  f.changed.clear();
  model.applyAutoTrips();
  EXPECT_EQ(f.count(SessionsField::sessions), 1);
  EXPECT_EQ(storedMode(f, a), "default");
  EXPECT_EQ(storedMode(f, b), "default");
  EXPECT_EQ(storedMode(f, planned), "plan");
  EXPECT_EQ(storedMode(f, untripped), "auto");
  f.changed.clear();
  model.applyAutoTrips();
  EXPECT_EQ(f.count(SessionsField::sessions), 0) << "nothing left to change";

  // The queued trip calls still tell the user, though no stored mode changes any more.
  model.setNotice(std::nullopt);
  ASSERT_TRUE(test::pumpUntil([&] { return f.s().notice->has_value(); }));
  EXPECT_TRUE(f.s().notice->value().starts_with("auto 꺼짐: 분류기 차단이 연속 3회"));
}

TEST(AutoTrips, ATripAfterTheModelIsGoneDoesNothing) {
  ModelFixture f;
  const std::string a = sessionIn(f, "a", PermissionMode::autoMode).id;
  std::shared_ptr<AutoMode> mode = f.make().autoMode(a);
  f.model.reset();
  trip(*mode, true);
  test::pumpTurns(5);
  EXPECT_EQ(storedMode(f, a), "auto");
}

TEST(SessionHooks, ConfiguredEmptyAndBrokenHooks) {
  const struct {
    std::string settings;
    bool hooks;
    std::optional<std::string> problem;
  } cases[] = {
      {"{}", false, std::nullopt},
      {R"({"hooks": {}})", false, std::nullopt},
      {R"({"hooks": {"PreToolUse": [{"matcher": "Bash", "command": "true"}]}})", true,
       std::nullopt},
      {R"({"hooks": {"PreToolUse": "not a list"}})", false, "hooks 설정이 잘못되어 실행하지 않았습니다: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    ModelFixture f;
    f.t->home.write(std::filesystem::relative(f.t->env.paths.dataRoot / "settings.json", f.t->home.path()),
                    c.settings);
    const SessionMeta meta = sessionIn(f, "a", PermissionMode::defaultMode);
    AppModel& model = f.make();
    const auto got = model.sessionHooks(meta);
    if (c.problem) {
      ASSERT_FALSE(got);
      EXPECT_TRUE(got.error().message.starts_with(*c.problem));
      EXPECT_GT(got.error().message.size(), c.problem->size()) << "the parse error follows";
      continue;
    }
    ASSERT_TRUE(got) << got.error().message;
    ASSERT_EQ(got->has_value(), c.hooks);
    if (!c.hooks) continue;
    EXPECT_EQ((*got)->sessionID, meta.id);
    EXPECT_EQ((*got)->cwd, meta.cwd);
    EXPECT_EQ((*got)->timeout, 30);
    EXPECT_EQ((*got)->shell, "/bin/bash");
    EXPECT_EQ((*got)->config.list(HookEvent::preToolUse).size(), 1u);
  }
}

TEST(GoalControllers, OnePerSessionWithItsFirstSnapshotAndShownLines) {
  ModelFixture f;
  const SessionMeta shown = sessionIn(f, "a", PermissionMode::defaultMode);
  const SessionMeta other = sessionIn(f, "b", PermissionMode::defaultMode);
  AppModel& model = f.make();
  model.openSession(shown.id);
  ASSERT_TRUE(test::shown(f));
  auto controller = model.goalController(shown);
  EXPECT_EQ(model.goalController(shown), controller);
  ASSERT_TRUE(test::pumpUntil([&] { return f.s().goalSnapshots->contains(shown.id); }));
  EXPECT_EQ(f.s().goalSnapshots->at(shown.id).record, std::nullopt);

  const std::size_t items = f.s().transcript->items().size();
  controller->set("ship the release");
  ASSERT_TRUE(test::pumpUntil([&] { return f.s().goalSnapshots->at(shown.id).record.has_value(); }));
  EXPECT_EQ(f.s().goalSnapshots->at(shown.id).record->objective, "ship the release");
  EXPECT_GT(f.s().transcript->items().size(), items) << "the shown session gets the goal line";

  // A snapshot the observer delivered before the first read stays: here the read finds no goal.
  goals::GoalSnapshot delivered;
  delivered.record = goals::GoalRecord::make("g1", "other work", f.t->clock->now());
  f.s().goalSnapshots.modify([&](auto& snapshots) { snapshots[other.id] = delivered; });
  const auto otherController = model.goalController(other);
  // The read is over once only the model's map and this test hold the controller.
  ASSERT_TRUE(test::pumpUntil([&] { return otherController.use_count() == 2; }));
  EXPECT_EQ(f.s().goalSnapshots->at(other.id), delivered);
}

}  // namespace
}  // namespace quv::app
