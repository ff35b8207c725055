// Provider presets, the model-list probes against fake Anthropic, OpenAI-compatible and Ollama servers,
// and the renaming wrapper.
#include "engine/providers/provider_probe.h"

#include <gtest/gtest.h>

#include "engine/providers/provider_preset.h"
#include "engine/providers/renamed_provider.h"
#include "engine/providers/user_model_row.h"
#include "support/fake_model_lists.h"
#include "support/scripted_provider.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::HTTPServer;
using test::Response;
namespace fake_lists = test::fake_lists;

const CurlHTTPClient client(5s);

TEST(ProviderPreset, TableAndLabels) {
  const auto& all = ProviderPreset::all();
  ASSERT_EQ(all.size(), 5u);
  std::vector<std::string> labels;
  for (const auto& preset : all) labels.push_back(preset.label());
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "anthropic \u2014 https://api.anthropic.com",
                        "openai \u2014 https://api.openai.com/v1",
                        "openai-compatible (custom base_url)",
                        "ollama \u2014 http://127.0.0.1:11434 (no key)",
                        "litellm (custom base_url)",
                    }));
  EXPECT_EQ(all[4], (ProviderPreset{"litellm", "litellm", "openai", "", "LITELLM_API_KEY", true}));
  EXPECT_EQ(all[2].envKey, std::nullopt);
  EXPECT_EQ(all[3].id(), "ollama");
  // The presets offer the addresses a row of that provider falls back to.
  for (const auto& preset : all) {
    if (preset.defaultURL.empty()) continue;
    EXPECT_EQ(preset.defaultURL, (UserModelRow{.id = "m", .provider = preset.provider}).address()) << preset.name;
  }
}

TEST(ProviderProbe, AsksEachProtocolsListWithItsHeaders) {
  HTTPServer server;
  server.setHandler(test::routes({
      {"GET /v1/models", Response::json(200, fake_lists::anthropicModels({"claude-opus-4-1", "claude-sonnet-4-5"}))},
      {"GET /api/tags", Response::json(200, fake_lists::ollamaTags({"llama3:latest", "qwen2:7b"}))},
      {"GET /v1/models/models", Response::json(200, fake_lists::openAIModels({{"gpt-4o", ""}}))},
      {"GET /gw/models", Response::json(200, fake_lists::openAIModels({{"gpt-4o", ""}}))},
  }));

  auto anthropic = provider_probe::models("anthropic", " " + server.baseURL() + "// \t", std::nullopt, client);
  ASSERT_TRUE(anthropic) << anthropic.error().message;
  EXPECT_EQ(*anthropic, (std::vector<DiscoveredModel>{{"claude-opus-4-1"}, {"claude-sonnet-4-5"}}));
  auto ollama = provider_probe::models("ollama", server.baseURL(), "", client);
  ASSERT_TRUE(ollama);
  EXPECT_EQ(*ollama, (std::vector<DiscoveredModel>{{"llama3:latest"}, {"qwen2:7b"}}));
  ASSERT_TRUE(provider_probe::models("openai", server.url("/gw/"), "sk-1", client));
  ASSERT_TRUE(provider_probe::models("litellm-ish", server.url("/gw"), "", client));

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].target, "/v1/models");
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
  EXPECT_EQ(seen[0].header("x-api-key"), "");  // sent even without a key
  EXPECT_EQ(seen[0].header("anthropic-version"), "2023-06-01");
  EXPECT_FALSE(seen[0].hasHeader("Authorization"));
  EXPECT_EQ(seen[1].target, "/api/tags");
  EXPECT_FALSE(seen[1].hasHeader("Authorization"));  // an empty key sends none
  EXPECT_EQ(seen[2].target, "/gw/models");
  EXPECT_EQ(seen[2].header("Authorization"), "Bearer sk-1");
  EXPECT_FALSE(seen[2].hasHeader("x-api-key"));
  EXPECT_EQ(seen[3].target, "/gw/models");  // any other protocol is OpenAI-compatible
  EXPECT_FALSE(seen[3].hasHeader("Authorization"));
  for (const auto& request : seen) EXPECT_EQ(request.method, "GET");
}

