// The three providers against fake model servers on loopback, through the real line transport.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "engine/base/clock.h"
#include "engine/net/curl_session.h"
#include "engine/net/line_transport.h"
#include "engine/providers/anthropic_provider.h"
#include "engine/providers/ollama_provider.h"
#include "engine/providers/openai_provider.h"
#include "provider_test_support.h"
#include "support/fake_anthropic.h"
#include "support/fake_ollama.h"
#include "support/fake_openai.h"

namespace quv {
namespace {

using test::FakeAnthropicStream;
using test::FakeOllamaStream;
using test::FakeOpenAIStream;
using test::HTTPServer;
using test::Response;
using test::fake_stream::Ending;

namespace fake_stream = test::fake_stream;

std::shared_ptr<const LineTransport> realTransport() { return std::make_shared<CurlLineTransport>(); }

// One protocol: how to build its provider and its fake answers.
struct Protocol {
  std::string name;
  std::function<std::unique_ptr<ModelProvider>(const std::string& base, std::optional<double> idle,
                                               std::shared_ptr<Clock> clock)>
      providerOn;
  std::function<Response(Ending)> partialAnswer;  // some output, then the ending
  std::function<Response()> completeAnswer;       // "Hello" and a stop
  std::function<Response()> apiError;
  ModelError apiErrorExpected;
  std::function<Response()> unreadable;
  ModelError unreadableExpected;
  std::string keepAlive;  // a keep-alive line as the servers send it, with its line feeds

  std::unique_ptr<ModelProvider> provider(const std::string& base, std::optional<double> idle) const {
    return providerOn(base, idle, Clock::systemShared());
  }
};

std::vector<Protocol> protocols() {
  std::vector<Protocol> all;
  all.push_back(Protocol{
      "anthropic",
      [](const std::string& base, std::optional<double> idle, std::shared_ptr<Clock> clock) {
        auto p = std::make_unique<AnthropicProvider>(base, AnthropicProvider::Auth::apiKey("sk-ant-test"), true,
                                                     std::vector<std::string>{}, realTransport());
        p->idleSeconds = idle;
        p->idleClock = std::move(clock);
        return std::unique_ptr<ModelProvider>(std::move(p));
      },
      [](Ending ending) {
        return FakeAnthropicStream()
            .messageStart(5)
            .blockStart(0, R"({"type":"text","text":""})")
            .delta(0, R"({"type":"text_delta","text":"Hel"})")
            .response(ending);
      },
      [] {
        return FakeAnthropicStream()
            .messageStart(5)
            .ping()
            .textBlock(0, {"Hello"})
            .messageDelta("end_turn", 2)
            .messageStop()
            .response();
      },
      [] { return FakeAnthropicStream().messageStart(5).error("overloaded_error", "Overloaded").response(); },
      ProviderError::api("overloaded_error", "Overloaded"),
      [] { return FakeAnthropicStream().messageStart(5).event("message_delta", "{oops").response(); },
      ProviderError::invalidResponse("unreadable stream event: {oops"),
      "event: ping\ndata: {\"type\": \"ping\"}\n\n",
  });
  all.push_back(Protocol{
      "openai",
      [](const std::string& base, std::optional<double> idle, std::shared_ptr<Clock> clock) {
        auto p = std::make_unique<OpenAICompatibleProvider>(base, "sk-test", realTransport());
        p->idleSeconds = idle;
        p->idleClock = std::move(clock);
        return std::unique_ptr<ModelProvider>(std::move(p));
      },
      [](Ending ending) { return FakeOpenAIStream().role().content("Hel").response(ending); },
      [] { return FakeOpenAIStream().role().content("Hello").finish("stop").usage(5, 2).done().response(); },
      [] { return FakeOpenAIStream().role().error("The server had an error").response(); },
      ProviderError::invalidResponse("The server had an error"),
      [] { return FakeOpenAIStream().role().raw("data: {oops").response(); },
      ProviderError::invalidResponse("unreadable stream chunk: {oops"),
      ": keep-alive\n\n",
  });
  all.push_back(Protocol{
      "ollama",
      [](const std::string& base, std::optional<double> idle, std::shared_ptr<Clock> clock) {
        auto p = std::make_unique<OllamaProvider>(base, std::nullopt, std::nullopt, realTransport());
        p->idleSeconds = idle;
        p->idleClock = std::move(clock);
        return std::unique_ptr<ModelProvider>(std::move(p));
      },
      [](Ending ending) { return FakeOllamaStream().content("Hel").response(ending); },
      [] { return FakeOllamaStream().content("Hello").done("stop", 5, 2).response(); },
      [] { return FakeOllamaStream().content("Hel").error("model crashed").response(); },
      ProviderError::api("ollama_error", "model crashed"),
      [] { return FakeOllamaStream().content("Hel").raw("{oops").response(); },
      ProviderError::invalidResponse("unreadable stream line: {oops"),
      "{\"model\":\"model-x\",\"message\":{\"role\":\"assistant\",\"content\":\"\"},\"done\":false}\n",
  });
  return all;
}

ModelRequest hello(std::string model = "model-x") {
  ModelRequest request;
  request.model = std::move(model);
  request.messages = {{Role::user, {TextBlock{"hi"}}}};
  return request;
}

class ProviderOverLoopback : public ::testing::TestWithParam<Protocol> {};

TEST_P(ProviderOverLoopback, CompleteAnswerEndsWithTextBlockAndStop) {
  HTTPServer server;
  server.respond(GetParam().completeAnswer());
  auto result = test::drain(GetParam().provider(server.baseURL(), std::nullopt)->stream(hello()));
  ASSERT_FALSE(result.error.has_value()) << result.error->describe();
  ASSERT_GE(result.events.size(), 3u);
  EXPECT_EQ(result.events.front(), ProviderEvent::textDelta("Hello"));
  EXPECT_NE(std::find(result.events.begin(), result.events.end(), ProviderEvent::block(TextBlock{"Hello"})),
            result.events.end());
  EXPECT_TRUE(std::holds_alternative<ProviderEvent::Finished>(result.events.back().value));
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].method, "POST");
}

