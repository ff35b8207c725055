// How the Codex CLI is started as a JSON-RPC "app-server" child for one conversation over an Ollama model, so
// that it does nothing of its own: its command line (its own tools, instructions, web search, history, update
// check, analytics and optional features off), its private environment, the optional model catalogue, the
// reasoning-effort override, and the names and declarations of the workbench tools it may call. Also the
// signature of a tool list, by which the pool and the Codex and Copilot sessions tell whether a process serves
// exactly the requested tools.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agentcli/ollama_launch.h"
#include "engine/base/files.h"
#include "engine/foundation/model_request.h"
#include "engine/foundation/reasoning.h"
#include "engine/json/json_value.h"
#include "engine/proc/process_spawn.h"

namespace quv::codex_cli {

// The variable that carries the Ollama key to the CLI.
inline constexpr std::string_view keyVariable = codexKeyVariable;
// Longest tool name the CLI takes.
inline constexpr std::size_t maxToolName = 128;

// Codex tool name → the workbench tool it stands for.
using NameMap = std::map<std::string, std::string, std::less<>>;

struct ToolDeclarations {
  JSONArray declarations;  // {"type": "function", "name", "description", "inputSchema"}, in request order
  NameMap names;
};

// A configuration string: double-quoted, with tab, line feed, carriage return, '"' and '\' escaped and any
// other control character below U+0020 written "\xNN"; everything else unchanged.
std::string quote(std::string_view text);
// The 91 arguments after the executable: "app-server", 17 "-c" settings (the "quv" provider at the server's
// "/v1" address over the responses API, naming the key variable when `withKey`) and 28 "--disable" features.
std::vector<std::string> args(std::string_view base, std::string_view model, bool withKey);
// "none" when reasoning is off, else its effort; nothing when it is on without an effort.
std::optional<std::string> level(const Reasoning& reasoning);
// "-c" "model_reasoning_effort=<level>", or nothing without a level.
std::vector<std::string> effort(const Reasoning& reasoning);
// Makes `dir/bin` (0700) and gives the environment built from `base`: only the variables whose upper-cased
// names are common ones or start with "LC_", never PATH (nor HOME unless `keepHome`), and PATH set to that empty
// folder alone.
std::expected<Environment, files::FileError> isolatedEnvironment(const std::filesystem::path& dir,
                                                                 const Environment& base, bool keepHome = false);
// The environment of a session in `dir`: the isolated one, CODEX_HOME and HOME at `dir/home`, and the key
// variable when the launch has a non-empty key.
std::expected<Environment, files::FileError> sessionEnvironment(const std::filesystem::path& dir,
                                                                const OllamaLaunch& launch);
// {"models": [one entry for `model`]} at the reasoning level; nothing without a level.
std::optional<JSONValue> catalog(std::string_view model, const Reasoning& reasoning);
// The catalogue file's text: compact JSON, keys sorted, slashes as they are.
std::string catalogText(const JSONValue& catalog);
// The name the CLI sees: letters, digits, "-" and "_" kept, anything else "_"; "quv_" before an empty name,
// "mcp" or a name starting "mcp__"; a name already taken or longer than 128 becomes its first 119 characters,
// "_" and 8 hex digits of the SHA-256 of the workbench name.
std::string toolName(std::string_view name, const NameMap& taken);
// The declarations and name map of the request's tools; a null schema is declared as {"type": "object"}.
ToolDeclarations tools(const std::vector<ToolSpec>& tools);

// SHA-256 hex of the tools' name, description and input schema texts, sorted, so the order of the tools does not
// matter; an empty list gives the digest of the empty text.
std::string toolSet(const std::vector<ToolSpec>& tools);

}  // namespace quv::codex_cli
