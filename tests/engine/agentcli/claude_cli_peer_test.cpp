// The real Claude CLI (the pinned npm package in tests/peers): the version and sign-in probes, its MCP client
// connecting to the bridge, its model list, and, against a loopback fake of the Messages API, conversations
// through a session (tool calls held on the bridge, interrupts, kills), one-shot calls, and the provider that runs
// conversations on pooled CLI processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "../proc/proc_test_util.h"
#include "engine/agentcli/claude_launch.h"
#include "engine/agentcli/claude_models.h"
#include "engine/agentcli/claude_one_shot.h"
#include "engine/agentcli/claude_probes.h"
#include "engine/agentcli/claude_session.h"
#include "engine/agentcli/claude_wrapper_provider.h"
#include "engine/agentcli/mcp_bridge.h"
#include "engine/proc/child_group.h"
#include "support/fake_claude_api.h"
#include "support/node_peers.h"
#include "thread_names.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kClaude = test::peersFolder() / "node_modules/@anthropic-ai/claude-code/bin/claude.exe";

class ClaudeCLIPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kClaude)) GTEST_SKIP() << "the Claude CLI is not installed here (scripts/test-peers installs it)";
    auto folder = claude_cli::temporaryFolder();
    ASSERT_TRUE(folder);
    home = *folder;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!home.empty()) fs::remove_all(home, ignored);
  }
  fs::path home;
};

TEST_F(ClaudeCLIPeer, VersionIsInTheTestedRange) {
  auto answer = claude_cli::version(kClaude.string(), {{"HOME", home.string()}});
  ASSERT_TRUE(answer) << answer.error().description;
  EXPECT_EQ(*answer, "2.1.328 (Claude Code)\n");
  EXPECT_EQ(claude_cli::versionProblem(*answer), std::nullopt);
}

TEST_F(ClaudeCLIPeer, AnEmptyHomeIsNotSignedIn) {
  auto state = claude_cli::loggedIn(kClaude.string(), {{"HOME", home.string()}});
  ASSERT_TRUE(state) << state.error().description;
  EXPECT_FALSE(*state);
}

// The CLI's own MCP client, as `claude mcp list` runs it for its health check, connects to the bridge with
// the bearer token.
TEST_F(ClaudeCLIPeer, TheCLIConnectsToTheBridge) {
  auto bridge = MCPBridge::start({{"Read", "Reads a file", nullptr}}, [](const std::string&, const JSONValue&) {
    return std::optional<MCPBridge::ToolAnswer>(MCPBridge::ToolAnswer{"ok", false});
  });
  ASSERT_TRUE(bridge);
  Environment env{claude_cli::quietEnv().begin(), claude_cli::quietEnv().end()};
  env["HOME"] = home.string();
  env["PATH"] = "/usr/bin:/bin";
  const std::string url = "http://127.0.0.1:" + std::to_string((*bridge)->port()) + "/mcp";
  auto added = claude_cli::run(kClaude.string(),
                               {"mcp", "add", "--transport", "http", "--scope", "user", "quv", url, "--header",
                                "Authorization: Bearer " + (*bridge)->token()},
                               env, home, std::nullopt, 30);
  ASSERT_TRUE(added) << added.error().description;
  ASSERT_EQ(added->status, 0) << added->output;
  auto listed = claude_cli::run(kClaude.string(), {"mcp", "list"}, env, home, std::nullopt, 60);
  ASSERT_TRUE(listed) << listed.error().description;
  EXPECT_NE(listed->output.find("quv: " + url + " (HTTP) - ✔ Connected"), std::string::npos) << listed->output;
  (*bridge)->close();
}

TEST_F(ClaudeCLIPeer, ItListsModelsOffline) {
  auto models = claude_cli::fetchModels(kClaude.string(), {{"HOME", home.string()}}, 60);
  ASSERT_TRUE(models) << models.error().description;
  EXPECT_NE(std::find_if(models->begin(), models->end(), [](const ClaudeModel& m) { return m.value == "default"; }),
            models->end());
}