TEST_P(ProviderOverLoopback, FailuresEndTheStreamAfterTheEventsDelivered) {
  struct Case {
    std::string name;
    std::function<Response()> answer;
    ModelError expected;
    bool textFirst;
  };
  const Protocol& p = GetParam();
  const std::vector<Case> cases = {
      {"cut", [&] { return p.partialAnswer(Ending::cut); },
       ProviderError::streamCut(StreamEnd::truncated, "model-x", 0), true},
      {"ended early", [&] { return p.partialAnswer(Ending::complete); },
       ProviderError::streamCut(StreamEnd::truncated, "model-x", 0), true},
      {"stall after output", [&] { return p.partialAnswer(Ending::stall); },
       ProviderError::streamCut(StreamEnd::idleTimeout, "model-x", 0.3), true},
      {"api error", p.apiError, p.apiErrorExpected, p.name == "ollama"},
      {"unreadable line", p.unreadable, p.unreadableExpected, p.name == "ollama"},
      {"rate limited",
       [] {
         Response r = Response::json(429, R"({"error":{"message":"slow down"}})");
         r.headers.emplace_back("Retry-After", "17");
         return r;
       },
       ProviderError::rateLimited("17", "{\"error\":{\"message\":\"slow down\"}}\n"), false},
      {"server error", [] { return Response::text(500, "boom"); }, ProviderError::http(500, "boom\n"), false},
  };
  for (const auto& c : cases) {
    HTTPServer server;
    server.respond(c.answer());
    auto result = test::drain(p.provider(server.baseURL(), 0.3)->stream(hello()));
    ASSERT_TRUE(result.error.has_value()) << c.name;
    EXPECT_EQ(*result.error, c.expected) << c.name << ": " << result.error->describe();
    if (c.textFirst) {
      ASSERT_FALSE(result.events.empty()) << c.name;
      EXPECT_EQ(result.events.front(), ProviderEvent::textDelta("Hel")) << c.name;
    } else {
      EXPECT_TRUE(result.events.empty()) << c.name;
    }
    server.release("stall");
  }
}

