// A tool-using session end to end: the agent loop over each real provider against its fake model server.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "engine/agent/agent.h"
#include "engine/net/line_transport.h"
#include "engine/providers/anthropic_provider.h"
#include "engine/providers/ollama_provider.h"
#include "engine/providers/openai_provider.h"
#include "support/agent_rig.h"
#include "support/engine_events.h"
#include "support/fake_anthropic.h"
#include "support/fake_ollama.h"
#include "support/fake_openai.h"
#include "support/fake_tools.h"
#include "support/http_server.h"
#include "support/scripted_approvals.h"
#include "support/session_fixture.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::FakeAnthropicStream;
using test::FakeOllamaStream;
using test::FakeOpenAIStream;
using test::HTTPServer;
using test::Response;
using test::fake_stream::Ending;
using test::Kinds;

struct Wire {
  std::string name;
  std::function<std::shared_ptr<ModelProvider>(const std::string& base)> provider;
  std::function<Response(Ending)> partial;  // "Hel", then the ending
  std::function<Response()> toolCall;       // Bash {"command":"make"} as call t1
  std::function<Response()> answer;         // "Hello" and a stop
};

std::shared_ptr<const LineTransport> transport() { return std::make_shared<CurlLineTransport>(); }

std::vector<Wire> wires() {
  return {
      {"anthropic",
       [](const std::string& base) {
         auto p = std::make_shared<AnthropicProvider>(base, AnthropicProvider::Auth::apiKey("sk-ant-test"), true,
                                                      std::vector<std::string>{}, transport());
         p->idleSeconds = 0.3;
         return p;
       },
       [](Ending e) {
         return FakeAnthropicStream()
             .messageStart(5)
             .blockStart(0, R"({"type":"text","text":""})")
             .delta(0, R"({"type":"text_delta","text":"Hel"})")
             .response(e);
       },
       [] {
         return FakeAnthropicStream()
             .messageStart(5)
             .toolUseBlock(0, "t1", "Bash", {R"({"command":)", R"("make"})"})
             .messageDelta("tool_use", 3)
             .messageStop()
             .response();
       },
       [] {
         return FakeAnthropicStream().messageStart(5).textBlock(0, {"Hel", "lo"}).messageDelta("end_turn", 2).messageStop().response();
       }},
      {"openai",
       [](const std::string& base) {
         auto p = std::make_shared<OpenAICompatibleProvider>(base, "sk-test", transport());
         p->idleSeconds = 0.3;
         return p;
       },
       [](Ending e) { return FakeOpenAIStream().role().content("Hel").response(e); },
       [] {
         return FakeOpenAIStream()
             .role()
             .toolCallStart(0, "t1", "Bash")
             .toolCallArguments(0, R"({"command":)")
             .toolCallArguments(0, R"("make"})")
             .finish("tool_calls")
             .usage(5, 3)
             .done()
             .response();
       },
       [] { return FakeOpenAIStream().role().content("Hel").content("lo").finish("stop").usage(5, 2).done().response(); }},
      {"ollama",
       [](const std::string& base) {
         auto p = std::make_shared<OllamaProvider>(base, std::nullopt, std::nullopt, transport());
         p->idleSeconds = 0.3;
         return p;
       },
       [](Ending e) { return FakeOllamaStream().content("Hel").response(e); },
       [] {
         return FakeOllamaStream()
             .toolCalls(R"([{"id":"t1","function":{"name":"Bash","arguments":{"command":"make"}}}])")
             .done("stop", 5, 3)
             .response();
       },
       [] { return FakeOllamaStream().content("Hel").content("lo").done("stop", 5, 2).response(); }},
  };
}

class AgentOverWire : public ::testing::TestWithParam<Wire> {};

// The manual clock comes first, so it outlives the provider and the run that sleep on it.
struct WithClock {
  ManualClock clock;
};

// An agent with one shell tool under the system text "sys" over a real provider; its waits run on a manual
// clock and its question is answered once.
struct Session : WithClock, test::AgentRig<ModelProvider> {
  explicit Session(std::shared_ptr<ModelProvider> provider) : AgentRig(std::move(provider)) {
    config.tools = {tool};
    config.system = "sys";
    config.clock = &clock;
    config.approval = approvals->callback();
  }
  RunResult run(std::stop_source* stopOnText = nullptr) {
    std::stop_source none;
    std::stop_source& stop = stopOnText ? *stopOnText : none;
    return agent().runHere("build it", {}, {}, [&](EngineEvent e) {
      if (stopOnText && std::holds_alternative<EngineEvent::TextDelta>(e.value)) stop.request_stop();
      events.push_back(std::move(e));
    }, stop.get_token());
  }
  Kinds kinds() const { return test::kindsOf(events); }

