/*
 * Builds what a launch of the app server needs: its arguments, environment, model catalog and tool
 * declarations. Apart from isolatedEnvironment(), which creates a folder, these functions only
 * compute values. level() is the single source for the reasoning setting, so effort() and
 * catalog() agree on it and both give nothing when no level is chosen. Tool names are rewritten by
 * toolName(), and the map built in tools() leads from the rewritten name back to the workbench's.
 */
#include "engine/agentcli/codex_cli.h"

#include <algorithm>

#include "engine/agentcli/claude_launch.h"
#include "engine/agentcli/ollama_wrapper.h"
#include "engine/base/go_quote.h"
#include "engine/base/sha256.h"
#include "engine/base/text.h"

namespace quv::codex_cli {

namespace {

// A shortened tool name is at most 119 + 1 + 8 = 128 characters: the kept front, an underscore and
// the digest digits.
constexpr std::size_t kKeptBeforeDigest = 119;
constexpr std::size_t kDigestDigits = 8;

// The settings after "-c", in order; the provider, model and reasoning ones are built per launch.
constexpr std::string_view kFixedSettings[] = {
    "web_search=\"disabled\"",
    "check_for_update_on_startup=false",
    "tools.experimental_request_user_input.enabled=false",
    "orchestrator.skills.enabled=false",
    "orchestrator.mcp.enabled=false",
    "include_permissions_instructions=false",
    "include_apps_instructions=false",
    "include_collaboration_mode_instructions=false",
    "include_environment_context=false",
    "project_doc_max_bytes=0",
    "history.persistence=\"none\"",
    "skills.include_instructions=false",
    "skills.bundled.enabled=false",
    "analytics.enabled=false",
};

constexpr std::string_view kDisabledFeatures[] = {
    "apps",
    "auto_compaction",
    "browser_use",
    "browser_use_external",
    "browser_use_full_cdp_access",
    "computer_use",
    "enable_request_compression",
    "fast_mode",
    "goals",
    "guardian_approval",
    "hooks",
    "image_generation",
    "in_app_browser",
    "mentions_v2",
    "multi_agent",
    "personality",
    "plugin_sharing",
    "plugins",
    "remote_compaction_v2",
    "shell_snapshot",
    "shell_tool",
    "skill_mcp_dependency_install",
    "tool_call_mcp_elicitation",
    "tool_search_always_defer_mcp_tools",
    "tool_suggest",
    "tui_app_server",
    "unified_exec",
    "workspace_dependencies",
};

constexpr std::string_view kReasoningLevels[] = {"none", "minimal", "low", "medium", "high"};

// ASCII only: accented letters and digits of other scripts are not kept.
bool keptInToolName(char32_t scalar) {
  return (scalar >= 'a' && scalar <= 'z') || (scalar >= 'A' && scalar <= 'Z') || (scalar >= '0' && scalar <= '9') ||
         scalar == '-' || scalar == '_';
}

// The supported levels are the same for every model. `level` becomes the default as given, without
// a check that it is among them.
JSONValue catalogEntry(std::string_view model, const std::string& level) {
  JSONArray levels;
  for (std::string_view each : kReasoningLevels) {
    levels.emplace_back(JSONObject{{"effort", std::string(each)}, {"description", std::string(each)}});
  }
  const std::string name(model);
  return JSONObject{
      {"slug", name},
      {"display_name", name},
      {"description", ""},
      {"default_reasoning_level", level},
      {"supported_reasoning_levels", std::move(levels)},
      {"supports_reasoning_summaries", true},
      {"default_reasoning_summary", "none"},
      {"reasoning_summary_format", "experimental"},
      {"context_window", 272000.0},
      {"max_context_window", 272000.0},
      {"auto_compact_token_limit", nullptr},
      {"truncation_policy", JSONObject{{"mode", "tokens"}, {"limit", 10000.0}}},
      {"supports_parallel_tool_calls", false},
      {"shell_type", "shell_command"},
      {"apply_patch_tool_type", "freeform"},
      {"web_search_tool_type", "text_and_image"},
      {"supports_search_tool", false},
      {"experimental_supported_tools", JSONArray{}},
      {"input_modalities", JSONArray{"text", "image"}},
      {"supports_image_detail_original", true},
      {"prefer_websockets", false},
      {"support_verbosity", false},
      {"default_verbosity", nullptr},
      {"visibility", "list"},
      {"minimal_client_version", "0.124.0"},
      {"supported_in_api", true},
      {"availability_nux", nullptr},
      {"upgrade", nullptr},
      {"priority", 0.0},
      {"base_instructions", ""},
      {"model_messages", nullptr},
      {"available_in_plans", JSONArray{}},
      {"service_tiers", JSONArray{}},
      {"additional_speed_tiers", JSONArray{}},
  };
}

}  // namespace

// Escapes quotes and backslashes, so a model name or address cannot end its string early inside a
// setting.
std::string quote(std::string_view text) { return text::goQuote(text, text::DeleteByte::kept); }

std::vector<std::string> args(std::string_view base, std::string_view model, bool withKey) {
  std::string provider = "{name=\"ollama\",base_url=" + quote(OllamaWrapper::v1(base)) + ",wire_api=\"responses\"";
  // Only the variable's name goes on the command line; sessionEnvironment() puts the key itself in
  // the environment. `withKey` therefore has to agree with the launch's hasKey().
  if (withKey) provider += ",env_key=" + quote(keyVariable);
  provider += "}";

  std::vector<std::string> out{"app-server"};
  // Each setting takes two arguments, "-c" and then the name=value text.
  auto setting = [&out](std::string value) {
    out.emplace_back("-c");
    out.push_back(std::move(value));
  };
  // Selects the provider by the name that the next setting defines, so the two must stay the same.
  setting("model_provider=\"quv\"");
  setting("model_providers.quv=" + provider);
  setting("model=" + quote(model));
  for (std::string_view fixed : kFixedSettings) setting(std::string(fixed));
  for (std::string_view feature : kDisabledFeatures) {
    out.emplace_back("--disable");
    out.emplace_back(feature);
  }
  return out;
}

// Off wins over an effort: off with "high" gives "none". An empty effort counts as not given, and
// the absence of a value leaves the choice to the CLI.
std::optional<std::string> level(const Reasoning& reasoning) {
  if (reasoning.off) return "none";
  if (reasoning.effort && !reasoning.effort->empty()) return *reasoning.effort;
  return std::nullopt;
}

std::vector<std::string> effort(const Reasoning& reasoning) {
  auto chosen = level(reasoning);
  if (!chosen) return {};
  // An effort of "high" gives -c and model_reasoning_effort="high", with the quotes as part of the
  // argument.
  return {"-c", "model_reasoning_effort=" + quote(*chosen)};
}

std::expected<Environment, files::FileError> isolatedEnvironment(const std::filesystem::path& dir,
                                                                 const Environment& base, bool keepHome) {
  // Made first, because PATH below names this folder and nothing else.
  const auto bin = dir / "bin";
  if (auto made = files::ensureFolder(bin, 0700); !made) return std::unexpected(made.error());
  Environment env;
  const auto& common = claude_cli::commonEnv();
  for (const auto& [name, value] : base) {
    // Names are compared in upper case but stored as spelled, so "lc_all" passes the LC_ test and
    // stays "lc_all", and "Path" is dropped like "PATH".
    const std::string upper = text::uppercased(name);
    if ((upper == "HOME" && !keepHome) || upper == "PATH") continue;
    // An allow list: a variable that is neither common nor a locale setting does not reach the
    // child.
    if (common.contains(upper) || upper.starts_with("LC_")) env[name] = value;
  }
  env["PATH"] = bin.string();
  return env;
}

std::expected<Environment, files::FileError> sessionEnvironment(const std::filesystem::path& dir,
                                                                const OllamaLaunch& launch) {
  auto env = isolatedEnvironment(dir, launch.environment);
  if (!env) return env;
  // Both home variables point inside the session's folder, which keeps the child away from the
  // user's own settings. The path is only named here, not created.
  const std::string home = (dir / "home").string();
  (*env)["CODEX_HOME"] = home;
  (*env)["HOME"] = home;
  // Added after the filtering, so the launch's key replaces a value of the same name from the base
  // environment.
  if (launch.hasKey()) (*env)[std::string(keyVariable)] = *launch.ollamaKey;
  return env;
}

// Nothing without a chosen level, as the level is the entry's default and has no fallback here.
std::optional<JSONValue> catalog(std::string_view model, const Reasoning& reasoning) {
  auto chosen = level(reasoning);
  if (!chosen) return std::nullopt;
  JSONArray models;
  models.push_back(catalogEntry(model, *chosen));
  JSONObject document;
  document.emplace("models", std::move(models));
  return std::optional<JSONValue>(std::in_place, std::move(document));
}

std::string catalogText(const JSONValue& catalog) { return catalog.jsonString(); }

std::string toolName(std::string_view name, const NameMap& taken) {
  std::string out;
  // Walks by character, not by byte, so a multi-byte letter becomes one underscore: "naïve tool"
  // gives "na_ve_tool".
  for (std::size_t at = 0; at < name.size();) {
    const auto [scalar, length] = text::scalarAt(name, at);
    out += keptInToolName(scalar) ? static_cast<char>(scalar) : '_';
    at += length;
  }
  // Keeps names clear of the "mcp" forms and never empty: "mcp__x" becomes "quv_mcp__x", and an
  // empty name "quv_".
  if (out.empty() || out == "mcp" || out.starts_with("mcp__")) out = "quv_" + out;
  if (taken.contains(out) || out.size() > maxToolName) {
    // The digest is of the original name, so names that rewrite alike still part: after "a.b" has
    // taken "a_b", "a b" becomes "a_b_" and eight digits. By now the text is plain ASCII, so the
    // cut cannot split a character.
    out = out.substr(0, kKeptBeforeDigest) + "_" + SHA256::hex(name).substr(0, kDigestDigits);
  }
  return out;
}

ToolDeclarations tools(const std::vector<ToolSpec>& specs) {
  ToolDeclarations out;
  for (const ToolSpec& spec : specs) {
    // Depends on the names taken so far: of two that collide, the earlier tool keeps the plain
    // form. The same tools in another order can thus get other names.
    std::string codexName = toolName(spec.name, out.names);
    out.names[codexName] = spec.name;
    // A tool without a schema is declared as taking an object with no stated members.
    JSONValue schema = spec.inputSchema.isNull() ? JSONValue(JSONObject{{"type", "object"}}) : spec.inputSchema;
    out.declarations.emplace_back(JSONObject{{"type", "function"},
                                             {"name", std::move(codexName)},
                                             {"description", spec.description},
                                             {"inputSchema", std::move(schema)}});
  }
  return out;
}

// A fingerprint of the tools by name, description and schema; a change in any of the three changes
// it.
std::string toolSet(const std::vector<ToolSpec>& tools) {
  std::vector<std::string> forms;
  forms.reserve(tools.size());
  for (const ToolSpec& tool : tools) {
    std::string form = tool.name;
    form += '\0';
    form += tool.description;
    form += '\0';
    form += tool.inputSchema.jsonString();
    forms.push_back(std::move(form));
  }
  // Sorting makes the result independent of the order in which the tools are listed. A tool listed
  // twice still counts twice.
  std::sort(forms.begin(), forms.end());
  std::string joined;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    // The separator marks where one tool ends, so text moved from one tool to the next does not
    // give the same input to the hash.
    if (i > 0) joined += '\0';
    joined += forms[i];
  }
  return SHA256::hex(joined);
}

}  // namespace quv::codex_cli
