// The account-backed provider over loopback with the real providers, against model servers that check
// the key, and a scripted key source standing for the account.
#include "engine/account/account_provider.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "engine/foundation/session_renewed.h"
#include "engine/net/line_transport.h"
#include "engine/providers/provider_test_support.h"
#include "support/fake_anthropic.h"
#include "support/fake_ollama.h"
#include "support/fake_openai.h"
#include "support/http_server.h"

namespace quv {
namespace {

using test::HTTPServer;
using test::RecordedRequest;
using test::Response;

// Keys from a script; every call is recorded.
class ScriptedKeys final : public KeySource {
 public:
  using Key = std::expected<std::string, AccountFailure>;
  std::expected<std::string, AccountFailure> key(std::string_view baseURL, std::stop_token) override {
    std::lock_guard guard(lock);
    asked.emplace_back(baseURL);
    return next(keys);
  }
  std::expected<std::string, AccountFailure> replaceKey(std::string_view baseURL, std::string_view stale,
                                                        std::stop_token) override {
    std::lock_guard guard(lock);
    stales.emplace_back(stale);
    return next(replacements);
  }
  std::expected<bool, AccountFailure> renewSession(std::stop_token) override {
    std::lock_guard guard(lock);
    ++renewals;
    return renewal;
  }

  std::deque<Key> keys{Key("k-1")};
  std::deque<Key> replacements{Key("k-2")};
  std::expected<bool, AccountFailure> renewal = true;
  std::vector<std::string> asked;
  std::vector<std::string> stales;
  int renewals = 0;

 private:
  static Key next(std::deque<Key>& script) {
    if (script.empty()) return std::unexpected(SignInError::notSignedIn());
    Key out = std::move(script.front());
    script.pop_front();
    return out;
  }
  std::mutex lock;
};

ModelRequest hello() {
  ModelRequest request;
  request.model = "model-x";
  request.messages = {{Role::user, {TextBlock{"hi"}}}};
  return request;
}

std::string textOf(const test::Drained& drained) {
  std::string out;
  for (const ProviderEvent& event : drained.events) {
    if (const auto* delta = std::get_if<ProviderEvent::TextDelta>(&event.value)) out += delta->text;
  }
  return out;
}

Response unauthorized() { return Response::json(401, R"({"error":{"message":"invalid api key","type":"auth"}})"); }

class AccountProviderTest : public ::testing::Test {
 protected:
  AccountProvider provider(std::string provider, std::optional<std::string> protocol, std::string base,
                           std::shared_ptr<const LineTransport> over = std::make_shared<CurlLineTransport>()) {
    return AccountProvider(QuvEndpoint{std::move(provider), std::move(protocol), std::move(base), "unused", {}}, keys,
                           std::move(over));
  }
  // An OpenAI-compatible model server that answers "Hello" to the key "k-2" and 401 to every other.
  void acceptOnly(const std::string& key) {
    server.setHandler([key](const RecordedRequest& request) {
      if (request.header("Authorization") != "Bearer " + key) return unauthorized();
      return test::FakeOpenAIStream().role().content("Hello").finish("stop").done().response();
    });
  }

  std::shared_ptr<ScriptedKeys> keys = std::make_shared<ScriptedKeys>();
  HTTPServer server;
};

TEST_F(AccountProviderTest, EachWireProtocolAtItsAddressWithTheKeyOfTheMoment) {
  server.setHandler([](const RecordedRequest& request) {
    if (request.target.ends_with("/v1/messages")) {
      return test::FakeAnthropicStream()
          .messageStart(5)
          .textBlock(0, {"Hello"})
          .messageDelta("end_turn", 2)
          .messageStop()
          .response();
    }
    if (request.target.ends_with("/api/chat"))
      return test::FakeOllamaStream().content("Hello").done("stop", 5, 2).response();
    return test::FakeOpenAIStream().role().content("Hello").finish("stop").done().response();
  });
  struct Case {
    std::string provider;
    std::optional<std::string> protocol;
    std::string path;
    std::string target;
    std::string header;
  };
  const Case cases[] = {
      {"anthropic", std::nullopt, "/anthropic/", "/anthropic/v1/messages", "x-api-key"},
      {"anthropic", "", "/anthropic/", "/anthropic/v1/messages", "x-api-key"},
      {"anthropic", "claude-cli", "/anthropic/", "/anthropic/v1/chat/completions", "Authorization"},
      {"Anthropic", std::nullopt, "/gateway", "/gateway/v1/chat/completions", "Authorization"},
      {"openai", std::nullopt, "/v1//", "/v1/chat/completions", "Authorization"},
      {"ollama", std::nullopt, "/ollama", "/ollama/api/chat", "Authorization"},
  };
  std::size_t n = 0;
  for (const Case& c : cases) {
    keys->keys = {"k-1"};
    auto drained = test::drain(provider(c.provider, c.protocol, server.url(c.path)).stream(hello()));
    ASSERT_FALSE(drained.error) << c.target << ": " << drained.error->describe();
    EXPECT_EQ(textOf(drained), "Hello") << c.target;
    ASSERT_TRUE(server.waitForRequests(++n));
    const RecordedRequest request = server.requests().back();
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.header(c.header), c.header == "x-api-key" ? "k-1" : "Bearer k-1") << c.target;
    EXPECT_FALSE(request.hasHeader("anthropic-beta")) << c.target;
  }
  std::vector<std::string> bases;
  for (const Case& c : cases) bases.push_back(server.url(c.path));
  EXPECT_EQ(keys->asked, bases);
}

TEST_F(AccountProviderTest, ARejectedKeyIsReplacedOnce) {
  acceptOnly("k-2");
  auto drained = test::drain(provider("vllm", std::nullopt, server.url("")).stream(hello()));
  ASSERT_FALSE(drained.error) << drained.error->describe();
  EXPECT_EQ(textOf(drained), "Hello");  // only the second answer reaches the consumer
  EXPECT_EQ(keys->stales, std::vector<std::string>{"k-1"});
  EXPECT_EQ(server.requestCount(), 2u);

  // Rejected twice: the second 401 ends the stream.
  acceptOnly("k-9");
  keys->keys = {"k-1"};
  keys->replacements = {"k-2"};
  auto twice = test::drain(provider("vllm", std::nullopt, server.url("")).stream(hello()));
  ASSERT_TRUE(twice.error);
  ASSERT_TRUE(twice.error->provider());
  EXPECT_EQ(std::get<ProviderError::Http>(twice.error->provider()->value).status, 401);
  EXPECT_EQ(keys->stales, (std::vector<std::string>{"k-1", "k-1"}));
  EXPECT_EQ(server.requestCount(), 4u);

  // The replacement cannot be had: its failure ends the stream.
  keys->keys = {"k-1"};
  keys->replacements = {std::unexpected(AccountFailure(QuvSessionError::invalid("x")))};
  auto failed = test::drain(provider("vllm", std::nullopt, server.url("")).stream(hello()));
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->describe(), "quv-api answered an unusable session: x");
}