// The CLI reaches the fake through its managed settings file, which it reads whatever its setting sources
// are: the file's "env" block names the fake and a made-up key, as the isolated environment passes neither.
// The file is written only into the private overlay on /etc that this program's test runner sets up.
class ClaudeCLIOnFake : public ClaudeCLIPeer {
 protected:
  void SetUp() override {
    ClaudeCLIPeer::SetUp();
    if (IsSkipped()) return;
    if (!privateEtc())
      GTEST_SKIP() << "no private overlay on /etc here (tests/engine/agentcli/private_etc.sh makes it)";
    fs::create_directories("/etc/claude-code");
    const JSONValue settings = JSONObject{
        {"env", JSONObject{{"ANTHROPIC_BASE_URL", api.baseURL()}, {"ANTHROPIC_API_KEY", "sk-ant-fake-0000"}}}};
    std::ofstream("/etc/claude-code/managed-settings.json") << settings.jsonString();
  }

  static bool privateEtc() {
    const char* mark = std::getenv("QUV_PRIVATE_ETC");
    if (!mark || std::string_view(mark) != "overlay") return false;
    std::ifstream mounts("/proc/self/mounts");
    for (std::string line; std::getline(mounts, line);) {
      if (line.find(" /etc overlay ") != std::string::npos) return true;
    }
    return false;
  }

  ClaudeLaunch launch() const { return {kClaude.string(), "", home, {{"HOME", home.string()}}}; }

  static ModelRequest request(std::vector<ToolSpec> tools) {
    ModelRequest r;
    r.system = "You are a test.";
    r.tools = std::move(tools);
    return r;
  }

  static bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  test::FakeClaudeAPI api;
};

const ToolSpec kBash{"Bash", "Runs a shell command",
                     JSONObject{{"type", "object"},
                                {"properties", JSONObject{{"command", JSONObject{{"type", "string"}}}}},
                                {"required", JSONArray{"command"}}}};

TEST_F(ClaudeCLIOnFake, AToolCallIsHeldUntilTheWorkbenchAnswersIt) {
  auto started = ClaudeSession::start(launch(), request({kBash}));
  ASSERT_TRUE(started) << started.error().description;
  auto session = *started;
  ASSERT_TRUE(session->sendText("List the files."));
  auto step = session->turn([](ProviderEvent) {}, {});
  ASSERT_TRUE(step) << step.error().description;
  ASSERT_EQ(step->blocks.size(), 1u);
  const auto* use = std::get_if<ToolUseBlock>(&step->blocks[0]);
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->name, "Bash");
  EXPECT_EQ(use->input, JSONValue(JSONObject{{"command", "echo hi"}}));
  EXPECT_EQ(step->usage.costUSD, std::nullopt);
  ASSERT_TRUE(eventually([&] { return session->heldCalls() == 1; }));
  EXPECT_TRUE(api.toolResults().empty());

  session->answer({{use->id, "hi from the workbench", false}});
  std::vector<ProviderEvent> events;
  step = session->turn([&](ProviderEvent e) { events.push_back(std::move(e)); }, {});
  ASSERT_TRUE(step) << step.error().description;
  EXPECT_EQ(step->blocks, std::vector<Block>{TextBlock{"All done."}});
  EXPECT_EQ(events, std::vector<ProviderEvent>{ProviderEvent::textDelta("All done.")});
  EXPECT_EQ(step->usage.inputTokens, 5);
  EXPECT_EQ(step->usage.outputTokens, 3);
  ASSERT_TRUE(step->usage.costUSD);
  EXPECT_GT(*step->usage.costUSD, 0);
  EXPECT_EQ(api.toolResults(), std::vector<std::string>{"hi from the workbench"});
  EXPECT_EQ(session->heldCalls(), 0u);
  session->kill();
}

TEST_F(ClaudeCLIOnFake, AnInterruptDuringAStalledAnswerReturnsAndTheSessionGoesOn) {
  auto started = ClaudeSession::start(launch(), request({}));
  ASSERT_TRUE(started) << started.error().description;
  auto session = *started;
  api.stallNext();
  ASSERT_TRUE(session->sendText("Take your time."));
  std::stop_source stop;
  std::atomic<bool> streaming = false;
  auto step = std::async(std::launch::async,
                         [&] { return session->turn([&](ProviderEvent) { streaming = true; }, stop.get_token()); });
  ASSERT_TRUE(eventually([&] { return streaming.load(); }));
  EXPECT_EQ(api.stalls(), 1u);
  stop.request_stop();
  auto stopped = step.get();
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().isCancellation());

  auto interrupted = std::async(std::launch::async, [&] { return session->interrupt({}); });
  ASSERT_EQ(interrupted.wait_for(60s), std::future_status::ready);
  auto outcome = interrupted.get();
  ASSERT_TRUE(outcome) << outcome.error().description;

  ASSERT_TRUE(session->sendText("Now answer."));
  auto next = session->turn([](ProviderEvent) {}, {});
  ASSERT_TRUE(next) << next.error().description;
  EXPECT_EQ(next->blocks, std::vector<Block>{TextBlock{"All done."}});
  session->kill();
}

