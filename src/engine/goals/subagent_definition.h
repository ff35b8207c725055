// SubagentDefinition: one kind of subagent (name, when to use it, its tools, system prompt and turn limit),
// read from a Markdown file with a short front matter; the loader of the user's and the project's folders
// and the built-in "general-purpose" definition.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/policy/prompts/project_context.h"
#include "engine/policy/trust/trust_check.h"

namespace quv::goals {

struct SubagentError {
  enum class Kind { malformed, file };
  Kind kind = Kind::malformed;
  std::string path;  // the file or folder of a `file` error
  std::string message;

  static SubagentError malformed(std::string message) { return {Kind::malformed, {}, std::move(message)}; }
  static SubagentError file(std::string path, std::string message) {
    return {Kind::file, std::move(path), std::move(message)};
  }
  std::string describe() const { return kind == Kind::file ? path + ": " + message : message; }
  friend bool operator==(const SubagentError&, const SubagentError&) = default;
};

struct SubagentDefinition {
  std::string name;
  std::string description;
  std::vector<std::string> tools;  // empty: every tool of the launch
  std::string system;              // empty: the launch's default system prompt
  std::string file;                // empty for the built-in definition
  std::int64_t maxTurns = 0;       // 0: none of its own

  // Reads one definition file's text; `fallbackName` names it when the front matter does not.
  static std::expected<SubagentDefinition, SubagentError> parse(std::string_view text, std::string_view fallbackName);

  friend bool operator==(const SubagentDefinition&, const SubagentDefinition&) = default;
};

namespace subagents {

inline constexpr std::string_view builtinName = "general-purpose";
const SubagentDefinition& builtin();

// The definitions of a folder's ".md" files in file-name order; nothing when nothing is at the path.
std::expected<std::vector<SubagentDefinition>, SubagentError> loadDir(const std::filesystem::path& folder);
// The user folder's and the project folder's definitions, one per name (the project's win), sorted by
// name. The project folder is read only when `trust` trusts the working folder (an empty `trust` trusts
// every folder): its files can replace the built-in prompt.
std::expected<std::vector<SubagentDefinition>, SubagentError> load(const std::optional<std::filesystem::path>& userDir,
                                                                   const std::optional<std::string>& cwd,
                                                                   const TrustCheck& trust = {});
std::filesystem::path projectDir(const std::string& cwd);
// The list with the built-in definition added, unless one of them is named "general-purpose".
std::vector<SubagentDefinition> withBuiltin(std::vector<SubagentDefinition> definitions);

}  // namespace subagents
}  // namespace quv::goals