TEST_F(AccountProviderTest, FailuresAfterTheFirstEventArePassedOn) {
  auto scripted = std::make_shared<test::ScriptedLineTransport>();
  const auto chunks = test::FakeOpenAIStream().role().content("Hel").events();
  std::vector<std::string> lines;
  for (const std::string& chunk : chunks) {
    lines.push_back(chunk.substr(0, chunk.find('\n')));
    lines.emplace_back();
  }
  scripted->add({lines, ModelError(ProviderError::http(401, "expired"))});
  auto drained = test::drain(provider("vllm", std::nullopt, "https://m.example.test", scripted).stream(hello()));
  EXPECT_EQ(textOf(drained), "Hel");
  ASSERT_TRUE(drained.error);
  EXPECT_EQ(*drained.error, ModelError(ProviderError::http(401, "expired")));
  EXPECT_TRUE(keys->stales.empty());
  EXPECT_EQ(scripted->requests().size(), 1u);
}

TEST_F(AccountProviderTest, AServerWithoutToolsRenewsTheSession) {
  const std::string body = R"({"error":{"code":"tools_not_supported","message":"no tools here"}})";
  server.setHandler([&](const RecordedRequest&) { return Response::json(400, body); });
  auto renewed = test::drain(provider("vllm", std::nullopt, server.url("")).stream(hello()));
  ASSERT_TRUE(renewed.error);
  EXPECT_TRUE(renewed.error->isSessionRenewed());
  EXPECT_EQ(renewed.error->describe(), SessionRenewed::text);

  for (auto outcome : {std::expected<bool, AccountFailure>(false),
                       std::expected<bool, AccountFailure>(std::unexpected(SignInError::notSignedIn()))}) {
    keys->keys = {"k-1"};
    keys->renewal = outcome;
    auto refused = test::drain(provider("vllm", std::nullopt, server.url("")).stream(hello()));
    ASSERT_TRUE(refused.error);
    ASSERT_TRUE(refused.error->provider());
    EXPECT_EQ(std::get<ProviderError::Http>(refused.error->provider()->value).status, 400);
  }
  EXPECT_EQ(keys->renewals, 3);
  EXPECT_TRUE(keys->stales.empty());
}

TEST_F(AccountProviderTest, NoKeyOrNoAddressSendsNothing) {
  keys->keys = {std::unexpected(SignInError::notSignedIn())};
  auto drained = test::drain(provider("vllm", std::nullopt, server.url("")).stream(hello()));
  ASSERT_TRUE(drained.error);
  EXPECT_EQ(drained.error->describe(), "not signed in \u2014 sign in again");

  for (const char* protocol : {"anthropic", "ollama", "openai"}) {
    keys->keys = {"k-1"};
    auto bad = test::drain(provider(protocol, std::nullopt, "").stream(hello()));
    ASSERT_TRUE(bad.error) << protocol;
    EXPECT_EQ(*bad.error, ModelError(ProviderError::invalidResponse("bad base_url"))) << protocol;
  }
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_TRUE(keys->stales.empty());
}

TEST_F(AccountProviderTest, DroppingTheStreamAfterTheFirstEventSendsNothingMore) {
  server.setHandler([](const RecordedRequest&) {
    return test::FakeOpenAIStream().role().content("Hel").response(test::fake_stream::Ending::stall);
  });
  {
    ProviderStream stream = provider("vllm", std::nullopt, server.url("")).stream(hello());
    ASSERT_TRUE(stream.pop());
  }
  EXPECT_TRUE(server.waitForClientClose(0));
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(keys->asked.size(), 1u);
  EXPECT_TRUE(keys->stales.empty());
}

}  // namespace
}  // namespace quv