TEST_F(ClaudeCLIOnFake, KillingASessionWithAHeldCallEndsEverything) {
  const auto connectionThreads = [] { return test::threadNames().contains("quv-mcp-conn"); };
  auto started = ClaudeSession::start(launch(), request({kBash}));
  ASSERT_TRUE(started) << started.error().description;
  auto session = *started;
  ASSERT_TRUE(session->sendText("List the files."));
  ASSERT_TRUE(session->turn([](ProviderEvent) {}, {}));
  ASSERT_TRUE(eventually([&] { return session->heldCalls() == 1; }));
  EXPECT_TRUE(connectionThreads());
  const pid_t pid = session->process().pid();
  const fs::path folder = session->folder();

  session->kill();
  EXPECT_EQ(session->heldCalls(), 0u);
  EXPECT_TRUE(eventually([&] { return !connectionThreads(); }, 10s));
  EXPECT_TRUE(test::gone(pid));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(session->isDead());
}

TEST_F(ClaudeCLIOnFake, AOneShotCallGivesTextUsageAndCost) {
  const std::size_t requests = api.modelRequests();
  ModelRequest r = request({});
  r.messages = {{Role::user, {TextBlock{"Say something."}}}};
  auto answer = claude_cli::runOnce(launch(), r, 120);
  ASSERT_TRUE(answer) << answer.error().description;
  EXPECT_EQ(answer->text, "All done.");
  EXPECT_EQ(answer->usage.inputTokens, 5);
  EXPECT_EQ(answer->usage.outputTokens, 3);
  ASSERT_TRUE(answer->usage.costUSD);
  EXPECT_GT(*answer->usage.costUSD, 0);
  EXPECT_GT(api.modelRequests(), requests);
}

struct Streamed {
  std::vector<ProviderEvent> events;
  std::optional<ModelError> error;

  std::vector<Block> blocks() const {
    std::vector<Block> out;
    for (const auto& event : events) {
      if (const auto* done = std::get_if<ProviderEvent::CompletedBlock>(&event.value)) out.push_back(done->block);
    }
    return out;
  }
};

Streamed drain(ProviderStream stream) {
  Streamed out;
  while (auto next = stream.pop()) out.events.push_back(std::move(*next.value));
  out.error = stream.error();
  return out;
}

