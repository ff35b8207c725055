// The real Copilot CLI (the pinned version) as a session over fake model endpoints on loopback: the chat-completions
// wire without reasoning and the responses wire with an effort. A tool call comes back to the workbench, its answer
// goes to the model as a tool result, deltas stream and usage adds up, and a stalled reply is aborted.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "engine/agentcli/copilot_session.h"
#include "support/fake_openai.h"
#include "support/fake_responses.h"
#include "support/http_server.h"
#include "support/session_killer.h"
#include "support/temp_dir.h"
#include "peer_steps.h"
#include "unpacked_copilot.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::HTTPServer;
using test::fake_stream::Ending;

// GTEST_SKIP returns from the function it stands in, so this is a macro that expands in the test
// body; inside a helper it would leave only the helper and the test would go on.
#define SKIP_WITHOUT_COPILOT()               \
  if (!fs::exists(test::copilotProgram())) \
  GTEST_SKIP() << "the Copilot CLI is not installed here (scripts/test-peers installs it)"

// A model endpoint that answers the model calls at `path` in order and everything else with 404.
struct Endpoint {
  // Compared with the whole request target, so a model call to another path gets the 404 and uses
  // up no answer.
  std::string path;
  std::mutex lock;
  // Once this is empty, even a POST to `path` gets 404, so a model call beyond the scripted ones
  // is refused and not left hanging.
  std::deque<test::Response> answers;
  // Holds the answered calls only: a request that got 404 shows up neither here nor in
  // waitForCalls.
  std::vector<test::RecordedRequest> calls;

