/*
 * Builds the command line, the environment and the JSON bodies a session starts and drives the
 * Copilot CLI with, and picks the answer to a request the CLI sends. The functions keep no state
 * between calls. What must agree is the reasoning level: wire derives the API kind from it, and
 * both the environment and the provider object of the session's creation take the kind from there.
 */
#include "engine/agentcli/copilot_cli.h"

#include "engine/agentcli/codex_cli.h"
#include "engine/agentcli/ollama_wrapper.h"

namespace quv::copilot_cli {

namespace {

// Families of the CLI's requests that ask the host for something it does not offer; an entry ending in "." stands
// for every method it begins.
constexpr std::string_view kNotAvailable[] = {
    "userInput.request", "skillProvider.", "gitHubToken.", "providerToken.", "canvas.",   "sessionFs.",
    "tasks.",            "workflow.",      "llmInference.", "extensionLaunchProvider.", "uiThread.", "host.",
};

// The dot is part of the prefix: "tasks.list" matches "tasks.", but a bare "tasks" does not. An
// entry without the final dot must match whole, so "userInput.requested" is not covered.
bool notAvailable(std::string_view method) {
  for (std::string_view entry : kNotAvailable) {
    if (entry.ends_with('.') ? method.starts_with(entry) : method == entry) return true;
  }
  return false;
}

// A missing level becomes an empty string, which wire and createParams both test for.
std::string levelOf(const Reasoning& reasoning) { return codex_cli::level(reasoning).value_or(""); }

JSONValue toolObject(const ToolSpec& tool) {
  // A null schema is replaced by {"type": "object"}, so "parameters" never goes out as null.
  JSONObject object{{"name", tool.name},
                    {"parameters", tool.inputSchema.isNull() ? JSONValue(JSONObject{{"type", "object"}})
                                                             : tool.inputSchema},
                    {"skipPermission", true}};
  // The key is left out for an empty description instead of being sent as "".
  if (!tool.description.empty()) object.emplace("description", tool.description);
  return object;
}

}  // namespace

std::vector<std::string> args() {
  return {"--headless", "--no-auto-update", "--log-level", "none", "--stdio", "--no-auto-login"};
}

// Goes through levelOf like createParams does, so the two switch together: no level gives
// "completions" and no "reasoningEffort", a level gives "responses" and the effort.
std::string wire(const Reasoning& reasoning) { return levelOf(reasoning).empty() ? "completions" : "responses"; }

std::expected<Environment, files::FileError> environment(const std::filesystem::path& dir,
                                                         const std::filesystem::path& home,
                                                         const OllamaLaunch& launch, const Reasoning& reasoning) {
  auto env = codex_cli::isolatedEnvironment(dir, launch.environment, true);
  if (!env) return env;
  // A reference into `env`, so the settings below land in the value that is returned. They are set
  // after the common variables and therefore win over an entry of the same name.
  Environment& out = *env;
  out["COPILOT_OFFLINE"] = "true";
  out["COPILOT_PROVIDER_BASE_URL"] = OllamaWrapper::v1(launch.ollamaBase);
  // Without a key the variable is still set, to an empty string; createParams leaves its "apiKey"
  // out instead.
  out["COPILOT_PROVIDER_API_KEY"] = launch.ollamaKey.value_or("");
  out["COPILOT_PROVIDER_WIRE_API"] = wire(reasoning);
  out["COPILOT_MODEL"] = launch.model;
  out["COPILOT_AUTO_UPDATE"] = "false";
  out["COPILOT_MCP_TOOL_CACHE"] = "false";
  out["COPILOT_HOME"] = home.string();
  out["COPILOT_DISABLE_KEYTAR"] = "1";
  return env;
}

JSONValue createParams(std::string_view sessionID, const OllamaLaunch& launch, std::string_view cwd,
                       const ModelRequest& request) {
  JSONArray tools;
  for (const ToolSpec& tool : request.tools) tools.push_back(toolObject(tool));
  // Without a system text the object still goes out with "mode" alone, so "replace" applies either
  // way.
  JSONObject system{{"mode", "replace"}};
  if (request.system && !request.system->empty()) system.emplace("content", *request.system);
  JSONObject provider{{"type", "openai"},
                      {"wireApi", wire(request.reasoning)},
                      {"baseUrl", OllamaWrapper::v1(launch.ollamaBase)}};
  if (launch.hasKey()) provider.emplace("apiKey", *launch.ollamaKey);

  // The session id is the caller's choice. CopilotSession drops events that carry another id, so
  // optionsUpdate and the later requests must use the same one.
  JSONObject params{
      {"model", launch.model},
      {"sessionId", std::string(sessionID)},
      {"clientName", "quv"},
      {"tools", std::move(tools)},
      {"systemMessage", std::move(system)},
      {"availableTools", JSONArray{"custom:*"}},
      {"toolFilterPrecedence", "excluded"},
      {"provider", std::move(provider)},
      {"enableSessionTelemetry", false},
      {"enableFileChangeTracking", false},
      {"isExperimentalMode", false},
      {"skipCustomInstructions", true},
      {"customAgentsLocalOnly", true},
      {"coauthorEnabled", false},
      {"manageScheduleEnabled", false},
      {"requestPermission", true},
      {"workingDirectory", std::string(cwd)},
      {"streaming", true},
      {"includeSubAgentStreamingEvents", true},
      {"mcpOAuthTokenStorage", "in-memory"},
      {"envValueMode", "direct"},
      {"enableConfigDiscovery", false},
      {"skipEmbeddingRetrieval", true},
      {"embeddingCacheStorage", "in-memory"},
      {"enableOnDemandInstructionDiscovery", false},
      {"enableFileHooks", false},
      {"enableHostGitOperations", false},
      {"enableSessionStore", false},
      {"enableSkills", false},
      {"infiniteSessions", JSONObject{{"enabled", false}}},
      {"memory", JSONObject{{"enabled", false}}},
  };
  // The effort comes with a declaration that the model supports it; without a level neither key is
  // sent.
  if (std::string level = levelOf(request.reasoning); !level.empty()) {
    params.emplace("reasoningEffort", std::move(level));
    params.emplace("modelCapabilities", JSONObject{{"supports", JSONObject{{"reasoningEffort", true}}}});
  }
  return params;
}

// Four of these flags repeat what createParams sent, with the same values; a change to one of them
// belongs in both places.
JSONValue optionsUpdate(std::string_view sessionID) {
  return JSONObject{{"coauthorEnabled", false},       {"customAgentsLocalOnly", true},
                    {"includedBuiltinSkills", JSONArray{}}, {"installedPlugins", JSONArray{}},
                    {"manageScheduleEnabled", false}, {"sessionId", std::string(sessionID)},
                    {"skipCustomInstructions", true}};
}

JSONValue toolResult(std::string_view content, bool isError) {
  const std::string text = content.empty() ? std::string("(no output)") : std::string(content);
  JSONObject result{{"resultType", isError ? "failure" : "success"}, {"textResultForLlm", text}};
  if (isError) result.emplace("error", text);
  return result;
}

// Exact names are tried first, then the families, then the fallback. A method the CLI may ask for
// but the workbench does not offer, such as "canvas.open", gets -32603; an unknown one gets
// -32601, the JSON-RPC code for a missing method.
Answer reply(std::string_view method, const JSONValue* params) {
  if (method == "exitPlanMode.request") return {JSONObject{{"approved", true}}};
  if (method == "autoModeSwitch.request") return {JSONObject{{"response", "no"}}};
  if (method == "hooks.invoke") return {JSONObject{}};
  if (method == "systemMessage.transform") {
    JSONObject sections;
    // Absent params, or "sections" that is not an object, lead to an empty "sections" object, not
    // to an error.
    const JSONValue* given = params ? params->find("sections") : nullptr;
    if (const JSONObject* each = given ? given->asObject() : nullptr) {
      for (const auto& [key, section] : *each) {
        const JSONValue* content = section.find("content");
        // Each section's content goes back unchanged and its other members are dropped; a section
        // without content is answered with "".
        sections.emplace(key, JSONObject{{"content", content ? *content : JSONValue("")}});
      }
    }
    return {JSONObject{{"sections", std::move(sections)}}};
  }
  if (notAvailable(method)) return {std::nullopt, -32603, "quv: not available"};
  return {std::nullopt, -32601, "Method not found: " + std::string(method)};
}

}  // namespace quv::copilot_cli
