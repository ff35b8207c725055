// OllamaLaunch: how to start one wrapped CLI (Codex or Copilot) over a model on an Ollama server.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/proc/process_spawn.h"

namespace quv {

struct OllamaLaunch {
  std::string path;        // the CLI executable, absolute
  std::string model;       // the Ollama model the CLI is to use
  std::string ollamaBase;  // the Ollama server's base address
  std::optional<std::string> ollamaKey;            // the server's key, when it has one
  std::optional<std::filesystem::path> directory;  // the session's working folder
  Environment environment;  // the environment the CLI's own is derived from

  // Whether the CLI gets a key: an empty one counts as none.
  bool hasKey() const { return ollamaKey && !ollamaKey->empty(); }

  friend bool operator==(const OllamaLaunch&, const OllamaLaunch&) = default;
};

}  // namespace quv
