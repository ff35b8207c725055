// The "lsp" setting: one language server per language id, on top of six built-in presets.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/proc/process_spawn.h"

namespace quv {

// How to start the language server of one language and which files it serves.
struct LSPServer {
  std::string language;  // the key in the setting, and the languageId of opened documents
  std::string command;   // a bare name looked up on the search path, or a path
  std::vector<std::string> args;
  Environment env;                      // set over the inherited environment
  std::vector<std::string> extensions;  // lower case, each beginning with "."
  double startupTimeout = 10;           // seconds the initialize handshake may take
  bool operator==(const LSPServer&) const = default;
};

namespace lsp_config {

inline constexpr double startupTimeoutDefault = 10;

// Why a setting is refused, or why a server could not be started; the message is the whole text.
struct Problem {
  std::string message;
  const std::string& describe() const { return message; }
  bool operator==(const Problem&) const = default;
};

using Servers = std::map<std::string, LSPServer>;

// gopls, typescript-language-server, pylsp, rust-analyzer, clangd and jdtls, in that order.
const std::vector<LSPServer>& presets();

// The configured servers by language id. `setting` is the "lsp" value, nullptr when the settings name none.
// The object's entries are read in ascending key order and the first bad one ends the parse.
std::expected<Servers, Problem> parse(const JSONValue* setting);

}  // namespace lsp_config
}  // namespace quv