// One conversation through the provider on a pool of its own, with a start function that counts the real sessions
// it starts: a tool call and its result on one process, an interrupted answer that keeps the process, and after a
// shutdown a new process that is given the conversation so far.
TEST_F(ClaudeCLIOnFake, TheProviderKeepsAConversationOnOneProcess) {
  auto pool = WrapperSessions::make();
  ClaudeWrapperProvider provider(launch(), nullptr, std::nullopt, pool);
  std::mutex lock;
  std::vector<std::shared_ptr<ClaudeSession>> sessions;
  provider.setStarter([&](const ClaudeLaunch& how, const ModelRequest& r,
                          std::stop_token) -> std::expected<std::shared_ptr<WrapperAgent>, WrapperError> {
    auto started = ClaudeSession::start(how, r);
    if (!started) return std::unexpected(started.error());
    std::lock_guard guard(lock);
    sessions.push_back(*started);
    return std::shared_ptr<WrapperAgent>(*started);
  });
  const auto startedSessions = [&] {
    std::lock_guard guard(lock);
    return sessions.size();
  };
  ModelRequest r = request({kBash});
  r.messages = {{Role::user, {TextBlock{"List the files."}}}};

  Streamed out = drain(provider.stream(r));
  ASSERT_EQ(out.error, std::nullopt) << out.error->describe();
  const std::vector<Block> answer = out.blocks();
  ASSERT_EQ(answer.size(), 1u);
  const auto* use = std::get_if<ToolUseBlock>(&answer[0]);
  ASSERT_NE(use, nullptr);
  EXPECT_EQ(use->name, "Bash");
  EXPECT_EQ(out.events.back(), ProviderEvent::finished("tool_use"));

  // The result goes to the same process. The fake's answer to it stalls; the consumer leaves after the first delta.
  // The pool keeps a process only when its interrupt succeeded within its wait (2 s).
  r.messages.push_back({Role::assistant, answer});
  r.messages.push_back({Role::user, {ToolResultBlock{use->id, "hi from the workbench", false}}});
  api.stallNext();
  {
    ProviderStream stalled = provider.stream(r);
    auto first = stalled.pop();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first.value, ProviderEvent::textDelta("Thinking it over"));
  }
  ASSERT_TRUE(eventually(
      [&] {
        std::lock_guard guard(pool->lock);
        const auto& list = pool->listLocked();
        return list.size() == 1 && !list[0]->busy && !list[0]->stopping;
      },
      10s));
  EXPECT_EQ(api.stalls(), 1u);
  EXPECT_EQ(api.toolResults(), std::vector<std::string>{"hi from the workbench"});
  EXPECT_EQ(startedSessions(), 1u);

  // The next request continues that process: the fake calls the tool again, and answers its result in text.
  r.messages.push_back({Role::user, {TextBlock{"Now answer."}}});
  out = drain(provider.stream(r));
  ASSERT_EQ(out.error, std::nullopt) << out.error->describe();
  const std::vector<Block> again = out.blocks();
  ASSERT_EQ(again.size(), 1u);
  const auto* next = std::get_if<ToolUseBlock>(&again[0]);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->name, "Bash");
  r.messages.push_back({Role::assistant, again});
  r.messages.push_back({Role::user, {ToolResultBlock{next->id, "second result", false}}});
  out = drain(provider.stream(r));
  ASSERT_EQ(out.error, std::nullopt) << out.error->describe();
  EXPECT_EQ(out.blocks(), std::vector<Block>{TextBlock{"All done."}});
  EXPECT_EQ(out.events.back(), ProviderEvent::finished("end_turn"));
  EXPECT_EQ(api.toolResults(), (std::vector<std::string>{"hi from the workbench", "second result"}));
  EXPECT_EQ(startedSessions(), 1u);

  // After a shutdown the conversation goes on in a new process, which is told what came before.
  pool->shutdown();
  r.messages.push_back({Role::assistant, {TextBlock{"All done."}}});
  r.messages.push_back({Role::user, {TextBlock{"Once more."}}});
  out = drain(provider.stream(r));
  ASSERT_EQ(out.error, std::nullopt) << out.error->describe();
  EXPECT_FALSE(out.blocks().empty());
  EXPECT_EQ(startedSessions(), 2u);
  const auto requests = api.server().requests();
  auto lastModel = std::find_if(requests.rbegin(), requests.rend(), [](const test::RecordedRequest& seen) {
    return seen.method == "POST" && seen.target.starts_with("/v1/messages") &&
           seen.target.find("count_tokens") == std::string::npos;
  });
  ASSERT_NE(lastModel, requests.rend());
  EXPECT_NE(lastModel->body.find("This conversation continues from quv."), std::string::npos);

  pool->shutdown();
  for (const auto& session : sessions) {
    EXPECT_TRUE(session->isDead());
    EXPECT_TRUE(test::gone(session->process().pid()));
  }
  // A killed process's group leaves the registry with the follow-up that makes sure the whole group is gone.
  EXPECT_TRUE(eventually([] { return ChildGroups::shared().snapshot().empty(); }, 15s));
}

TEST_F(ClaudeCLIOnFake, TheProviderAnswersARequestWithoutToolsInOneRun) {
  ClaudeWrapperProvider provider(launch(), nullptr, std::nullopt, WrapperSessions::make());
  provider.setStarter([](const ClaudeLaunch&, const ModelRequest&, std::stop_token) {
    ADD_FAILURE() << "no process is started for a request without tools";
    return std::expected<std::shared_ptr<WrapperAgent>, WrapperError>(std::unexpected(WrapperError{"no"}));
  });
  api.setAnswer("Short and sweet.");
  ModelRequest r = request({});
  r.messages = {{Role::user, {TextBlock{"Say something."}}}};
  const Streamed out = drain(provider.stream(r));
  ASSERT_EQ(out.error, std::nullopt) << out.error->describe();
  ASSERT_EQ(out.events.size(), 4u);
  EXPECT_EQ(out.events[0], ProviderEvent::textDelta("Short and sweet."));
  EXPECT_EQ(out.events[1], ProviderEvent::block(TextBlock{"Short and sweet."}));
  const auto* usage = std::get_if<ProviderEvent::UsageReport>(&out.events[2].value);
  ASSERT_NE(usage, nullptr);
  EXPECT_EQ(usage->usage.outputTokens, 3);
  EXPECT_EQ(out.events[3], ProviderEvent::finished("end_turn"));
}

}  // namespace
}  // namespace quv
