// OllamaWrapper: the two installed command-line agents (Codex and the Copilot CLI) that can act as a session's
// model while the language model itself runs on an Ollama server. The fixed table of both with their tested
// versions, the check of a version answer, the version query, the lookup of the Ollama server and the model
// catalogue entry of a wrapper model.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agentcli/claude_probes.h"
#include "engine/agentcli/wrapper_error.h"
#include "engine/proc/process_spawn.h"
#include "engine/providers/quv_model.h"
#include "engine/providers/user_model_row.h"

namespace quv {

struct OllamaWrapper {
  using Version = claude_cli::Version;

  // HTTP on this machine, by its loopback name, at Ollama's port.
  static constexpr std::string_view defaultBase = "http://localhost:11434";
  static constexpr int defaultPort = 11434;
  static constexpr double versionTimeoutSeconds = 5;

  std::string name;          // settings switch "wrappers.<name>", cache file name, first word of its messages
  std::string cli;           // the executable's name on the search path and in messages
  std::string title;         // display name
  std::string account;       // the vendor sign-in the wrapper does not use
  std::string prefix;        // prefix of the catalogue ids of its models
  std::string protocolName;  // endpoint protocol of its catalogue entries
  Version minVersion;        // lowest tested version
  Version maxVersion;        // first version past the tested range

  static const OllamaWrapper& codex();
  static const OllamaWrapper& copilot();
  // Codex, then Copilot.
  static const std::vector<OllamaWrapper>& all();

  // "<name>-wrapper.json".
  std::string cacheName() const;

  // The first word of the first non-empty line that reads as a three-part version, one closing "." allowed.
  static std::optional<Version> parseVersion(std::string_view answer);
  // Nothing when the answer's version is in the tested range, else the message to show.
  std::optional<std::string> versionProblem(std::string_view answer) const;
  // The raw answer of "<path> --version", run from a fresh private folder in the isolated environment derived
  // from `environment`, within versionTimeoutSeconds. Codex keeps its home in that folder.
  std::expected<std::string, WrapperError> version(const std::string& path, const Environment& environment) const;

  // The Ollama server: OLLAMA_HOST when set, else the first of the user's rows that speaks the Ollama protocol
  // (its size and price fields cleared), else the default address.
  static UserModelRow server(const Environment& environment, const std::vector<UserModelRow>& rows);
  // An OLLAMA_HOST value as a base address: "http://" when no scheme is given, port 11434 when none is, 0.0.0.0
  // as 127.0.0.1, no trailing "/"; the default address when it names no host.
  static std::string hostURL(std::string_view value);
  // The address ending in exactly one "/v1".
  static std::string v1(std::string_view base);

  // The catalogue entry of the Ollama model `model`, run through the CLI at `path` against `server`.
  QuvModel entry(const std::string& path, const std::string& model, const UserModelRow& server) const;

  friend bool operator==(const OllamaWrapper&, const OllamaWrapper&) = default;
};

}  // namespace quv
