/*
 * Checks where ClaudeWrapperProvider sends a request: one with tools runs through a pooled CLI
 * session, one without goes to a side provider under another model name. Rig replaces the real CLI
 * start with a fake one and counts its calls, so that count, the pool's content and the side
 * provider's recorded requests show which way was taken. Sessions are started in the background,
 * so the tests drain the stream or wait for the run registry before they look at the pool.
 */
#include "engine/agentcli/claude_wrapper_provider.h"

#include <gtest/gtest.h>

#include <atomic>

#include "engine/stream/run_registry.h"
#include "support/fake_wrapper_agent.h"
#include "support/scripted_provider.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using test::FakeWrapperAgent;
using test::FakeWrapperStarts;

const ToolSpec kRead{"Read", "Reads a file", JSONObject{{"type", "object"}}};

ModelRequest request(std::vector<ToolSpec> tools) {
  ModelRequest r;
  r.model = "claude-cli";
  r.system = "You help.";
  r.messages = {{Role::user, {TextBlock{"Hi"}}}};
  r.tools = std::move(tools);
  return r;
}

struct Rig {
  ManualClock clock;
  FakeWrapperStarts starts;
  std::shared_ptr<WrapperSessions> pool = WrapperSessions::make(clock);
  // Atomic because the starter that raises it can run on another thread than the test that reads
  // it.
  std::atomic<int> started{0};

  // The order matters: the shutdown lets the runs end, and the wait keeps the rig alive until they
  // have. The starter holds a pointer to this rig, so a run that outlasted it would use freed
  // members.
  ~Rig() {
    pool->shutdown();
    EXPECT_TRUE(RunRegistry::shared().waitIdle(10s));
  }

  ClaudeWrapperProvider provider(ClaudeLaunch launch = {"/opt/claude", "opus", "/work/a", {}},
                                 std::shared_ptr<ModelProvider> side = nullptr,
                                 std::optional<std::string> sideModel = std::nullopt) {
    ClaudeWrapperProvider made(std::move(launch), std::move(side), std::move(sideModel), pool);
    made.setStarter([this, start = starts.start()](const ClaudeLaunch&, const ModelRequest& r, std::stop_token stop) {
      ++started;
      return start(r, stop);
    });
    return made;
  }
};

TEST(ClaudeWrapperProvider, KeysNameTheLaunchButNotItsEnvironment) {
  Rig rig;
  const ClaudeLaunch base{"/opt/claude", "opus", "/work/a", {{"HOME", "/home/a"}}};
  // The s suffix keeps the whole literal; without it the text would end at the first NUL
  // separator.
  EXPECT_EQ(rig.provider(base).key(), "claude-cli\0/opt/claude\0opus\0/work/a"s);

  ClaudeLaunch otherEnv = base;
  otherEnv.environment = {{"HOME", "/home/b"}, {"LANG", "C"}};
  EXPECT_EQ(rig.provider(otherEnv).key(), rig.provider(base).key());

  const std::vector<ClaudeLaunch> others{
      {"/opt/claude", "opus", "/work/b", {}},
      {"/opt/claude", "opus", std::nullopt, {}},
      {"/opt/claude", "sonnet", "/work/a", {}},
      {"/usr/bin/claude", "opus", "/work/a", {}},
  };
  // Each of the others differs from the base in one part of the key, the path, the model or the
  // directory. Their empty environment plays no role, as the check above shows.
  for (const auto& other : others) EXPECT_NE(rig.provider(other).key(), rig.provider(base).key()) << other.path;
  EXPECT_EQ(rig.provider({"/opt/claude", "", std::nullopt, {}}).key(), "claude-cli\0/opt/claude\0\0"s);
}

TEST(ClaudeWrapperProvider, ARequestWithoutToolsGoesToTheSideModel) {
  Rig rig;
  auto side = std::make_shared<test::ScriptedProvider>(std::vector<test::Script>{test::script::text("From the side")});
  auto provider = rig.provider({"/opt/claude", "opus", "/work/a", {}}, side, "claude-haiku");
  ProviderStream stream = provider.stream(request({}));
  std::vector<ProviderEvent> events;
  while (auto next = stream.pop()) events.push_back(std::move(*next.value));
  EXPECT_EQ(stream.error(), std::nullopt);
  EXPECT_NE(std::find(events.begin(), events.end(), ProviderEvent::block(TextBlock{"From the side"})), events.end());
  const auto seen = side->requests();
  ASSERT_EQ(seen.size(), 1u);
  // The side provider must get the request unchanged but for the model name, "claude-haiku" in
  // place of "claude-cli".
  ModelRequest expected = request({});
  expected.model = "claude-haiku";
  EXPECT_EQ(seen[0], expected);
  EXPECT_EQ(rig.started, 0);
  EXPECT_EQ(rig.pool->size(), 0u);
}

TEST(ClaudeWrapperProvider, ARequestWithToolsRunsThroughThePool) {
  Rig rig;
  auto side = std::make_shared<test::ScriptedProvider>();
  auto provider = rig.provider({"/opt/claude", "opus", "/work/a", {}}, side, "claude-haiku");
  // The agent's script has to be in place before stream is called, since the request starts the
  // agent.
  rig.starts.prepare([](FakeWrapperAgent& agent) {
    agent.script({.events = {}, .outcome = WrapperStep{{TextBlock{"Pooled"}}, Usage{}}});
  });
  ProviderStream stream = provider.stream(request({kRead}));
  std::vector<ProviderEvent> events;
  while (auto next = stream.pop()) events.push_back(std::move(*next.value));
  EXPECT_EQ(stream.error(), std::nullopt);
  EXPECT_EQ(events.front(), ProviderEvent::block(TextBlock{"Pooled"}));
  EXPECT_EQ(rig.started, 1);
  EXPECT_TRUE(side->requests().empty());
  // listLocked expects its caller to hold the pool's lock. The stream has been drained by now, so
  // the session is back in the pool's list for the check.
  std::lock_guard guard(rig.pool->lock);
  ASSERT_EQ(rig.pool->listLocked().size(), 1u);
  EXPECT_EQ(rig.pool->listLocked()[0]->key, provider.key());
}

TEST(ClaudeWrapperProvider, WarmingStartsASpareOnlyForARequestWithTools) {
  Rig rig;
  auto provider = rig.provider();
  provider.warm(request({}));
  // warm gives no result to wait for, so a count of 0 means something only once the registry is
  // idle.
  ASSERT_TRUE(RunRegistry::shared().waitIdle(10s));
  EXPECT_EQ(rig.started, 0);
  EXPECT_EQ(rig.pool->size(), 0u);

  provider.warm(request({kRead}));
  ASSERT_TRUE(RunRegistry::shared().waitIdle(10s));
  EXPECT_EQ(rig.started, 1);
  std::lock_guard guard(rig.pool->lock);
  ASSERT_EQ(rig.pool->listLocked().size(), 1u);
  EXPECT_TRUE(rig.pool->listLocked()[0]->spare);
  EXPECT_EQ(rig.pool->listLocked()[0]->key, provider.key());
}

}  // namespace
}  // namespace quv
