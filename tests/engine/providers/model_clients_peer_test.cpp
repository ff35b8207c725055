// The fake model servers against the vendors' official npm clients (installed by scripts/test-peers):
// each client must read the fake's stream to the same content, usage and stop as our own parser does,
// and its own request must go to the path our provider uses (its headers follow the client's own version).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "engine/json/json_value.h"
#include "support/fake_anthropic.h"
#include "support/fake_ollama.h"
#include "support/fake_openai.h"
#include "support/http_server.h"

namespace quv {
namespace {

const std::filesystem::path peers = std::filesystem::path(QUV_SOURCE_DIR) / "tests" / "peers";

bool clientsInstalled() {
  for (const char* package : {"@anthropic-ai/sdk", "openai", "ollama"}) {
    if (!std::filesystem::exists(peers / "node_modules" / package / "package.json")) return false;
  }
  return true;
}

// What the official client read, as the JSON line the script prints.
JSONValue readWithClient(const std::string& protocol, const std::string& base) {
  const std::string command =
      "cd '" + peers.string() + "' && node model_clients.mjs " + protocol + " '" + base + "' 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return JSONValue();
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  auto parsed = JSONValue::parse(out);
  if (!parsed) ADD_FAILURE() << "client output: " << out;
  return parsed ? *parsed : JSONValue();
}

class OfficialClients : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!clientsInstalled()) GTEST_SKIP() << "the npm clients are not installed (scripts/test-peers)";
  }
};

TEST_F(OfficialClients, AnthropicClientReadsTheFakeStream) {
  test::HTTPServer server;
  server.respond(test::FakeAnthropicStream()
                     .messageStart(10, 1, 5, 100)
                     .ping()
                     .comment("keep-alive")
                     .thinkingBlock(0, {"Let me ", "think."}, "EqQBCkgg")
                     .textBlock(1, {"Hello", " world"})
                     .toolUseBlock(2, "toolu_01", "Read", {"{\"pa", "th\": \"/a\"}"})
                     .messageDelta("tool_use", 57)
                     .messageStop()
                     .response());
  JSONValue got = readWithClient("anthropic", server.baseURL());
  const auto expected = JSONValue::parse(
      R"({"content":[{"type":"thinking","thinking":"Let me think.","signature":"EqQBCkgg"},)"
      R"({"type":"text","text":"Hello world"},{"type":"tool_use","id":"toolu_01","name":"Read","input":{"path":"/a"}}],)"
      R"("stop_reason":"tool_use","usage":{"input_tokens":10,"output_tokens":57,"cache_read_input_tokens":100,)"
      R"("cache_creation_input_tokens":5}})");
  ASSERT_TRUE(expected.has_value());
  JSONValue content = got["content"].value_or(JSONValue());
  // The client keeps extra members on blocks (e.g. "citations"); compare the members we send.
  if (auto* blocks = content.asArray()) {
    for (auto& block : *blocks) {
      if (auto* object = block.asObject()) object->erase("citations");
    }
  }
  EXPECT_EQ(content.jsonString(), (*expected)["content"].value().jsonString());
  EXPECT_EQ(got["stop_reason"], (*expected)["stop_reason"]);
  EXPECT_EQ(got["usage"], (*expected)["usage"]);
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/v1/messages");
}

TEST_F(OfficialClients, OpenAIClientReadsTheFakeStream) {
  test::HTTPServer server;
  server.respond(test::FakeOpenAIStream()
                     .role()
                     .reasoning("Think")
                     .content("Hel")
                     .content("lo")
                     .toolCallStart(0, "call_a", "Read")
                     .toolCallArguments(0, "{\"path\":")
                     .toolCallArguments(0, "\"/a\"}")
                     .finish("tool_calls")
                     .usage(120, 30, 100)
                     .done()
                     .response());
  JSONValue got = readWithClient("openai", server.baseURL() + "/v1");
  const auto expected = JSONValue::parse(
      R"({"content":"Hello","reasoning":"Think","tool_calls":[{"id":"call_a","name":"Read","input":{"path":"/a"}}],)"
      R"("finish_reason":"tool_calls"})");
  ASSERT_TRUE(expected.has_value());
  for (const char* key : {"content", "reasoning", "tool_calls", "finish_reason"}) {
    EXPECT_EQ(got[key], (*expected)[key]) << key;
  }
  EXPECT_EQ(got["usage"].value_or(JSONValue())["prompt_tokens"], JSONValue(120));
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/v1/chat/completions");
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer sk-test");
}

TEST_F(OfficialClients, OllamaClientReadsTheFakeStream) {
  test::HTTPServer server;
  server.respond(test::FakeOllamaStream()
                     .thinking("Hmm")
                     .content("Hi")
                     .toolCalls(R"([{"function":{"name":"Read","arguments":{"path":"/a"}}}])")
                     .done("stop", 26, 259)
                     .response());
  JSONValue got = readWithClient("ollama", server.baseURL());
  const auto expected = JSONValue::parse(
      R"({"content":"Hi","thinking":"Hmm","tool_calls":[{"name":"Read","arguments":{"path":"/a"}}],"done":true,)"
      R"("done_reason":"stop","prompt_eval_count":26,"eval_count":259})");
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(got.jsonString(), expected->jsonString());
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/api/chat");
}

}  // namespace
}  // namespace quv
