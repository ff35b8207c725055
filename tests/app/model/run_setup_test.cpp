// What run set-up gives a session's agent: the rules in order, the system text of a background member, the
// classifier's problem, and the calls a registered orchestrator may make without asking.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/workgroups/member_rules.h"
#include "engine/workgroups/orch_channel_setup.h"
#include "send_rig.h"

namespace quv::app {
namespace {

using test::SendRig;

// Sends one prompt and gives the configuration of the agent its run was started with.
std::optional<AgentConfig> configOfRun(SendRig& r) {
  // Held through a shared pointer because the wrapper stays installed in the rig after this
  // function returns; a reference to a local would dangle on a later run.
  auto config = std::make_shared<std::optional<AgentConfig>>();
  // The engine in place is copied into `inner` before it is replaced, so calls nest: a second call
  // on the same rig runs its own wrapper first and then the earlier one, each writing to its own
  // holder.
  r.f.s().engine = [config, inner = r.f.s().engine](const Agent& agent, std::string prompt,
                                                    std::vector<PreparedImage> images,
                                                    std::vector<std::string> attachments, std::stop_token stop) {
    *config = agent.config();
    return inner(agent, std::move(prompt), std::move(images), std::move(attachments), stop);
  };
  // Counted before the send, so that feeds of earlier runs do not satisfy the wait below.
  const std::size_t before = r.feeds->size();
  EXPECT_TRUE(r.model().send("go"));
  EXPECT_TRUE(test::pumpUntil([&] { return r.feeds->size() > before; }));
  // Closing the feed lets the run end; the wait that follows keeps a second call from sending
  // while the session's earlier run is still listed.
  r.feeds->back().close();
  EXPECT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  return *config;
}

void writeSettings(SendRig& r, const std::string& text) {
  std::filesystem::create_directories(r.f.t->env.paths.dataRoot);
  std::ofstream(r.f.t->env.paths.dataRoot / "settings.json", std::ios::trunc) << text;
  // Must come after the file is written, or the model would be told of a change that is not there
  // yet.
  r.model().settingsChanged();
}

TEST(RunSetup, SessionRulesComeFirstAndABackgroundMemberGetsTheMemberRules) {
  SendRig r;
  writeSettings(r, R"j({"permissions": {"allow": ["Read"], "deny": ["Bash(rm:*)"]}})j");
  // Only the allow list is filled here, so the merged allow list shows the order: the session's
  // "Bash(ls)" stands before "Read" from the file, while the deny list has the file's rule alone.
  r.f.s().sessionRules.modify([&](auto& rules) { rules[r.id] = PermissionRules{{"Bash(ls)"}, {}, {}}; });
  const auto plain = configOfRun(r);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->rules.allow, (std::vector<std::string>{"Bash(ls)", "Read"}));
  EXPECT_EQ(plain->rules.deny, (std::vector<std::string>{"Bash(rm:*)"}));
  EXPECT_FALSE(plain->confined);
  ASSERT_TRUE(plain->system);
  EXPECT_EQ(plain->system->find(workgroup_member_rules::rules()), std::string::npos);

  // The same rig runs again, so membership is the one difference between the two configurations
  // and the plain system text can serve as the base of the expected one.
  r.f.setup.backMembers->insert(r.id);
  const auto member = configOfRun(r);
  ASSERT_TRUE(member);
  EXPECT_TRUE(member->confined);
  EXPECT_EQ(member->system, workgroup_member_rules::system(*plain->system, true));
}

TEST(RunSetup, AClassifierModelThatIsNotListedIsCarriedAsItsProblem) {
  SendRig r;
  writeSettings(r, R"({"auto_permission": {"model": "ghost"}})");
  const auto config = configOfRun(r);
    ASSERT_TRUE(config);
  ASSERT_TRUE(config->classifier);
  // The classifier itself is present, as asserted above: an unlisted model gives one without a
  // provider that carries the reason in the user's language.
  EXPECT_EQ(config->classifier->provider, nullptr);
  EXPECT_EQ(config->classifier->problem, "ghost이 모델 목록에 없습니다 (auto_permission.model)");
}

TEST(RunSetup, OnlyARegisteredOrchestratorCallsItsChannelWithoutAsking) {
  const std::string channelTool = *orch_channel::allowedToolNames().begin();
  // The last two cases each lack one condition, the persona or the registration, so both are
  // needed for a grant. The capital letter in the first case shows that the persona's name still
  // matches when written that way.
  const struct {
    const char* name;
    bool registered;
    std::string persona;
    bool allowed;
  } cases[] = {
      {"registered orchestrator", true, "Orchestrator", true},
      {"registered, other persona", true, "reviewer", false},
      {"not registered", false, "orchestrator", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendRig r;
    if (c.registered) r.f.setup.orchestrators->insert(r.id);
    r.f.s().personas.modify([&](auto& personas) { personas[r.id] = c.persona; });
    const auto config = configOfRun(r);
    ASSERT_TRUE(config);
    ASSERT_TRUE(config->allowed);
    // A returned text is both the grant and its reason; an empty optional means this rule does not
    // let the call through.
    const auto reason = config->allowed(channelTool, JSONValue(JSONObject{}));
    EXPECT_EQ(reason.has_value(), c.allowed);
    if (reason) {
      EXPECT_EQ(*reason, "the orchestrator channel of a workgroup orchestrator");
    }
    // Checked in every case: even the registered orchestrator gets no grant for a tool outside its
    // channel.
    EXPECT_FALSE(config->allowed("Bash", JSONValue(JSONObject{{"command", "ls"}})));
  }
}

}  // namespace
}  // namespace quv::app
