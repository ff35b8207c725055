// Whole agent runs over the Codex and the Copilot wrapper models, with the real CLIs against fake model endpoints:
// the agent's tool runs for the CLI's call, the transcript keeps the call, its result and the answer, and the next
// prompt continues in the same CLI process.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "engine/agentcli/ollama_wrapper_provider.h"
#include "engine/stream/run_registry.h"
#include "support/agent_rig.h"
#include "support/fake_openai.h"
#include "support/fake_responses.h"
#include "support/fake_tools.h"
#include "support/http_server.h"
#include "support/node_peers.h"
#include "support/scripted_approvals.h"
#include "support/scripted_provider.h"
#include "unpacked_copilot.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kCodex =
    test::peersFolder() / "node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex";

// Answers POSTs to `path` in order; everything else gets 404.
struct Endpoint {
  std::mutex lock;
  // One entry for each expected model call; with none left a call gets 404, so an unplanned call
  // cannot pass as a good reply.
  std::deque<test::Response> answers;

  explicit Endpoint(std::string path) {
    // `path` is copied into the handler because the parameter is gone once the constructor
    // returns; `this` gives access to the lock and the queue.
    server.setHandler([this, path](const test::RecordedRequest& request) {
      std::lock_guard guard(lock);
      if (request.method != "POST" || request.target != path || answers.empty()) {
        return test::Response::json(404, R"({"error":{"message":"not here"}})");
      }
      auto answer = std::move(answers.front());
      answers.pop_front();
      return answer;
    });
  }
  void answer(test::Response response) {
    std::lock_guard guard(lock);
    answers.push_back(std::move(response));
  }
  test::HTTPServer server;  // last: stops serving before the members above go
};

// An agent over a wrapper provider, with the pool that holds its CLI sessions. `pool` must be the
// one the provider was made with, or pooled() and the shutdown would act on the wrong sessions.
struct AgentRun {
  test::AgentRig<ModelProvider> rig;
  std::shared_ptr<WrapperSessions> pool;
  // Stands in for a shell: it gives "hi" without an error, whatever the command, and its recorded
  // inputs show what the CLI's call brought.
  std::shared_ptr<test::FakeTool> bash = std::make_shared<test::FakeTool>("Bash", ToolOutput{"hi", false, {}});

  AgentRun(std::shared_ptr<OllamaWrapperProvider> provider, std::shared_ptr<WrapperSessions> sessions)
      : rig(std::move(provider)), pool(std::move(sessions)) {
    rig.config.system = "You are terse.";
    rig.config.tools = {bash};
    rig.config.approval = std::make_shared<test::ScriptedApprovals>(std::vector<ApprovalDecision>{},
                                                                    ApprovalDecision::allowOnce())
                              ->callback();
  }
  // The sessions are shut down first, then the runs get up to 10 s to finish, all while the
  // members they may use still exist. The check is an EXPECT because an ASSERT cannot be used in a
  // destructor.
  ~AgentRun() {
    pool->shutdown();
    EXPECT_TRUE(RunRegistry::shared().waitIdle(10s));
  }
  // Runs a prompt to its end however long the CLI takes to start.
  void run(const std::string& prompt) {
    // A failed run is recorded with its message but does not end the test, so the checks after it
    // still report what the agent got.
    auto result = rig.agent().runHere(prompt, {}, {}, [](EngineEvent) {}, {});
    EXPECT_EQ(result.subtype, RunResult::Subtype::success) << result.errorMessage.value_or("");
  }
  // Gives null unless the pool holds exactly one session, so both a missing session and a second
  // one fail the checks in twoPrompts.
  std::shared_ptr<WrapperAgent> pooled() {
    // Held over both listLocked() calls, so the list cannot change between the count and the
    // access.
    std::lock_guard guard(pool->lock);
    if (pool->listLocked().size() != 1) return nullptr;
    return pool->listLocked()[0]->agent;
  }
  // Joins the blocks of all session events in order; events without blocks add nothing.
  std::vector<Block> transcript() const {
    std::vector<Block> blocks;
    for (const auto& event : rig.session.events()) {
      if (event.blocks) blocks.insert(blocks.end(), event.blocks->begin(), event.blocks->end());
    }
    return blocks;
  }
};

OllamaLaunch launch(const std::string& path, const test::HTTPServer& server, const fs::path& folder) {
  OllamaLaunch made;
  made.path = path;
  made.model = "m1";
  made.ollamaBase = server.baseURL();
  made.directory = folder;
  made.environment = currentEnvironment();
  // Set for both rows, though it is the Copilot CLI that unpacks itself below this folder.
  made.environment["XDG_CACHE_HOME"] = test::copilotCacheHome().string();
  return made;
}