TEST_P(ProviderOverLoopback, SilenceBeforeOutputIsNotAnIdleTimeOut) {
  HTTPServer server;
  Response answer = GetParam().completeAnswer();
  answer.body.insert(answer.body.begin(), test::Delay{std::chrono::milliseconds(600)});
  server.respond(answer);
  auto result = test::drain(GetParam().provider(server.baseURL(), 0.2)->stream(hello()));
  EXPECT_FALSE(result.error.has_value()) << result.error->describe();
}

// A server (or a proxy) that keeps the connection busy with keep-alive lines after some output is cut at
// the idle limit on the provider's clock, however many keep-alive lines it goes on sending.
TEST_P(ProviderOverLoopback, KeepAliveLinesEndWithAnIdleTimeOut) {
  HTTPServer server;
  auto feed = std::make_shared<test::BodyFeed>();
  Response answer = GetParam().partialAnswer(Ending::complete);
  answer.body.push_back(test::Feed{feed});
  server.respond(answer);
  auto clock = std::make_shared<ManualClock>(ManualClock::Sleeps::wait);
  ProviderStream stream = GetParam().providerOn(server.baseURL(), 180, clock)->stream(hello());
  auto first = stream.popFor(std::chrono::seconds(10));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first.value, ProviderEvent::textDelta("Hel"));
  ASSERT_TRUE(clock->waitForSleeps(1));
  std::atomic<bool> keepingAlive = true;
  std::jthread pinger([&] {
    while (keepingAlive && feed->push(GetParam().keepAlive)) sleepFor(std::chrono::milliseconds(2), {});
  });
  // Time moves in steps while the keep-alive lines flow; the last step reaches the limit.
  for (int step = 0; step < 6; ++step) {
    ASSERT_TRUE(feed->live());
    sleepFor(std::chrono::milliseconds(20), {});
    clock->advance(std::chrono::seconds(30));
  }
  while (stream.popFor(std::chrono::seconds(10))) {
  }
  keepingAlive = false;
  ASSERT_TRUE(stream.error().has_value()) << "the stream is still open";
  EXPECT_EQ(*stream.error(), ModelError(ProviderError::streamCut(StreamEnd::idleTimeout, "model-x", 180)));
  EXPECT_EQ(clock->elapsed(), std::chrono::seconds(180));
}

TEST_P(ProviderOverLoopback, TheRequestsIdleLimitWinsOverTheProviders) {
  HTTPServer server;
  server.respond(GetParam().partialAnswer(Ending::stall));
  ModelRequest request = hello();
  request.idleSeconds = 0.3;
  auto result = test::drain(GetParam().provider(server.baseURL(), 3600)->stream(std::move(request)));
  server.release("stall");
  ASSERT_TRUE(result.error.has_value());
  EXPECT_EQ(*result.error, ModelError(ProviderError::streamCut(StreamEnd::idleTimeout, "model-x", 0.3)));
}

TEST_P(ProviderOverLoopback, ZeroIdleLimitNeverTimesOut) {
  HTTPServer server;
  server.respond(GetParam().partialAnswer(Ending::stall));
  ProviderStream stream = GetParam().provider(server.baseURL(), 0.0)->stream(hello());
  auto first = stream.pop();
  ASSERT_TRUE(first);
  EXPECT_EQ(stream.popFor(std::chrono::milliseconds(500)).status, PopStatus::timedOut);
  server.release("stall");
  while (stream.pop()) {
  }
  ASSERT_TRUE(stream.error().has_value());
  EXPECT_EQ(*stream.error(), ModelError(ProviderError::streamCut(StreamEnd::truncated, "model-x", 0)));
}

TEST_P(ProviderOverLoopback, DroppingTheStreamClosesTheConnection) {
  HTTPServer server;
  server.respond(GetParam().partialAnswer(Ending::stall));
  auto provider = GetParam().provider(server.baseURL(), std::nullopt);
  {
    ProviderStream stream = provider->stream(hello());
    auto first = stream.pop();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first.value, ProviderEvent::textDelta("Hel"));
  }
  EXPECT_TRUE(server.waitForClientClose(0));
}

