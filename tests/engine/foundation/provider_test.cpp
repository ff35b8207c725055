/*
 * Checks the reasoning options, the request and error types of the model layer, and what a
 * provider does when its reader goes away. The Reasoning tests cover how options are read, which
 * errors mean the server refused them, and the set that remembers refusals. The error tests fix
 * exact texts, so rewording one shows up here. The last test starts a real worker thread and
 * relies on the channel between provider and reader to stop it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/foundation/model_error.h"
#include "engine/foundation/model_provider.h"
#include "engine/foundation/model_request.h"
#include "engine/foundation/reasoning.h"

namespace quv {
namespace {

// The first argument turns reasoning off, the second is the effort. An unknown or differently
// cased name is dropped to nullopt without an error, and specified() is true when reasoning is off
// or an effort is set.
TEST(Reasoning, KeepsOnlyExactEffortNames) {
  EXPECT_EQ(Reasoning(false, "high").effort, "high");
  EXPECT_EQ(Reasoning(false, "High").effort, std::nullopt);
  EXPECT_EQ(Reasoning(false, "max").effort, std::nullopt);
  EXPECT_EQ(Reasoning(true, std::nullopt), (Reasoning{true, std::nullopt}));
  EXPECT_FALSE(Reasoning().specified());
  EXPECT_TRUE(Reasoning(true, std::nullopt).specified());
  EXPECT_TRUE(Reasoning(false, "low").specified());
}

TEST(Reasoning, FromSettingsIsOffOnlyForBooleanFalse) {
  struct Case {
    std::optional<JSONValue> enabled, effort;
    bool off;
    std::optional<std::string> expectedEffort;
  };
  // Only the boolean false turns reasoning off: the string "false", the number 0, a default
  // JSONValue and a missing setting all leave it on. An effort of the wrong type or case is
  // ignored without affecting the other setting.
  const Case cases[] = {
      {JSONValue(false), std::nullopt, true, std::nullopt},     {JSONValue("false"), std::nullopt, false, std::nullopt},
      {JSONValue(true), JSONValue("medium"), false, "medium"},  {std::nullopt, JSONValue(3), false, std::nullopt},
      {JSONValue(0), JSONValue("MEDIUM"), false, std::nullopt}, {JSONValue(), JSONValue("low"), false, "low"},
  };
  for (const Case& c : cases) {
    Reasoning r = Reasoning::fromSettings(c.enabled, c.effort);
    EXPECT_EQ(r.off, c.off);
    EXPECT_EQ(r.effort, c.expectedEffort);
  }
}

TEST(Reasoning, RejectedOnlyForBadRequestsThatMentionReasoning) {
  struct Case {
    ModelError error;
    bool rejected;
  };
  // Two things must hold together: HTTP status 400 or 422, and a body that mentions thinking or
  // reasoning in either case. A 500 that mentions thinking is a server fault, and an api error
  // carries no status, so neither counts even with fitting words.
  const Case cases[] = {
      {ProviderError::http(400, R"({"error":"Extended THINKING is not available"})"), true},
      {ProviderError::http(422, "reasoning_effort parameter is not supported"), true},
      {ProviderError::http(500, "thinking failed"), false},
      {ProviderError::http(400, "unknown parameter temperature"), false},
      {ProviderError::api("invalid_request_error", "reasoning is not supported"), false},
      {ProviderError::rateLimited("", "thinking"), false},
      {OtherError{"x", "400 reasoning"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Reasoning::rejected(c.error), c.rejected) << c.error.genericText();
}

TEST(Reasoning, RefusedSetKeysEndpointAndModelAcrossThreads) {
  // refused() hands out one shared object, so anything inserted would remain for later tests in
  // the same process. The threaded part below therefore works on a local set.
  Reasoning::RefusedSet& set = Reasoning::refused();
  EXPECT_EQ(&set, &Reasoning::refused());
  std::string key = Reasoning::RefusedSet::key("https://api.example/v1/chat", "m1");
  // The length is given because the literal contains a NUL, at which the string would otherwise
  // end: 27 characters of endpoint, the NUL and 2 of model make 30.
  EXPECT_EQ(key, std::string("https://api.example/v1/chat\0m1", 30));
  // The NUL keeps an endpoint ending in the model's first letters apart from the model.
  EXPECT_NE(Reasoning::RefusedSet::key("https://a/xm", "1"), Reasoning::RefusedSet::key("https://a/x", "m1"));

  Reasoning::RefusedSet local;
  std::vector<std::jthread> threads;
  // Four threads insert the same 50 keys, four times over each, while also reading, so duplicates
  // and simultaneous access are both exercised.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&local, t] {
      for (int i = 0; i < 200; ++i) {
        local.insert(Reasoning::RefusedSet::key("https://e", std::to_string(i % 50)));
        (void)local.contains(Reasoning::RefusedSet::key("https://e", std::to_string(t)));
      }
    });
  }
  // Destroying a jthread joins it, so all the inserts are finished before the checks that follow.
  threads.clear();
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(local.contains(Reasoning::RefusedSet::key("https://e", std::to_string(i))));
  EXPECT_FALSE(local.contains(Reasoning::RefusedSet::key("https://e", "50")));
}

TEST(ModelRequest, EqualityCoversEveryField) {
  ModelRequest a{"m",
                 "sys",
                 {Message{Role::user, {TextBlock{"hi"}}}},
                 {ToolSpec{"Read", "reads", JSONObject{}}},
                 1024,
                 0.5,
                 Reasoning(false, "low")};
  ModelRequest b = a;
  EXPECT_EQ(a, b);
  // Starting from an equal copy and changing one field ties the inequality to that field.
  b.temperature = 0.7;
  EXPECT_NE(a, b);
  b = a;
  b.reasoning = Reasoning();
  EXPECT_NE(a, b);
  EXPECT_EQ(ModelRequest{.model = "m"}.system, std::nullopt);
  // The idle time is part of an error's value, and a finish without a reason differs from one that
  // gives "end_turn".
  EXPECT_NE(ProviderError::streamCut(StreamEnd::idleTimeout, "m", 30),
            ProviderError::streamCut(StreamEnd::idleTimeout, "m", 45));
  EXPECT_NE(ProviderEvent::finished(), ProviderEvent::finished("end_turn"));
}

TEST(ProviderError, GenericTextNamesTheCaseAndItsFields) {
  // Quotes and line breaks in the body are escaped, which keeps the description on one line.
  // Seconds print as a decimal number, so 30 shows as 30.0 further down.
  EXPECT_EQ(ProviderError::http(400, "bad \"x\"\n").describe(), R"(http(status: 400, body: "bad \"x\"\n"))");
  EXPECT_EQ(ProviderError::api("overloaded_error", "Overloaded").describe(),
            R"(api(type: "overloaded_error", message: "Overloaded"))");
  EXPECT_EQ(ProviderError::invalidResponse("no choices").describe(), R"(invalidResponse("no choices"))");
  EXPECT_EQ(ProviderError::rateLimited("30", "slow").describe(), R"(rateLimited(retryAfter: "30", body: "slow"))");
  EXPECT_EQ(ProviderError::streamCut(StreamEnd::idleTimeout, "gpt", 30).describe(),
            R"(streamCut(idleTimeout, model: "gpt", idleSeconds: 30.0))");
  EXPECT_EQ(ProviderError::streamCut(StreamEnd::truncated, "g", 1.5).describe(),
            R"(streamCut(truncated, model: "g", idleSeconds: 1.5))");
}

TEST(ModelError, TextsOfEveryCase) {
  ModelError renewed = SessionRenewed{};
  EXPECT_EQ(renewed.describe(), "서버 연결 방식이 바뀌어 새 연결을 받았습니다. 앱을 다시 시작해 주세요.");
  // describe() gives the bare message for a transport failure, while genericText() adds the case
  // name, kind and code.
  ModelError transport = TransportFailure{TransportFailure::Kind::connection, 7, "Couldn't connect to server"};
  EXPECT_EQ(transport.describe(), "Couldn't connect to server");
  EXPECT_EQ(transport.genericText(), R"(transport(kind: connection, code: 7, message: "Couldn't connect to server"))");
  ModelError provider = ProviderError::api("E", "Prompt Is Too Long");
  // The text for matching is in lower case, so phrases can be searched without regard to case. For
  // this error it holds the same description twice.
  EXPECT_EQ(provider.matchText(),
            R"(api(type: "e", message: "prompt is too long") api(type: "e", message: "prompt is too long"))");
  EXPECT_TRUE(readsAsContextOverflow(provider));
  EXPECT_TRUE(readsAsContextOverflow(ModelError(OtherError{"", "`inputs` tokens + `max_new_tokens` must be <= 4096"})));
  // Speaking of input tokens is not enough to be read as a context overflow.
  EXPECT_FALSE(readsAsContextOverflow(ModelError(OtherError{"", "input tokens exceeded"})));
  EXPECT_TRUE(ModelError(Cancellation{}).isCancellation());
  EXPECT_EQ(streamEndText(StreamEnd::idleTimeout), "idle_timeout");
  EXPECT_EQ(streamEndFromText("truncated"), StreamEnd::truncated);
  EXPECT_EQ(streamEndFromText("idleTimeout"), std::nullopt);
}

// A provider whose stream stops as soon as its consumer goes away.
class CountingProvider final : public ModelProvider {
 public:
  // Atomic because the worker writes it and the test thread reads it.
  std::atomic<bool> stopped{false};
  // Declared after stopped, so it is destroyed first: the jthread's join finishes before the flag
  // that its thread writes goes away.
  std::jthread worker;
  ProviderStream stream(ModelRequest request) override {
    auto [sink, receiver] = makeChannel<ProviderEvent, ModelError>();
    // The model name is copied into the thread because request ends when stream() returns. The
    // captured this means the provider must outlive the worker.
    worker = std::jthread([this, sink = std::move(sink), model = request.model] {
      sink.push(ProviderEvent::textDelta(model));
      while (!sink.cancelled()) std::this_thread::yield();
      stopped = true;
    });
    // A structured binding is not moved implicitly on return, so std::move is needed to avoid a
    // copy.
    return std::move(receiver);
  }
};

TEST(ModelProvider, DroppingTheStreamStopsTheProvider) {
  CountingProvider provider;
  {
    // The inner scope ends the stream's life while the worker is still spinning, which is the
    // event under test. Popping one event first shows that the worker had started and had received
    // the request.
    ProviderStream stream = provider.stream(ModelRequest{.model = "m"});
    auto first = stream.pop();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first.value, ProviderEvent::textDelta("m"));
  }
  // join returns once the worker has seen the cancellation. If dropping the stream did not cancel
  // the sink, the test would hang here, not fail.
  provider.worker.join();
  EXPECT_TRUE(provider.stopped);
}

}  // namespace
}  // namespace quv
