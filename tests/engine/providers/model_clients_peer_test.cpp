// The fake model servers against the vendors' official npm clients (installed by scripts/test-peers):
// each client must read the fake's stream to the same content, usage and stop as our own parser does,
// and its own request must go to the path our provider uses (its headers follow the client's own version).
#include <gtest/gtest.h>

#include "engine/json/json_members.h"
#include "engine/json/json_value.h"
#include "support/fake_anthropic.h"
#include "support/fake_model_lists.h"
#include "support/fake_ollama.h"
#include "support/fake_openai.h"
#include "support/http_server.h"
#include "support/node_peers.h"

namespace quv {
namespace {

// Asks for all three packages, so one missing client skips the whole fixture, including the tests
// that do not use it.
bool clientsInstalled() {
  for (const char* package : {"@anthropic-ai/sdk", "openai", "ollama"}) {
    if (!test::peerInstalled(package)) return false;
  }
  return true;
}

// What the official client read, as the JSON line the script prints.
JSONValue readWithClient(const std::string& protocol, const std::string& base) {
  const std::string out = test::runNode("model_clients.mjs " + protocol + " '" + base + "'");
  auto parsed = JSONValue::parse(out);
  // Records the failure with the raw output but lets the caller go on, since ADD_FAILURE does not
  // return.
  if (!parsed) ADD_FAILURE() << "client output: " << out;
  // A null value stands in for unreadable output, so the caller's look-ups find no members and its
  // comparisons fail instead of dereferencing an empty result.
  return parsed ? *parsed : JSONValue();
}

class OfficialClients : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip inside SetUp also keeps the test body from running, so no server is started and no
    // script is run.
    if (!clientsInstalled()) GTEST_SKIP() << "the npm clients are not installed (scripts/test-peers)";
  }
};

// The ping and the comment line must leave no trace in the result. The tool input is cut inside
// its key, "pa" and "th", so it parses only once the client has joined both pieces.
TEST_F(OfficialClients, AnthropicClientReadsTheFakeStream) {
  test::HTTPServer server;
  // In messageStart the numbers are 10 input tokens, 1 output token, 5 written to the cache and
  // 100 read from it. The 57 in messageDelta replaces the 1, so the expected output_tokens is 57
  // and not 58.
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
  // Stops the test here, because the expected value is dereferenced from now on.
  ASSERT_TRUE(expected.has_value());
  // A copy, so that members can be erased from it; it is null when the client gave no content, and
  // the comparison below then fails.
  JSONValue content = got["content"].value_or(JSONValue());
  // The client keeps extra members on blocks (e.g. "citations"); compare the members we send.
  if (auto* blocks = content.asArray()) {
    for (auto& block : *blocks) {
      if (auto* object = block.asObject()) object->erase("citations");
    }
  }
  // Compared as text, so a failure prints both contents in full.
  EXPECT_EQ(content.jsonString(), (*expected)["content"].value().jsonString());
  // Both sides are optionals: a member the client left out differs from the expected one and fails
  // without being dereferenced.
  EXPECT_EQ(got["stop_reason"], (*expected)["stop_reason"]);
  EXPECT_EQ(got["usage"], (*expected)["usage"]);
  // Must hold before the first request is indexed, and also shows that the client got its answer
  // without asking again.
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/v1/messages");
}

// The tool arguments come in two pieces, split after the colon, and neither is valid JSON alone.
// The client side must end up with the object {"path":"/a"}.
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
  // The base carries "/v1" here, unlike for the other two clients: this one adds just
  // "/chat/completions" to it, as the target checked below shows.
  JSONValue got = readWithClient("openai", server.baseURL() + "/v1");
  const auto expected = JSONValue::parse(
      R"({"content":"Hello","reasoning":"Think","tool_calls":[{"id":"call_a","name":"Read","input":{"path":"/a"}}],)"
      R"("finish_reason":"tool_calls"})");
  ASSERT_TRUE(expected.has_value());
  // Compared key by key, so further members in the script's output, such as usage, do not matter;
  // the key is printed to tell which one failed.
  for (const char* key : {"content", "reasoning", "tool_calls", "finish_reason"}) {
    EXPECT_EQ(got[key], (*expected)[key]) << key;
  }
  // Checks the prompt count alone. With usage missing, the look-up goes to a null value, finds
  // nothing, and so differs from 120.
  EXPECT_EQ(got["usage"].value_or(JSONValue())["prompt_tokens"], JSONValue(120));
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/v1/chat/completions");
  // No key is passed from here, so the script itself sets it; a change there has to be matched in
  // this line.
  EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer sk-test");
}