// An answer of `repeats` times `each` text deltas of `text`: one chunk of `each` deltas written `repeats` times.
Response longAnswer(const std::string& protocol, const std::string& text, std::size_t each, std::size_t repeats) {
  std::string start, delta, end, contentType = "text/event-stream";
  if (protocol == "anthropic") {
    start = FakeAnthropicStream().messageStart(5).blockStart(0, R"({"type":"text","text":""})").text();
    delta = FakeAnthropicStream().delta(0, R"({"type":"text_delta","text":")" + text + R"("})").text();
    end = FakeAnthropicStream().blockStop(0).messageDelta("end_turn", 2).messageStop().text();
  } else if (protocol == "openai") {
    start = FakeOpenAIStream().role().text();
    delta = FakeOpenAIStream().content(text).text();
    end = FakeOpenAIStream().finish("stop").done().text();
  } else {
    contentType = "application/x-ndjson";
    delta = FakeOllamaStream().content(text).text();
    end = FakeOllamaStream().done("stop", 5, 2).text();
  }
  std::string chunk;
  for (std::size_t i = 0; i < each; ++i) chunk += delta;
  std::vector<test::Step> body;
  if (!start.empty()) body.emplace_back(test::Piece{start});
  body.emplace_back(test::Repeat{chunk, repeats});
  body.emplace_back(test::Piece{end});
  return Response{200, {{"Content-Type", contentType}}, std::move(body), test::Framing::chunked};
}

// Polls a condition the stream's threads bring about (a handshake, not a time-out): true once it holds.
bool waitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 20'000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