  std::shared_ptr<test::FakeTool> tool = std::make_shared<test::FakeTool>(
      "Bash", ToolOutput{"built ok", false, {}}, false, test::ToolFacts{.target = CallTarget::shellCommand});
  std::shared_ptr<test::ScriptedApprovals> approvals = std::make_shared<test::ScriptedApprovals>(
      std::vector<ApprovalDecision>{ApprovalDecision::allowOnce()});
  std::vector<EngineEvent> events;
};

TEST_P(AgentOverWire, RateLimitStallToolCallApprovalAndAnswer) {
  const Wire& w = GetParam();
  HTTPServer server;
  server.respond(Response::json(429, R"({"error":{"message":"slow down"}})"));
  server.respond(w.partial(Ending::stall));
  server.respond(w.toolCall());
  server.respond(w.answer());
  Session s(w.provider(server.baseURL()));
  const RunResult r = s.run();
  server.release("stall");
  EXPECT_EQ(r.subtype, RunResult::Subtype::success) << r.errorMessage.value_or("");
  EXPECT_EQ(s.clock.sleeps(), std::vector<Duration>{2s});  // the rate-limit wait, on the agent's clock
  const Kinds kinds = s.kinds();
  const Kinds expectedSubsequence{"rateLimitWait", "textDelta",    "streamRetry", "assistantMessage", "toolStarted",
                                  "permissionWaited", "toolFinished", "textDelta",   "assistantMessage"};
  auto at = kinds.begin();
  for (const auto& k : expectedSubsequence) {
    at = std::find(at, kinds.end(), k);
    ASSERT_NE(at, kinds.end()) << "missing " << k;
    ++at;
  }
  EXPECT_EQ(s.session.kinds(), (Kinds{"system/init", "user", "assistant", "permission", "user", "assistant", "result"}));
  ASSERT_EQ(s.tool->inputs().size(), 1u);
  EXPECT_EQ(s.tool->inputs()[0], (JSONValue(JSONObject{{"command", "make"}})));
  ASSERT_EQ(s.approvals->requests().size(), 1u);
  EXPECT_EQ(s.approvals->requests()[0].toolName, "Bash");

  // What the server received: four calls, the last carrying the tool's result for t1.
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  for (const auto& request : requests) EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(requests[0].body, requests[1].body);  // retries resend the same conversation
  EXPECT_EQ(requests[1].body, requests[2].body);
  const std::string& last = requests[3].body;
  EXPECT_NE(last.find("built ok"), std::string::npos) << last;
  EXPECT_NE(last.find("make"), std::string::npos) << last;
  if (w.name != "ollama") {
    EXPECT_NE(last.find("t1"), std::string::npos) << last;
  }
}

TEST_P(AgentOverWire, StopMidStreamClosesTheConnectionAndRecordsTheCancel) {
  const Wire& w = GetParam();
  HTTPServer server;
  server.respond(w.partial(Ending::stall));
  Session s(w.provider(server.baseURL()));
  std::stop_source stop;
  const RunResult r = s.run(&stop);
  EXPECT_EQ(r.subtype, RunResult::Subtype::cancelled);
  EXPECT_TRUE(server.waitForClientClose(0));
  server.release("stall");
  EXPECT_EQ(s.session.kinds(), (Kinds{"system/init", "user", "result"}));
  EXPECT_EQ(s.session.lastResult()->terminalReason, "interrupted");
}

// A connection reset in the middle of an answer's body is asked again once, as an answer that closed early
// would be; one reset before the answer's head ends the run with the transport's failure.
TEST_P(AgentOverWire, AResetAfterTheHeadIsAskedAgainOnce) {
  const Wire& w = GetParam();
  {
    HTTPServer server;
    Response broken = w.partial(Ending::complete);
    broken.body.push_back(test::Reset{});
    server.respond(broken);
    server.respond(w.answer());
    Session s(w.provider(server.baseURL()));
    const RunResult r = s.run();
    EXPECT_EQ(r.subtype, RunResult::Subtype::success) << r.errorMessage.value_or("");
    const Kinds kinds = s.kinds();
    const auto retry = std::find(kinds.begin(), kinds.end(), "streamRetry");
    ASSERT_NE(retry, kinds.end());
    const auto* event = std::get_if<EngineEvent::StreamRetry>(&s.events[static_cast<std::size_t>(retry - kinds.begin())].value);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->reason, "truncated");
    EXPECT_EQ(server.requests().size(), 2u);
  }
  {
    HTTPServer server;
    server.respond(Response{200, {}, {test::Reset{}}, test::Framing::rawBytes});
    server.respond(w.answer());
    Session s(w.provider(server.baseURL()));
    const RunResult r = s.run();
    EXPECT_EQ(r.subtype, RunResult::Subtype::error);
    const Kinds kinds = s.kinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "streamRetry"), 0);
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, AgentOverWire, ::testing::ValuesIn(wires()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quv
