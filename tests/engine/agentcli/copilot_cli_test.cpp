// What the Copilot CLI is started with and the bodies the session sends it, byte for byte.
#include "engine/agentcli/copilot_cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace quv {
namespace {

// The base address ends in a slash on purpose: the expected texts have ".../v1" with a single
// slash, so the ending must be trimmed before the path is added.
OllamaLaunch launch() {
  OllamaLaunch made;
  made.path = "/opt/copilot";
  made.model = "qwen3:8b";
  made.ollamaBase = "http://127.0.0.1:11434/";
  made.directory = "/work/p";
  return made;
}

// The second tool has neither a description nor a schema. In the expected body its description is
// left out, and its parameters become {"type":"object"}.
ModelRequest request() {
  ModelRequest made;
  made.system = "Be terse.";
  made.tools = {ToolSpec{"Bash", "Runs a command.", JSONObject{{"type", "object"}}},
                ToolSpec{"Read", "", nullptr}};
  return made;
}

// Everything but the reasoning members, keys sorted.
const std::string kCreated =
    R"({"availableTools":["custom:*"],"clientName":"quv","coauthorEnabled":false,"customAgentsLocalOnly":true,)"
    R"("embeddingCacheStorage":"in-memory","enableConfigDiscovery":false,"enableFileChangeTracking":false,)"
    R"("enableFileHooks":false,"enableHostGitOperations":false,"enableOnDemandInstructionDiscovery":false,)"
    R"("enableSessionStore":false,"enableSessionTelemetry":false,"enableSkills":false,"envValueMode":"direct",)"
    R"("includeSubAgentStreamingEvents":true,"infiniteSessions":{"enabled":false},"isExperimentalMode":false,)"
    R"("manageScheduleEnabled":false,"mcpOAuthTokenStorage":"in-memory","memory":{"enabled":false},)"
    R"("model":"qwen3:8b",%CAPS%"provider":{%KEY%"baseUrl":"http://127.0.0.1:11434/v1","type":"openai","wireApi":"%WIRE%"},)"
    R"(%EFFORT%"requestPermission":true,"sessionId":"s-1","skipCustomInstructions":true,"skipEmbeddingRetrieval":true,)"
    R"("streaming":true,"systemMessage":{"content":"Be terse.","mode":"replace"},"toolFilterPrecedence":"excluded",)"
    R"("tools":[{"description":"Runs a command.","name":"Bash","parameters":{"type":"object"},"skipPermission":true},)"
    R"({"name":"Read","parameters":{"type":"object"},"skipPermission":true}],"workingDirectory":"/work/p"})";

// Fills the marks in kCreated. Each mark must be present there, since replace() throws when find()
// comes back with npos. The inserted members bring their own trailing comma, so an empty text
// removes a member without leaving a stray comma. An empty effort drops both the capabilities and
// the effort itself.
std::string created(std::string_view wire, std::string_view effort, std::string_view key = "") {
  std::string out = kCreated;
  auto put = [&out](std::string_view mark, std::string_view text) {
    out.replace(out.find(mark), mark.size(), text);
  };
  put("%WIRE%", wire);
  put("%KEY%", key);
  put("%CAPS%", effort.empty() ? "" : R"("modelCapabilities":{"supports":{"reasoningEffort":true}},)");
  put("%EFFORT%", effort.empty() ? std::string() : R"("reasoningEffort":")" + std::string(effort) + R"(",)");
  return out;
}

TEST(CopilotCLI, CreateParamsFollowTheReasoningSetting) {
  ModelRequest plain = request();
  EXPECT_EQ(copilot_cli::createParams("s-1", launch(), "/work/p", plain).jsonString(), created("completions", ""));

  ModelRequest off = request();
  // Switching reasoning off is not the same as leaving it unset: it is sent as the effort "none",
  // over the "responses" wire.
  off.reasoning.off = true;
  EXPECT_EQ(copilot_cli::createParams("s-1", launch(), "/work/p", off).jsonString(), created("responses", "none"));

  ModelRequest low = request();
  low.reasoning.effort = "low";
  OllamaLaunch keyed = launch();
  // The slash in the key checks that the JSON text writes "/" without an escape.
  keyed.ollamaKey = "k/1";
  EXPECT_EQ(copilot_cli::createParams("s-1", keyed, "/work/p", low).jsonString(),
            created("responses", "low", R"("apiKey":"k/1",)"));

  // No system text and an empty key: neither member appears.
  ModelRequest bare = request();
  bare.system = "";
  OllamaLaunch emptyKey = launch();
  emptyKey.ollamaKey = "";
  // The system message still goes out with its mode "replace", just without content.
  const JSONValue params = copilot_cli::createParams("s-1", emptyKey, "/", bare);
  EXPECT_EQ(*params.find("systemMessage"), JSONValue(JSONObject{{"mode", "replace"}}));
  EXPECT_EQ(params.find("provider")->find("apiKey"), nullptr);
}

// An empty tool output is replaced by "(no output)", and a failure repeats its text under `error`.
// The expected text there uses the delimiter j because it contains a parenthesis followed by a
// quote, which would end a plain raw string early.
TEST(CopilotCLI, OptionsToolResultsAndWire) {
  EXPECT_EQ(copilot_cli::optionsUpdate("s-1").jsonString(),
            R"({"coauthorEnabled":false,"customAgentsLocalOnly":true,"includedBuiltinSkills":[],)"
            R"("installedPlugins":[],"manageScheduleEnabled":false,"sessionId":"s-1","skipCustomInstructions":true})");
  EXPECT_EQ(copilot_cli::toolResult("", true).jsonString(),
            R"j({"error":"(no output)","resultType":"failure","textResultForLlm":"(no output)"})j");
  EXPECT_EQ(copilot_cli::toolResult("ok", false).jsonString(), R"({"resultType":"success","textResultForLlm":"ok"})");

  Reasoning on;
  Reasoning off(true, std::nullopt);
  Reasoning high(false, "high");
  // The default setting takes "completions"; both an explicit off and a named effort need
  // "responses".
  EXPECT_EQ(copilot_cli::wire(on), "completions");
  EXPECT_EQ(copilot_cli::wire(off), "responses");
  EXPECT_EQ(copilot_cli::wire(high), "responses");
  EXPECT_EQ(copilot_cli::args(), (std::vector<std::string>{"--headless", "--no-auto-update", "--log-level", "none",
                                                           "--stdio", "--no-auto-login"}));
}

TEST(CopilotCLI, RepliesToTheCLIsOwnRequests) {
  // One section for each odd shape: content that is no string, a section that is no object, and a
  // section without content. The first is handed back as it came, with 1.0 written as 1, and the
  // other two come back with empty content.
  const JSONValue sections = JSONObject{
      {"sections", JSONObject{{"a", JSONObject{{"content", JSONArray{1.0}}}}, {"b", "text"}, {"c", JSONObject{}}}}};
  struct Case {
    std::string method;
    const JSONValue* params;
    std::string answer;  // the result's JSON text, or "code message"
  };
  // The near misses fix how names are matched. "userInput.request" counts as a whole name, so
  // "userInput.requestMore" is unknown. "host." is refused as unavailable, while "host" without
  // the dot is unknown. Refused requests get -32603 and unknown ones -32601.
  const std::vector<Case> cases{
      {"exitPlanMode.request", nullptr, R"({"approved":true})"},
      {"autoModeSwitch.request", nullptr, R"({"response":"no"})"},
      {"hooks.invoke", nullptr, "{}"},
      {"systemMessage.transform", nullptr, R"({"sections":{}})"},
      {"systemMessage.transform", &sections,
       R"({"sections":{"a":{"content":[1]},"b":{"content":""},"c":{"content":""}}})"},
      {"userInput.request", nullptr, "-32603 quv: not available"},
      {"userInput.requestMore", nullptr, "-32601 Method not found: userInput.requestMore"},
      {"sessionFs.readFile", nullptr, "-32603 quv: not available"},
      {"host.", nullptr, "-32603 quv: not available"},
      {"host", nullptr, "-32601 Method not found: host"},
      {"extensionLaunchProvider.launch", nullptr, "-32603 quv: not available"},
      {"tools.call", nullptr, "-32601 Method not found: tools.call"},
  };
  for (const auto& c : cases) {
    // A reply has either a result or an error code with a message; both are turned into one text
    // so that the table can hold either.
    const auto answer = copilot_cli::reply(c.method, c.params);
    const std::string got = answer.result ? answer.result->jsonString()
                                          : std::to_string(answer.code) + " " + answer.message;
    EXPECT_EQ(got, c.answer) << c.method;
  }
}

TEST(CopilotCLI, EnvironmentKeepsHomeAndLocalesAndSetsTheProvider) {
  test::TempDir dir;
  OllamaLaunch made = launch();
  made.ollamaKey = "k-1";
  // Names are matched without regard to case: "lc_all" and "xdg_cache_home" are kept in their own
  // spelling, and both "Path" and "PATH" give way to the private folder. The inherited
  // COPILOT_MODEL must lose against the model of the launch, and SHELL is dropped.
  made.environment = {{"HOME", "/home/u"},  {"Path", "/usr/bin"},  {"PATH", "/bin"},     {"lc_all", "C"},
                      {"LC_TIME", "de_DE"}, {"SHELL", "/bin/sh"},  {"COPILOT_MODEL", "x"}, {"xdg_cache_home", "/c"}};
  auto env = copilot_cli::environment(dir.path(), dir.path() / "home", made, Reasoning(false, "low"));
  ASSERT_TRUE(env);
  const Environment expected{
      {"HOME", "/home/u"},
      {"lc_all", "C"},
      {"LC_TIME", "de_DE"},
      {"xdg_cache_home", "/c"},
      {"PATH", (dir.path() / "bin").string()},
      {"COPILOT_OFFLINE", "true"},
      {"COPILOT_PROVIDER_BASE_URL", "http://127.0.0.1:11434/v1"},
      {"COPILOT_PROVIDER_API_KEY", "k-1"},
      {"COPILOT_PROVIDER_WIRE_API", "responses"},
      {"COPILOT_MODEL", "qwen3:8b"},
      {"COPILOT_AUTO_UPDATE", "false"},
      {"COPILOT_MCP_TOOL_CACHE", "false"},
      {"COPILOT_HOME", (dir.path() / "home").string()},
      {"COPILOT_DISABLE_KEYTAR", "1"},
  };
  EXPECT_EQ(*env, expected);
  // Nothing in the test makes this folder, so it is the call above that creates it, open to its
  // owner alone.
  EXPECT_EQ(test::modeOf(dir.path() / "bin") & 0777, 0700);

  made.ollamaKey.reset();
  // Calling again with the same folders must succeed although "bin" already exists.
  env = copilot_cli::environment(dir.path(), dir.path() / "home", made, Reasoning());
  ASSERT_TRUE(env);
  EXPECT_EQ((*env)["COPILOT_PROVIDER_API_KEY"], "");
  // Without a named effort the wire goes back to "completions", in step with what wire() gives for
  // the session's parameters.
  EXPECT_EQ((*env)["COPILOT_PROVIDER_WIRE_API"], "completions");
}

}  // namespace
}  // namespace quv