// Behind a reader that takes nothing, the answer's stream fills to its bound and no further, the pump stops
// reading lines, and the transport holds the transfer back, reading no more of the answer: the server's
// writes stop once the socket buffers are full, short of half the answer's text (the events held carry 1 MB of
// its 41 MB). Once the reader takes the events, the transfer goes on and every piece arrives.
TEST_P(ProviderOverLoopback, AReaderThatStopsTakingHoldsTheAnswerBack) {
  constexpr std::size_t each = 100, repeats = 1600;
  const std::string text(256, 'x');
  HTTPServer server;
  server.respond(longAnswer(GetParam().name, text, each, repeats));
  const std::size_t answerBytes = each * repeats * text.size();
  auto provider = GetParam().provider(server.baseURL(), std::nullopt);
  ProviderStream stream = provider->stream(hello());
  ASSERT_TRUE(waitUntil([&] {
    EXPECT_LE(stream.queued(), providerEventBound);
    return stream.queued() == providerEventBound && net::CurlSession::shared().heldBack() == 1;
  }));
  // The server writes on until the socket buffers between it and the held transfer are full (the kernel may
  // still grow them, and a loaded machine may hold the server's thread back for a while), then no further: a
  // transport that went on reading would take the whole answer.
  std::size_t written = server.bytesWritten();
  ASSERT_TRUE(waitUntil([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::size_t before = std::exchange(written, server.bytesWritten());
    return before == written;
  }));
  EXPECT_LT(written, answerBytes / 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(server.bytesWritten(), answerBytes / 2);
  EXPECT_EQ(stream.queued(), providerEventBound);
  std::size_t deltas = 0;
  bool wholeText = true;
  for (;;) {
    auto next = stream.pop();
    if (!next) break;
    if (const auto* delta = std::get_if<ProviderEvent::TextDelta>(&next.value->value)) {
      ++deltas;
      wholeText = wholeText && delta->text == text;
    }
  }
  ASSERT_FALSE(stream.error().has_value()) << stream.error()->describe();
  EXPECT_EQ(deltas, each * repeats);
  EXPECT_TRUE(wholeText);
  EXPECT_EQ(net::CurlSession::shared().heldBack(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, ProviderOverLoopback, ::testing::ValuesIn(protocols()),
                         [](const auto& info) { return info.param.name; });

// The reasoning refusal: one resend without the field, remembered per endpoint and model.
struct ReasoningProtocol {
  std::string name;
  std::string field;
  std::function<std::unique_ptr<ModelProvider>(const std::string& base)> provider;
  std::function<Response()> answer;
};

std::vector<ReasoningProtocol> reasoningProtocols() {
  return {
      {"openai", "\"reasoning_effort\"",
       [](const std::string& base) {
         return std::make_unique<OpenAICompatibleProvider>(base, std::nullopt, realTransport());
       },
       [] { return FakeOpenAIStream().content("ok").finish("stop").done().response(); }},
      {"ollama", "\"think\"",
       [](const std::string& base) {
         return std::make_unique<OllamaProvider>(base, std::nullopt, std::nullopt, realTransport());
       },
       [] { return FakeOllamaStream().content("ok").done("stop", 1, 1).response(); }},
  };
}

class ReasoningRefusal : public ::testing::TestWithParam<ReasoningProtocol> {};

bool carries(const test::RecordedRequest& request, const std::string& field) {
  return request.body.find(field) != std::string::npos;
}

TEST_P(ReasoningRefusal, OneResendThenRememberedForEndpointAndModel) {
  const auto& p = GetParam();
  HTTPServer server;
  server.respond(Response::json(422, R"({"error":{"message":"Unsupported parameter: 'reasoning_effort'"}})"));
  server.respond(p.answer());
  server.respond(p.answer());
  server.respond(p.answer());
  ModelRequest request = hello("refusing-" + p.name);
  request.reasoning = Reasoning(false, "high");
  auto provider = p.provider(server.baseURL());

  auto first = test::drain(provider->stream(request));
  EXPECT_FALSE(first.error.has_value()) << first.error->describe();
  EXPECT_EQ(first.events.front(), ProviderEvent::textDelta("ok"));
  ASSERT_EQ(server.requestCount(), 2u);
  EXPECT_TRUE(carries(server.requests()[0], p.field));
  EXPECT_FALSE(carries(server.requests()[1], p.field));

  auto second = test::drain(provider->stream(request));  // remembered: no field from the start
  EXPECT_FALSE(second.error.has_value());
  ASSERT_EQ(server.requestCount(), 3u);
  EXPECT_FALSE(carries(server.requests()[2], p.field));

  request.model = "other-model";  // another model on the same server still sends it
  EXPECT_FALSE(test::drain(provider->stream(request)).error.has_value());
  ASSERT_EQ(server.requestCount(), 4u);
  EXPECT_TRUE(carries(server.requests()[3], p.field));
}

TEST_P(ReasoningRefusal, NoSecondResendAndNoResendForOtherErrors) {
  const auto& p = GetParam();
  struct Case {
    std::string name;
    Reasoning reasoning;
    std::vector<Response> answers;
    ModelError expected;
    std::size_t requests;
  };
  const std::string refusal = "this model does not support thinking";
  const std::vector<Case> cases = {
      {"refused twice",
       Reasoning(true, std::nullopt),
       {Response::text(400, refusal), Response::text(400, refusal)},
       ProviderError::http(400, refusal + "\n"),
       2},
      {"400 about something else",
       Reasoning(false, "low"),
       {Response::text(400, "bad request")},
       ProviderError::http(400, "bad request\n"),
       1},
      {"no reasoning field sent",
       Reasoning(),
       {Response::text(400, refusal)},
       ProviderError::http(400, refusal + "\n"),
       1},
  };
  for (const auto& c : cases) {
    HTTPServer server;
    for (const auto& a : c.answers) server.respond(a);
    ModelRequest request = hello("model-" + c.name);
    request.reasoning = c.reasoning;
    auto result = test::drain(p.provider(server.baseURL())->stream(request));
    ASSERT_TRUE(result.error.has_value()) << c.name;
    EXPECT_EQ(*result.error, c.expected) << c.name;
    EXPECT_EQ(server.requestCount(), c.requests) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, ReasoningRefusal, ::testing::ValuesIn(reasoningProtocols()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quv
