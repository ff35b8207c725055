/*
 * Checks model discovery by running it against small local HTTP servers whose scripted answers go
 * through the real curl client. The fixture wraps a list of endpoints in a session and hands back
 * one combined result: the models found plus a flag that some asked server gave no usable list.
 * Each endpoint contributes a slot, so the tests compare the flat id list with endpoint order and
 * the recorded requests with the addresses asked. The last two tests need no server: they call the
 * window reader and the choice of endpoints to ask directly.
 */
#include "engine/providers/quv_models.h"

#include <gtest/gtest.h>

#include "engine/net/http_client.h"
#include "support/http_server.h"

namespace quv {
namespace {

using test::Delay;
using test::HTTPServer;
using test::Piece;
using test::Response;

// Fills the endpoint by position, so the arguments depend on the member order: provider, protocol
// name, address, key, models. The protocol name stays unset here, which leaves the protocol to be
// derived from the provider; a test that needs another one sets it afterwards.
QuvEndpoint endpoint(std::string provider, std::string baseURL, std::vector<std::string> models = {},
                     std::string key = "k") {
  return QuvEndpoint{std::move(provider), std::nullopt, std::move(baseURL), std::move(key), std::move(models)};
}

std::vector<std::string> ids(const std::vector<QuvModel>& models) {
  std::vector<std::string> out;
  for (const QuvModel& model : models) out.push_back(model.id);
  return out;
}

class QuvModelsTest : public ::testing::Test {
 protected:
  // The session carries nothing but endpoints, so these results cannot depend on a user or an
  // issuer.
  quv_models::Discovery discover(std::vector<QuvEndpoint> endpoints) {
    QuvSession session;
    session.endpoints = std::move(endpoints);
    return quv_models::discover(session, http);
  }
  // The limit has to stay well above the 300 ms delay of the slow server, or the order test would
  // see a failed slot instead of a late one.
  CurlHTTPClient http{std::chrono::seconds(15)};
};

TEST_F(QuvModelsTest, SlotsKeepEndpointOrderWhateverAnswersFirst) {
  HTTPServer slow, quick;
  slow.respond(
      Response{200,
               {{"Content-Type", "application/json"}},
               {Delay{std::chrono::milliseconds(300)}, Piece{R"({"data":[{"id":"slow-1"},{"id":"slow-2"}]})"}}});
  quick.respond(Response::json(200, R"({"object":"list","data":[{"id":"quick-1","max_model_len":32768}]})"));
  // Five slots, two requests. The two vllm endpoints are asked; the unusable address yields no
  // models without counting as a failure; the endpoint naming "a" and "b" is answered from its own
  // list although its address is the slow server; the anthropic one is not asked at all.
  const auto found = discover({endpoint("vllm", slow.url("/v1/"), {}, "slow-key"), endpoint("vllm", quick.url("")),
                               endpoint("openai", "not an address"), endpoint("openai", slow.url("/x"), {"a", "b"}),
                               endpoint("anthropic", quick.url("/"))});
  EXPECT_FALSE(found.failed);
  EXPECT_EQ(ids(found.models), (std::vector<std::string>{"slow-1", "slow-2", "quick-1", "a", "b"}));
  // Exactly one request each shows that the named and the anthropic endpoint, which share these
  // servers' addresses, sent nothing.
  ASSERT_EQ(slow.requestCount(), 1u);
  ASSERT_EQ(quick.requestCount(), 1u);
  const test::RecordedRequest asked = slow.requests()[0];
  EXPECT_EQ(asked.method + " " + asked.target, "GET /v1/models");
  EXPECT_EQ(asked.header("Authorization"), "Bearer slow-key");
  EXPECT_EQ(asked.header("Accept"), "application/json");
  // An address without a path gets "/v1/models", while "/v1/" above gets just "models" added, so
  // the version part is not doubled.
  EXPECT_EQ(quick.requests()[0].target, "/v1/models");

  // Index 2 follows the two slow models. The endpoint is kept as configured, without the request
  // path in its address.
  const QuvModel& listedByServer = found.models[2];
  EXPECT_EQ(listedByServer.contextWindow, 32768);
  EXPECT_EQ(listedByServer.windowSource, WindowSource::signIn);
  EXPECT_EQ(listedByServer.endpoint.baseURL, quick.url(""));
  EXPECT_TRUE(listedByServer.isSignIn());
  const QuvModel& named = found.models[3];
  EXPECT_EQ(named.contextWindow, std::nullopt);
  EXPECT_EQ(named.windowSource, std::nullopt);
  EXPECT_EQ(named.vision, std::nullopt);
}

TEST_F(QuvModelsTest, AServerWithoutAListFailsOnlyItsOwnSlot) {
  // Only the first case fails by status. The other three answer 200 and fail by content: "data" is
  // an object, "data" is absent, and the body is not JSON.
  const std::vector<Response> failures = {
      Response::json(401, R"({"error":"unauthorized"})"),
      Response::json(200, R"({"data":{"id":"m"}})"),
      Response::json(200, R"({"models":[]})"),
      Response::text(200, "<html></html>", "text/html"),
  };
  for (const Response& failure : failures) {
    HTTPServer bad, good;
    bad.respond(failure);
    good.respond(Response::json(200, R"({"data":[{"id":"good"}]})"));
    const auto found = discover({endpoint("vllm", bad.url("")), endpoint("vllm", good.url(""))});
    EXPECT_TRUE(found.failed) << failure.status;
    EXPECT_EQ(ids(found.models), std::vector<std::string>{"good"});
  }
  // An empty array is a valid answer, so it must be told apart from a failure: no models, but no
  // failed flag either.
  HTTPServer empty;
  empty.respond(Response::json(200, R"({"data":[]})"));
  const auto none = discover({endpoint("vllm", empty.url(""))});
  EXPECT_FALSE(none.failed);
  EXPECT_TRUE(none.models.empty());

  const auto refused = discover({endpoint("vllm", "http://127.0.0.1:1")});
  EXPECT_TRUE(refused.failed);
}

TEST_F(QuvModelsTest, ElementsOfTheList) {
  // For "both" the boolean wins over a capability list without "vision"; for "caps" the text "yes"
  // is no boolean, so the list decides. Elements without a string id are dropped and do not fail
  // the slot.
  HTTPServer server;
  server.respond(Response::json(200, R"({"data":[{"id":"both","supports_vision":true,"capabilities":["completion"]},)"
                                     R"({"id":"caps","supports_vision":"yes","capabilities":["completion","vision"]},)"
                                     R"({"id":"text","capabilities":["completion"]},{"id":"plain"},)"
                                     R"({"name":"no-id"},{"id":7},"string",[],{}]})"));
  const auto found = discover({endpoint("vllm", server.url("/v1"))});
  EXPECT_FALSE(found.failed);
  ASSERT_EQ(ids(found.models), (std::vector<std::string>{"both", "caps", "text", "plain"}));
  EXPECT_EQ(found.models[0].vision, true);
  EXPECT_EQ(found.models[1].vision, true);
  EXPECT_EQ(found.models[2].vision, false);
  EXPECT_EQ(found.models[3].vision, std::nullopt);
  // Unknown vision support does not block images; that takes an explicit false.
  EXPECT_TRUE(found.models[3].imagesAllowed());
  EXPECT_EQ(server.requests()[0].target, "/v1/models");
}

TEST(QuvModelsWindow, FirstKeyThatHoldsAPositiveWholeNumber) {
  // A key with an unusable value does not end the search: 0 and -5 are passed over for the next
  // key. 4096.0 counts as whole, 1000.5 does not, and 1e30 is refused because it does not fit 64
  // bits. Numbers in quotes are not converted.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {R"({"max_model_len":0,"context_length":8192})", 8192},
      {R"({"context_window":4096.0})", 4096},
      {R"({"max_input_tokens":"8192"})", std::nullopt},
      {R"({"max_context_length":-5,"max_input_tokens":100})", 100},
      {R"({"context_length":1000.5})", std::nullopt},
      {R"({"context_length":1e30})", std::nullopt},
      {R"({"max_model_len":2048,"context_length":8192})", 2048},
      {R"({})", std::nullopt},
      {R"([8192])", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    auto value = JSONValue::parse(text);
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(quv_models::contextWindow(*value), expected) << text;
  }
  EXPECT_EQ(quv_models::contextLengthKeys.front(), "max_model_len");
}

TEST(QuvModelsAsking, WhichEndpointsAreAsked) {
  // The three refusals have separate reasons: a model list of its own, the ollama protocol, and no
  // address. The relabelled endpoint shows that an explicit protocol name outranks the provider,
  // since anthropic alone would not be asked.
  QuvEndpoint named = endpoint("openai", "https://m.example.test", {"a"});
  QuvEndpoint ollama = endpoint("ollama", "https://m.example.test");
  QuvEndpoint relabelled = endpoint("anthropic", "https://m.example.test");
  relabelled.protocolName = "openai";
  EXPECT_FALSE(quv_models::asksServer(named));
  EXPECT_FALSE(quv_models::asksServer(ollama));
  EXPECT_TRUE(quv_models::asksServer(relabelled));
  EXPECT_FALSE(quv_models::asksServer(endpoint("openai", "")));
}

}  // namespace
}  // namespace quv
