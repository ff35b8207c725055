// The paired-device link's outgoing half against the fake remote host: which sessions it carries and when
// their entries change, the policy that keeps it off, its state and the notices it mirrors.
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/model/workgroups/loops_model.h"
#include "remote_rig.h"

namespace quv::app {
namespace {

using test::RemoteRig;

std::string bodyString(const JSONValue& frame, const std::string& key) {
  const JSONValue* body = frame.find("body");
  const JSONValue* member = body ? body->find(key) : nullptr;
  return member && member->asString() ? *member->asString() : std::string("<none>");
}

// A missing member or one that is not a boolean counts as false, so EXPECT_FALSE on the result
// also passes when the key is absent. The body itself must be there.
bool bodyBool(const JSONValue& frame, const std::string& key) {
  const JSONValue* member = frame.find("body")->find(key);
  return member && member->asBool() && *member->asBool();
}

TEST(RemoteLinkModel, CarriesTheOpenSessionsAndFollowsTheirChanges) {
  RemoteRig r;
  const auto registered = r.frame("register", r.id());
  ASSERT_TRUE(registered);
  EXPECT_EQ(bodyString(*registered, "title"), "");
  EXPECT_EQ(bodyString(*registered, "cwd"), r.rig->meta().cwd);
  // The model runs inside the test process, so the entry carries the test's own pid.
  EXPECT_EQ(registered->find("body")->find("pid")->intValue(), ::getpid());
  EXPECT_FALSE(bodyBool(*registered, "running"));
  EXPECT_TRUE(r.remote->remoteOn());
  // The register frame does not prove that the model has already taken in the new link state, so
  // the state is waited for.
  EXPECT_TRUE(test::pumpUntil([&] {
    return std::holds_alternative<RemoteLinkState::Connected>(r.remote->remoteState->value);
  }));

  // A run starts and ends: the entry says so each time.
  ASSERT_TRUE(r.model().send("hello"));
  auto update = r.frame("update", r.id());
  ASSERT_TRUE(update);
  EXPECT_TRUE(bodyBool(*update, "running"));
  // The run must have started before the test pushes a result into its newest feed and closes it.
  ASSERT_TRUE(r.rig->started());
  r.rig->feeds->back().push(test::result(RunResult::Subtype::success));
  ASSERT_TRUE(r.rig->close());
  update = r.frame("update", r.id());
  ASSERT_TRUE(update);
  EXPECT_FALSE(bodyBool(*update, "running"));

  // The session gets a title.
  ASSERT_TRUE(SessionStore(r.fixture().t->env.paths.dataRoot).updateMeta(r.rig->meta(), [](SessionMeta& meta) {
    meta.title = "named";
  }));
  // The title was written straight to the store, past the model, so the model and then the link
  // learn of it through this reload.
  r.model().reloadSessions();
  // Updates that still carry another title are skipped. The loop also ends when no further update
  // arrives, and the check after it turns that into a failure.
  do {
    update = r.frame("update", r.id());
  } while (update && bodyString(*update, "title") != "named");
  EXPECT_TRUE(update);

  // Off and on again: registered afresh, with its history.
  test::say(r.fixture(), r.id(), "hello");
  // The temporary stream is destroyed at the end of this statement, so the file is complete and
  // closed before settingsChanged is called.
  std::ofstream(r.fixture().t->env.paths.dataRoot / "settings.json", std::ios::trunc) << R"({"remote": {"enabled": false}})";
  r.model().settingsChanged();
  // The switch and the carried entries must change within settingsChanged itself; only the link
  // state may follow later, so that one is pumped for.
  EXPECT_FALSE(r.remote->remoteOn());
  EXPECT_TRUE(r.remote->remoteInfos().empty());
  EXPECT_TRUE(test::pumpUntil([&] { return std::holds_alternative<RemoteLinkState::Off>(r.remote->remoteState->value); }));
  // The waits below have to be met by the new registration and its replayed history, not by the
  // frames from before the link went off.
  r.forget();
  std::ofstream(r.fixture().t->env.paths.dataRoot / "settings.json", std::ios::trunc) << R"({"remote": {"enabled": true}})";
  r.model().settingsChanged();
  ASSERT_TRUE(r.registered(r.id()));
  EXPECT_TRUE(r.eventWith(r.id(), "hello"));

  // Closing unregisters it.
  r.model().closeSession(r.id());
  EXPECT_TRUE(r.frame("unregister", r.id()));
  EXPECT_TRUE(r.remote->remoteInfos().empty());
}

TEST(RemoteLinkModel, BackgroundMembersAreNeverCarried) {
  RemoteRig r;
  ASSERT_TRUE(r.registered(r.id()));
  const std::string member = r.fixture().newSession("member").id;
  // The session is marked as a background member before it is opened, so the link has no moment in
  // which it looks like an ordinary open session.
  r.fixture().setup.backMembers->insert(member);
  r.model().reloadSessions();
  r.model().openSession(member);
  ASSERT_TRUE(test::shown(r.fixture()));
  // Even a sync asked for directly must not add the member. The rig's own session is checked as
  // well, so an empty list cannot pass for a correct one.
  r.remote->remoteSync();
  EXPECT_FALSE(r.remote->remoteInfos().contains(member));
  EXPECT_TRUE(r.remote->remoteInfos().contains(r.id()));
}

TEST(RemoteLinkModel, AMemberTheWorkgroupsTopicStartsNeverReachesTheDevice) {
  // This points into the topic that the model's topics own. It is filled in while the rig builds
  // the model and may be used only as long as that model lives.
  app::LoopsModel* loops = nullptr;
  RemoteRig r(true, R"({"remote": {"enabled": true}})", std::nullopt, [&](app::AppModel& m, app::ModelTopics& topics) {
    auto made = std::make_unique<app::LoopsModel>(m);
    loops = made.get();
    topics.loops = std::move(made);
  });
  ASSERT_TRUE(r.registered(r.id()));
  const auto dir = r.fixture().t->home.path() / "api";
  std::filesystem::create_directories(dir);
  const auto member = loops->makeBackMember(workgroup_back::Member{"tester", dir.string(), "tester-ab12", ""});
  ASSERT_TRUE(member) << member.error().text;
  // The member is among the open sessions, so it is not missing from the link merely because it
  // was never opened.
  EXPECT_NE(std::ranges::find(*r.fixture().s().openIDs, *member), r.fixture().s().openIDs->end());
  // The link sends in order: whatever the member's start sent comes before this line.
  r.model().setNotice(std::string("after the member"));
  ASSERT_EQ(r.line(r.id()), "after the member");
  for (const JSONValue& frame : r.frames) {
    const JSONValue* sid = frame.find("sid");
    // Frames without a sid, or with one that is not a string, belong to no session and are passed
    // over.
    EXPECT_FALSE(sid && sid->asString() && *sid->asString() == *member) << frame.jsonString();
  }
  EXPECT_FALSE(r.remote->remoteInfos().contains(*member));
  EXPECT_TRUE(r.remote->remoteInfos().contains(r.id()));
}

TEST(RemoteLinkModel, NoticesReachTheDeviceForTheShownRegisteredSessionOnly) {
  RemoteRig r;
  ASSERT_TRUE(r.registered(r.id()));
  r.model().setNotice(std::string("first notice"));
  EXPECT_EQ(r.line(r.id()), "first notice");
  // With no session shown, the next notice has no receiver. The line read at the end must be
  // "second notice", which proves the one in between was neither sent nor kept for later.
  r.model().setSelectedID(std::nullopt);
  r.model().setNotice(std::string("nobody sees this"));
  r.model().setSelectedID(r.id());
  r.model().setNotice(std::string("second notice"));
  EXPECT_EQ(r.line(r.id()), "second notice");
}

TEST(RemoteLinkModel, ManagedProblemKeepsTheLinkOff) {
  // The user's settings switch the link on, but the managed settings do not parse. That problem
  // alone has to keep the link off.
  RemoteRig r(true, R"({"remote": {"enabled": true}})", std::string("{ not json"));
  EXPECT_TRUE(r.fixture().s().managedProblem->has_value());
  EXPECT_FALSE(r.remote->remoteOn());
  EXPECT_TRUE(r.remote->remoteInfos().empty());
}

TEST(RemoteLinkModel, AnOrganisationKeyThatForbidsItSwitchesALiveLinkOff) {
  struct Case {
    const char* name;
    OrgKeyState state;
  };
  // Two ways for a key to forbid the link: one that was imported and says so, and one that is
  // broken and so cannot allow anything.
  OrgKeyState::Imported forbidding;
  forbidding.file.remoteEnabled = false;
  const Case cases[] = {{"remoteEnabled false", OrgKeyState{forbidding}},
                        {"broken", OrgKeyState{OrgKeyState::Broken{"bad signature"}}}};
  for (const Case& c : cases) {
    RemoteRig r;
    ASSERT_TRUE(r.registered(r.id())) << c.name;
    r.model().setOrgKey(c.state);
    // The key is set first, so this check already sees it. The link was live until now, hence the
    // unregister frame expected below.
    r.remote->remoteSettingsChanged();
    EXPECT_FALSE(r.remote->remoteOn()) << c.name;
    EXPECT_TRUE(r.frame("unregister", r.id())) << c.name;
    // Whatever the settings say from now on.
    r.model().settingsChanged();
    // The settings file has not changed since the link came up, so reading it again would turn the
    // link back on if the key did not come first.
    EXPECT_FALSE(r.remote->remoteOn()) << c.name;
  }
}

TEST(RemoteLinkModel, TheBadgeCountsTheLinkLostOnlyWhileNoHostAnswers) {
  RemoteRig r;
  ASSERT_TRUE(r.registered(r.id()));
  r.host.reset();  // the host goes away
  ASSERT_TRUE(test::pumpUntil([&] { return std::holds_alternative<RemoteLinkState::NoHost>(r.remote->remoteState->value); }));
  EXPECT_TRUE(r.model().connection().lost().contains("remote"));
  // With no remote entry in the settings the link goes off. A link that is switched off is not a
  // lost one, so "remote" must leave the lost list although there is still no host.
  std::ofstream(r.fixture().t->env.paths.dataRoot / "settings.json", std::ios::trunc) << "{}";
  r.model().settingsChanged();
  ASSERT_TRUE(test::pumpUntil([&] { return std::holds_alternative<RemoteLinkState::Off>(r.remote->remoteState->value); }));
  EXPECT_FALSE(r.model().connection().lost().contains("remote"));
}

}  // namespace
}  // namespace quv::app
