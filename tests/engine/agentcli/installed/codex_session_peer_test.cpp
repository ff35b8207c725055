// The real Codex CLI (the pinned version) as a session over a fake Responses endpoint on loopback: the key reaches
// the endpoint, a tool call comes back to the workbench and its answer goes to the model, usage adds up, a cut
// stream is retried, a stalled one is interrupted, and kill ends the process group and removes the folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <mutex>
#include <thread>

#include "engine/agentcli/codex_session.h"
#include "support/fake_responses.h"
#include "support/http_server.h"
#include "support/session_killer.h"
#include "support/node_peers.h"
#include "support/temp_dir.h"
#include "peer_steps.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::FakeResponsesStream;
using test::HTTPServer;
using test::fake_stream::Ending;

// The native program: the npm launcher is a node script, which cannot start under the CLI's empty search path.
const fs::path kCodex =
    test::peersFolder() / "node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex";

#define SKIP_WITHOUT_CODEX() \
  if (!fs::exists(kCodex)) GTEST_SKIP() << "the Codex CLI is not installed here (scripts/test-peers installs it)"

FakeResponsesStream toolCall() {
  FakeResponsesStream answer("m1", "resp_1");
  answer.created().functionCall("call_1", "Bash", R"({"command":"echo hi"})").completed(11, 3);
  return answer;
}

FakeResponsesStream hello(std::string id = "resp_2") {
  FakeResponsesStream answer("m1", std::move(id));
  answer.created().message({"Hel", "lo"}).completed(11, 3);
  return answer;
}

struct Rig {
  HTTPServer server;
  test::TempDir project;
  OllamaLaunch launch;
  ModelRequest request;

  Rig() {
    launch.path = kCodex.string();
    launch.model = "m1";
    launch.ollamaBase = server.baseURL();
    launch.ollamaKey = "k-1";
    launch.directory = project.path();
    launch.environment = currentEnvironment();
    request.system = "You are terse.";
    request.tools = {test::bashTool()};
  }
  std::shared_ptr<CodexSession> start(bool catalog = false) {
    auto session = CodexSession::start(launch, request, catalog);
    EXPECT_TRUE(session) << session.error().description;
    return session ? *session : nullptr;
  }
};

using Killer = test::SessionKiller<CodexSession>;

TEST(CodexPeer, AToolCallRoundTripAndTheAnswerAfterIt) {
  SKIP_WITHOUT_CODEX();
  Rig rig;
  rig.request.reasoning.effort = "low";
  rig.server.respond(toolCall().response());
  rig.server.respond(hello().response());
  auto session = rig.start(true);
  ASSERT_TRUE(session);
  Killer killer{session};
  EXPECT_EQ(test::modeOf(session->folder() / "models.json") & 0777, 0600);

  ASSERT_TRUE(session->sendText("hi"));
  auto first = session->turn({}, {});
  ASSERT_TRUE(first) << first.error().description;
  EXPECT_EQ(first->blocks, (std::vector<Block>{ToolUseBlock{"call_1", "Bash", JSONObject{{"command", "echo hi"}}}}));
  EXPECT_EQ(first->usage, Usage{});
  ASSERT_TRUE(rig.server.waitForRequests(1));
  const auto request = rig.server.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/v1/responses");
  EXPECT_EQ(request.header("authorization"), "Bearer k-1");

  session->answer({{"call_1", "hi from the workbench", false}});
  std::vector<ProviderEvent> emitted;
  auto second = session->turn([&](ProviderEvent e) { emitted.push_back(std::move(e)); }, {});
  ASSERT_TRUE(second) << second.error().description;
  EXPECT_EQ(emitted, (std::vector<ProviderEvent>{ProviderEvent::textDelta("Hel"), ProviderEvent::textDelta("lo")}));
  EXPECT_EQ(second->blocks, (std::vector<Block>{TextBlock{"Hello"}}));
  // The first answer's 11/3 is reported after its tool call, so this step counts both answers.
  EXPECT_EQ(second->usage.inputTokens, 22);
  EXPECT_EQ(second->usage.outputTokens, 6);

  ASSERT_EQ(rig.server.requestCount(), 2u);
  auto body = JSONValue::parse(rig.server.requests()[1].body);
  ASSERT_TRUE(body);
  bool found = false;
  for (const JSONValue& item : *body->find("input")->asArray()) {
    const JSONValue* type = item.find("type");
    if (type && *type == JSONValue("function_call_output")) {
      found = true;
      EXPECT_EQ(*item.find("call_id"), JSONValue("call_1"));
      EXPECT_NE(item.jsonString().find("hi from the workbench"), std::string::npos) << item.jsonString();
    }
  }
  EXPECT_TRUE(found) << rig.server.requests()[1].body.substr(0, 2000);
}