// The tool call arrives in one piece with its arguments as an object, so nothing has to be joined.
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
  // The whole output is compared, so a member the script adds or drops fails here, unlike in the
  // key by key check for OpenAI.
  EXPECT_EQ(got.jsonString(), expected->jsonString());
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/api/chat");
}

TEST_F(OfficialClients, ClientsReadTheFakeModelLists) {
  namespace fake_lists = test::fake_lists;
  // A server of its own, since two of the clients ask for the same "GET /v1/models" and need
  // answers of different shape.
  test::HTTPServer anthropicServer;
  anthropicServer.setHandler(test::routes(
      {{"GET /v1/models", test::Response::json(200, fake_lists::anthropicModels({"claude-a", "claude-b"}))}}));
  test::HTTPServer server;
  server.setHandler(test::routes({
      {"GET /v1/models", test::Response::json(200, fake_lists::openAIModels({{"gpt-a", R"("max_model_len":32768)"}}))},
      {"GET /api/tags", test::Response::json(200, fake_lists::ollamaTags({"llama3:latest"}))},
      {"GET /api/ps", test::Response::json(200, fake_lists::ollamaPs({{"qwen2:latest", "32768"}}))},
      {"POST /api/show",
       test::Response::json(
           200, fake_lists::ollamaShow("num_ctx 16384", R"("qwen2.context_length":32768)", {"completion", "vision"}))},
  }));

  JSONValue anthropic = readWithClient("anthropic-models", anthropicServer.baseURL());
  // An entry without an id becomes "?" instead of being passed over, so it shows up in the
  // comparison. Anything but an array gives an empty list.
  auto ids = [](const JSONValue& models) {
    std::vector<std::string> out;
    if (auto* list = models.asArray()) {
      for (const auto& m : *list) out.push_back(json_members::stringMember(m, "id").value_or("?"));
    }
    return out;
  };
  EXPECT_EQ(ids(anthropic["models"].value_or(JSONValue())), (std::vector<std::string>{"claude-a", "claude-b"}))
      << anthropic.jsonString();

  JSONValue openai = readWithClient("openai-models", server.baseURL() + "/v1");
  JSONValue models = openai["models"].value_or(JSONValue());
  EXPECT_EQ(ids(models), std::vector<std::string>{"gpt-a"}) << openai.jsonString();
  // Guards the front() below, which must not be called on an empty array.
  ASSERT_TRUE(models.isArray() && !models.asArray()->empty());
  // The client has to pass on a member that is not part of the official model object, because the
  // context size is read from it.
  EXPECT_EQ(models.asArray()->front()["max_model_len"], JSONValue(32768));

  JSONValue ollama = readWithClient("ollama-models", server.baseURL());
  const auto expected =
      JSONValue::parse(R"({"tags":["llama3:latest"],"ps":[{"name":"qwen2:latest","context_length":32768}],)"
                       R"("show":{"parameters":"num_ctx 16384","model_info":{"qwen2.context_length":32768},)"
                       R"("capabilities":["completion","vision"]}})");
  EXPECT_EQ(ollama.jsonString(), expected->jsonString());

  // Every client asked where the probes and look-ups ask.
  std::vector<std::string> asked;
  // Requests are gathered server by server, not by time. The two orders agree here because the
  // Anthropic client ran first and has its server to itself, while the others ran one after the
  // other against the second.
  for (const auto& request : anthropicServer.requests()) asked.push_back(request.method + " " + request.target);
  for (const auto& request : server.requests()) asked.push_back(request.method + " " + request.target);
  // The full list is compared, so a repeated or additional request fails as well as a missing one.
  EXPECT_EQ(asked, (std::vector<std::string>{"GET /v1/models", "GET /v1/models", "GET /api/tags", "GET /api/ps",
                                             "POST /api/show"}));
}

}  // namespace
}  // namespace quv