  // The handler keeps `this`, which stays valid because the mutex member makes Endpoint neither
  // copyable nor movable.
  explicit Endpoint(std::string modelPath) : path(std::move(modelPath)) {
    server.setHandler([this](const test::RecordedRequest& request) {
      // One lock covers the test for an answer, the record and the pop, so calls[i] is the request
      // that got the i-th answer even when requests overlap.
      std::lock_guard guard(lock);
      if (request.method != "POST" || request.target != path || answers.empty()) {
        return test::Response::json(404, R"({"error":{"message":"not here"}})");
      }
      calls.push_back(request);
      auto answer = std::move(answers.front());
      answers.pop_front();
      return answer;
    });
  }
  void answer(test::Response response) {
    std::lock_guard guard(lock);
    answers.push_back(std::move(response));
  }
  std::vector<test::RecordedRequest> seen() {
    std::lock_guard guard(lock);
    return calls;
  }
  // Polls for about 30 s at most (3000 tries of 10 ms). seen() holds the lock only while it
  // copies, so the handler can record calls in between.
  bool waitForCalls(std::size_t count) {
    for (int tries = 0; tries < 3000; ++tries) {
      if (seen().size() >= count) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  HTTPServer server;  // last: stops serving before the members above go
};

struct Rig {
  test::TempDir project;
  OllamaLaunch launch;
  ModelRequest request;

  // Only fills in the launch and the request; a test may still change either until start(), which
  // hands both to the session.
  explicit Rig(const HTTPServer& server) {
    launch.path = test::copilotProgram().string();
    launch.model = "m1";
    launch.ollamaBase = server.baseURL();
    launch.ollamaKey = "k-1";
    launch.directory = project.path();
    launch.environment = currentEnvironment();
    // The folder that copilotUnpacked() has filled, so the CLI finds itself unpacked and does not
    // spend the test's waits on it.
    launch.environment["XDG_CACHE_HOME"] = test::copilotCacheHome().string();
    request.system = "You are terse.";
    request.tools = {test::bashTool()};
  }
  // Gives null after recording the failure, so the caller has to test the pointer before it uses
  // the session.
  std::shared_ptr<CopilotSession> start() {
    auto session = CopilotSession::make(launch, request);
    EXPECT_TRUE(session) << session.error().description;
    if (!session) return nullptr;
    // A session that fails to open is killed right here, since the caller gets no pointer to guard
    // with a Killer.
    if (auto opened = (*session)->open(launch, request); !opened) {
      ADD_FAILURE() << opened.error().description;
      (*session)->kill();
      return nullptr;
    }
    return *session;
  }
};

using Killer = test::SessionKiller<CopilotSession>;

// Both tests script this same id, name and command. The wire carries the arguments as JSON text,
// the block holds them parsed.
const std::vector<Block> kToolCall{ToolUseBlock{"call_1", "Bash", JSONObject{{"command", "echo hi"}}}};

// The tool call, its result through the early path, and the answer after it.
void toolRoundTrip(CopilotSession& session) {
  ASSERT_TRUE(session.sendText("hi"));
  // This turn ends with the tool call as its only block; the model's text comes in the next turn,
  // once the call has its answer.
  auto first = session.turn({}, {});
  ASSERT_TRUE(first) << first.error().description;
  EXPECT_EQ(first->blocks, kToolCall);
  // Answered at once: the CLI announces the call after the message that ends the turn, so this waits in `early`.
  session.answer({{"call_1", "hi from the workbench", false}});

  std::vector<ProviderEvent> emitted;
  // No sendText before this turn: the tool's answer alone makes the CLI call the model again.
  auto second = session.turn([&](ProviderEvent e) { emitted.push_back(std::move(e)); }, {});
  ASSERT_TRUE(second) << second.error().description;
  // The whole list is compared, so the two deltas must arrive apart and in order with no other
  // event among them, while the finished block joins them to "Hello".
  EXPECT_EQ(emitted, (std::vector<ProviderEvent>{ProviderEvent::textDelta("Hel"), ProviderEvent::textDelta("lo")}));
  EXPECT_EQ(second->blocks, (std::vector<Block>{TextBlock{"Hello"}}));
  // Both tests script 12 input and 2 output tokens for this reply; the check asks only that some
  // usage came through.
  EXPECT_GT(second->usage.inputTokens, 0);
  EXPECT_GT(second->usage.outputTokens, 0);
}

TEST(CopilotPeer, ToolCallOverChatCompletions) {
  SKIP_WITHOUT_COPILOT();
  ASSERT_TRUE(test::copilotUnpacked());
  Endpoint endpoint("/v1/chat/completions");
  // Answers go out in the order they are queued: this one makes the model ask for the tool, the
  // next one is the text after the result.
  endpoint.answer(test::FakeOpenAIStream("m1")
                      .role()
                      .toolCallStart(0, "call_1", "Bash")
                      .toolCallArguments(0, R"({"command":"echo hi"})")
                      .finish("tool_calls")
                      .usage(11, 3)
                      .done()
                      .response());
  endpoint.answer(
      test::FakeOpenAIStream("m1").role().content("Hel").content("lo").finish("stop").usage(12, 2).done().response());
  Rig rig(endpoint.server);
  auto session = rig.start();
  ASSERT_TRUE(session);
  Killer killer{session};

  toolRoundTrip(*session);
  const auto calls = endpoint.seen();
  // One call ended in the tool call, the second carried its result.
  ASSERT_EQ(calls.size(), 2u);
  // The key from Rig's launch, sent by the CLI as a bearer token.
  EXPECT_EQ(calls[0].header("authorization"), "Bearer k-1");
  EXPECT_NE(calls[0].body.find("You are terse."), std::string::npos);
  // Searched with its quotes, so the name has to be a JSON string of its own and not a word in
  // some longer text.
  EXPECT_NE(calls[0].body.find("\"Bash\""), std::string::npos);
  auto next = JSONValue::parse(calls[1].body);
  ASSERT_TRUE(next);
  bool found = false;
  // Looks through all messages because the CLI decides what else it sends and in which order; a
  // message without a role is passed over.
  for (const JSONValue& message : *next->find("messages")->asArray()) {
    if (message.find("role") && *message.find("role") == JSONValue("tool")) {
      found = true;
      EXPECT_EQ(*message.find("tool_call_id"), JSONValue("call_1"));
      EXPECT_NE(message.jsonString().find("hi from the workbench"), std::string::npos) << message.jsonString();
    }
  }
  EXPECT_TRUE(found) << calls[1].body.substr(0, 2000);
}

TEST(CopilotPeer, ToolCallOverResponsesAndAnAbortedStall) {
  SKIP_WITHOUT_COPILOT();
  ASSERT_TRUE(test::copilotUnpacked());
  Endpoint endpoint("/v1/responses");
  endpoint.answer(test::FakeResponsesStream("m1", "resp_1")
                      .created()
                      .functionCall("call_1", "Bash", R"({"command":"echo hi"})")
                      .completed(11, 3)
                      .response());
  endpoint.answer(test::FakeResponsesStream("m1", "resp_2").created().message({"Hel", "lo"}).completed(12, 2).response());
  test::FakeResponsesStream stalled("m1", "resp_3");
  // Only the opening event is scripted, then the reply stalls, so the turn over it cannot finish
  // by itself.
  stalled.created();
  endpoint.answer(stalled.response(Ending::stall));
  endpoint.answer(test::FakeResponsesStream("m1", "resp_4").created().message({"Again"}).completed(5, 1).response());
  Rig rig(endpoint.server);
  // Has to be set before start(), which passes the request to the session.
  rig.request.reasoning.effort = "low";
  auto session = rig.start();
  ASSERT_TRUE(session);
  Killer killer{session};

  toolRoundTrip(*session);
  EXPECT_NE(endpoint.seen()[1].body.find("function_call_output"), std::string::npos);

  ASSERT_TRUE(session->sendText("wait"));
  // Waits until the third call has taken the stalled reply. A stop before that could cut the turn
  // with the reply still queued, and the next input would then get the stall instead of "Again".
  ASSERT_TRUE(endpoint.waitForCalls(3));
  test::cutInterruptAndGoOn(*session, "Again");
}

}  // namespace
}  // namespace quv