TEST(CodexPeer, ACutStreamIsRetriedWithinTheTurn) {
  SKIP_WITHOUT_CODEX();
  Rig rig;
  FakeResponsesStream cut("m1", "resp_cut");
  cut.created();
  rig.server.respond(cut.response(Ending::cut));
  rig.server.respond(hello().response());
  auto session = rig.start();
  ASSERT_TRUE(session);
  Killer killer{session};
  ASSERT_TRUE(session->sendText("hi"));
  auto step = session->turn({}, {});
  ASSERT_TRUE(step) << step.error().description;
  EXPECT_EQ(step->blocks, (std::vector<Block>{TextBlock{"Hello"}}));
  EXPECT_EQ(rig.server.requestCount(), 2u);
}

TEST(CodexPeer, AStalledStreamIsInterruptedAndTheNextTurnWorks) {
  SKIP_WITHOUT_CODEX();
  Rig rig;
  FakeResponsesStream stalled("m1", "resp_stall");
  stalled.created().event("response.output_item.added",
                          R"({"type":"response.output_item.added","sequence_number":1,"output_index":0,)"
                          R"("item":{"id":"msg_1","type":"message","status":"in_progress","content":[],"role":"assistant"}})");
  rig.server.respond(stalled.response(Ending::stall));
  rig.server.respond(hello("resp_after").response());
  auto session = rig.start();
  ASSERT_TRUE(session);
  Killer killer{session};
  ASSERT_TRUE(session->sendText("hi"));
  ASSERT_TRUE(rig.server.waitForRequests(1, 30s));

  test::cutInterruptAndGoOn(*session, "Hello");
}

TEST(CodexPeer, KillEndsTheGroupAndFailsAWaitingCall) {
  SKIP_WITHOUT_CODEX();
  Rig rig;
  auto session = rig.start();
  ASSERT_TRUE(session);
  const auto dir = session->folder();
  const auto group = session->process().group();
  EXPECT_TRUE(dir.parent_path() == files::privateTempFolder());

  // Opening a thread takes the CLI a while: long enough for the kill to come first.
  JSONValue params = JSONObject{{"cwd", rig.project.path().string()}, {"ephemeral", true}};
  auto waiting = std::async(std::launch::async, [&] { return session->call("thread/start", params, 30); });
  std::this_thread::sleep_for(50ms);
  session->kill();
  auto answer = waiting.get();
  if (!answer) {
    EXPECT_TRUE(answer.error().description.starts_with("codex wrapper: Codex CLI stopped")) << answer.error().description;
  }
  EXPECT_FALSE(fs::exists(dir));
  // SIGTERM now, and one second later SIGKILL to what is left and the group's removal from the registry.
  for (int tries = 0; tries < 1000 && (::kill(-group->pid(), 0) == 0 || ChildGroups::shared().contains(group.get()));
       ++tries) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(::kill(-group->pid(), 0), 0);
  EXPECT_FALSE(ChildGroups::shared().contains(group.get()));
  auto after = session->call("thread/list", JSONObject{}, 30);
  ASSERT_FALSE(after);
  EXPECT_TRUE(after.error().description.starts_with("codex wrapper: Codex CLI stopped: ")) << after.error().description;
}

}  // namespace
}  // namespace quv