// Side calls (none are expected) get a scripted answer.
std::shared_ptr<ModelProvider> side() { return std::make_shared<test::ScriptedProvider>(); }

// Tells only that an equal block is somewhere in the list, so other blocks and their order do not
// matter.
bool holds(const std::vector<Block>& blocks, const Block& block) {
  return std::find(blocks.begin(), blocks.end(), block) != blocks.end();
}

// Expects three queued answers: the tool call and "Hello" for the first prompt, "Again" for the
// second.
void twoPrompts(AgentRun& run) {
  run.run("run echo hi");
  // Compares the full list, so the tool must have run exactly once, with the arguments parsed from
  // the model's JSON text.
  ASSERT_EQ(run.bash->inputs(), std::vector<JSONValue>{JSONValue(JSONObject{{"command", "echo hi"}})});
  const auto first = run.pooled();
  ASSERT_NE(first, nullptr);
  const auto blocks = run.transcript();
  EXPECT_TRUE(holds(blocks, ToolUseBlock{"call_1", "Bash", JSONObject{{"command", "echo hi"}}}));
  // The id links the result to the call above, and "hi" is the fake tool's output.
  EXPECT_TRUE(holds(blocks, ToolResultBlock{"call_1", "hi", false}));
  EXPECT_TRUE(holds(blocks, TextBlock{"Hello"}));

  run.run("again");
  EXPECT_TRUE(holds(run.transcript(), TextBlock{"Again"}));
  // The same agent object means the session was reused. `first` still owns it, so a new agent
  // could not turn up at the same address and pass for the old one.
  EXPECT_EQ(run.pooled(), first);
}

TEST(WrapperAgentRun, OverTheCodexRow) {
  if (!fs::exists(kCodex)) GTEST_SKIP() << "the Codex CLI is not installed here (scripts/test-peers installs it)";
  Endpoint endpoint("/v1/responses");
  endpoint.answer(test::FakeResponsesStream("m1", "resp_1")
                      .created()
                      .functionCall("call_1", "Bash", R"({"command":"echo hi"})")
                      .completed(11, 3)
                      .response());
  endpoint.answer(test::FakeResponsesStream("m1", "resp_2").created().message({"Hel", "lo"}).completed(12, 2).response());
  endpoint.answer(test::FakeResponsesStream("m1", "resp_3").created().message({"Again"}).completed(13, 1).response());
  test::TempDir project;
  // Shared by the provider, which runs its sessions in it, and by AgentRun, which inspects it and
  // shuts it down.
  auto pool = WrapperSessions::make();
  auto provider = std::make_shared<OllamaWrapperProvider>(
      OllamaWrapper::codex(), launch(kCodex.string(), endpoint.server, project.path()), side(), pool);
  // Declared last, so it is destroyed first: the CLI's session ends while the endpoint and the
  // project folder are still there.
  AgentRun run(provider, pool);
  twoPrompts(run);
}

TEST(WrapperAgentRun, OverTheCopilotRow) {
  if (!fs::exists(test::copilotProgram())) {
    GTEST_SKIP() << "the Copilot CLI is not installed here (scripts/test-peers installs it)";
  }
  // Done before the run, so the first prompt does not include the long unpacking.
  ASSERT_TRUE(test::copilotUnpacked());
  // This row speaks chat completions where the Codex row speaks responses; the scripted steps are
  // the same, so twoPrompts serves both.
  Endpoint endpoint("/v1/chat/completions");
  endpoint.answer(test::FakeOpenAIStream("m1")
                      .role()
                      .toolCallStart(0, "call_1", "Bash")
                      .toolCallArguments(0, R"({"command":"echo hi"})")
                      .finish("tool_calls")
                      .usage(11, 3)
                      .done()
                      .response());
  // Two content pieces that must end up in the transcript as the single block "Hello".
  endpoint.answer(
      test::FakeOpenAIStream("m1").role().content("Hel").content("lo").finish("stop").usage(12, 2).done().response());
  endpoint.answer(test::FakeOpenAIStream("m1").role().content("Again").finish("stop").usage(13, 1).done().response());
  test::TempDir project;
  auto pool = WrapperSessions::make();
  auto provider = std::make_shared<OllamaWrapperProvider>(
      OllamaWrapper::copilot(), launch(test::copilotProgram().string(), endpoint.server, project.path()), side(), pool);
  AgentRun run(provider, pool);
  twoPrompts(run);
}

}  // namespace
}  // namespace quv
