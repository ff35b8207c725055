// How the Claude CLI is started, every time the same guarded way: from a fresh private folder, with an
// isolated environment whose search path holds nothing, its own tools, settings, persistence and slash
// commands switched off, and its background traffic silenced.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agentcli/wrapper_error.h"
#include "engine/base/files.h"
#include "engine/foundation/reasoning.h"
#include "engine/proc/process_spawn.h"

namespace quv {

// How to start the CLI for one model.
struct ClaudeLaunch {
  std::string path;   // the CLI executable
  std::string alias;  // passed with "--model"; empty for the CLI's default model
  std::optional<std::filesystem::path> directory;  // the working folder of conversations and one-shot calls
  Environment environment;  // the user's environment, from which the isolated one is derived
  friend bool operator==(const ClaudeLaunch&, const ClaudeLaunch&) = default;
};

namespace claude_cli {

inline constexpr std::string_view modelID = "claude-cli";
inline constexpr std::string_view protocolName = "claude-cli";
inline constexpr int contextWindow = 200000;

// "default" is the CLI's default model, "claude-cli"; any other value v is "claude-cli/" + v.
std::string rowID(std::string_view model);
// The alias to pass to the CLI for a model id: what follows "claude-cli/", else empty.
std::string alias(std::string_view modelID);

// "-p" and stream-JSON input and output (the model listing).
std::vector<std::string> streamArgs();
// One-shot calls: "-p" with a JSON answer.
std::vector<std::string> oneShotArgs();
// A conversation: the stream flags with partial messages, the isolation flags, the MCP configuration,
// only the bridge's tools allowed, no asking, and the system prompt file.
std::vector<std::string> sessionArgs(const std::filesystem::path& mcpConfig, const std::filesystem::path& systemFile);
// "--effort" "low" when reasoning is off, else "--effort" and the effort asked for, else nothing.
std::vector<std::string> effortArgs(const Reasoning& reasoning);
// The list followed by "--model" and the alias; unchanged for an empty alias.
std::vector<std::string> withModel(std::vector<std::string> args, std::string_view alias);

// The user's variables the wrapped CLIs may see (membership only, compared upper-cased).
const std::set<std::string, std::less<>>& commonEnv();
// Variables that switch off the CLI's background traffic and extra features, each "1".
const std::map<std::string, std::string, std::less<>>& quietEnv();
// The quiet variables a model listing leaves out.
const std::set<std::string, std::less<>>& listRemote();

// Makes "bin" (0700) in `dir` and gives the child's environment: the pass-through entries of `base`
// (common names, "LC_" names and CLAUDE_CONFIG_DIR, spelt as `base` spells them) and PATH set to that
// empty "bin" alone, so the CLI can start no other program by name.
std::expected<Environment, files::FileError> isolatedEnvironment(const std::filesystem::path& dir,
                                                                 const Environment& base);
// A fresh folder "quv-claude-" + an upper-case UUID, mode 0700, in the process's private temporary folder.
// The caller removes it when done.
std::expected<std::filesystem::path, files::FileError> temporaryFolder();
// Writes `text` to `path` with mode 0600, replacing what is there; "could not write <file name>" on failure.
std::expected<void, WrapperError> writePrivate(std::string_view text, const std::filesystem::path& path);

}  // namespace claude_cli
}  // namespace quv