TEST(ProviderProbe, FailureTexts) {
  HTTPServer server;
  const std::string host = "127.0.0.1";
  struct Case {
    Response answer;
    provider_probe::Failed failed;
  };
  std::string big(http::maxObjectBytes + 10, ' ');
  big.front() = '{';
  big.back() = '}';
  const std::vector<Case> cases = {
      {Response::json(401, R"({"error":{"message":"Incorrect API key provided"}})"),
       {host + " answered HTTP 401", true, "auth"}},
      {Response::json(403, "{}"), {host + " answered HTTP 403", true, "auth"}},
      {Response::text(404, "404 page not found"), {host + " answered HTTP 404", false, "not_found"}},
      {Response::json(500, "{}"), {host + " answered HTTP 500", false, "server"}},
      {Response::json(200, R"([{"id":"m"}])"), {host + ": not a model list", false}},
      {Response::text(200, "<html>gateway</html>", "text/html"), {host + ": not a model list", false}},
      {Response::json(200, big), {host + ": not a model list", false}},
  };
  for (const auto& c : cases) {
    server.respond(c.answer);
    auto result = provider_probe::models("openai", server.baseURL(), "sk", client);
    ASSERT_FALSE(result) << c.failed.message;
    EXPECT_EQ(result.error(), c.failed);
    EXPECT_EQ(result.error().describe(), c.failed.message);
  }

  for (std::string_view base : {"", "  ", "ftp://x", "HTTPS://x", "127.0.0.1:1234"}) {
    auto result = provider_probe::models("openai", base, std::nullopt, client);
    ASSERT_FALSE(result) << base;
    EXPECT_EQ(result.error(), (provider_probe::Failed{"base_url must start with http:// or https://", false}));
  }

  // Nothing listens: the host and the transport's own description.
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::HTTPServer().port());
  auto down = provider_probe::models("ollama", closed, std::nullopt, client);
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().message.starts_with("127.0.0.1: ")) << down.error().message;
  EXPECT_GT(down.error().message.size(), std::string("127.0.0.1: ").size());
  EXPECT_FALSE(down.error().unauthorized);
  // Its kind, for the user's line of the check.
  EXPECT_EQ(down.error().kind, "connection");
}

TEST(ProviderProbe, ReadsWindowsAndVisionFromTheList) {
  HTTPServer server;
  server.respond(
      Response::json(200, fake_lists::openAIModels({
                              {"zero-then-window", R"("context_length":0,"context_window":8192)"},
                              {"fraction-then-whole", R"("max_model_len":4096.5,"context_length":4096)"},
                              {"order", R"("max_input_tokens":1000,"context_length":2000,"max_model_len":3000)"},
                              {"text", R"("context_length":"8192")"},
                              {"huge", R"("context_length":9223372036854775808,"max_input_tokens":-5)"},
                              {"flag-wins", R"("supports_vision":false,"capabilities":["vision"])"},
                              {"flag-not-bool", R"("supports_vision":"yes","capabilities":["completion","vision"])"},
                              {"empty-caps", R"("capabilities":[])"},
                              {"caps-text", R"("capabilities":"vision")"},
                              {"order", ""},
                          })));
  auto found = provider_probe::models("openai", server.baseURL(), std::nullopt, client);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (std::vector<DiscoveredModel>{
                        {"zero-then-window", 8192, std::nullopt},
                        {"fraction-then-whole", 4096, std::nullopt},
                        {"order", 3000, std::nullopt},
                        {"text", std::nullopt, std::nullopt},
                        {"huge", std::nullopt, std::nullopt},
                        {"flag-wins", std::nullopt, false},
                        {"flag-not-bool", std::nullopt, true},
                        {"empty-caps", std::nullopt, false},
                        {"caps-text", std::nullopt, std::nullopt},
                        {"order", std::nullopt, std::nullopt},
                    }));
}

TEST(ProviderProbe, SkipsWhatItCannotReadAndKeepsEmptyLists) {
  HTTPServer server;
  server.respond(Response::json(200, R"({"data":[{"id":5},"m",{"object":"model"},{"id":"kept"}]})"));
  server.respond(Response::json(200, R"({"models":[{"name":5,"model":"llama3"},{"size":1},[],{"name":"a"}]})"));
  server.respond(Response::json(200, R"({"data":[]})"));
  server.respond(Response::json(200, R"({"object":"list"})"));
  server.respond(Response::json(200, R"({"models":{"name":"a"}})"));
  const auto base = server.baseURL();
  EXPECT_EQ(provider_probe::models("openai", base, {}, client), (std::vector<DiscoveredModel>{{"kept"}}));
  EXPECT_EQ(provider_probe::models("ollama", base, {}, client), (std::vector<DiscoveredModel>{{"llama3"}, {"a"}}));
  for (std::string_view protocol : {"openai", "openai", "ollama"}) {
    auto empty = provider_probe::models(protocol, base, {}, client);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
  }
}

TEST(RenamedProvider, SendsTheRemoteNameAndPassesEverythingBack) {
  auto base = std::make_shared<test::ScriptedProvider>(std::vector<test::Script>{test::script::text("hi")});
  RenamedProvider renamed(base, "org/gpt-4o");
  ModelRequest request{.model = "gpt-4o",
                       .system = "sys",
                       .messages = {{Role::user, {TextBlock{"hello"}}}},
                       .maxTokens = 100,
                       .temperature = 0.5,
                       .reasoning = Reasoning(false, "high")};
  auto stream = renamed.stream(request);
  std::vector<ProviderEvent> events;
  while (auto next = stream.pop()) events.push_back(std::move(*next.value));
  EXPECT_FALSE(stream.error());
  EXPECT_EQ(events.back(), ProviderEvent::finished("end_turn"));
  ASSERT_EQ(base->requests().size(), 1u);
  ModelRequest expected = request;
  expected.model = "org/gpt-4o";
  EXPECT_EQ(base->requests()[0], expected);
}

}  // namespace
}  // namespace quv
