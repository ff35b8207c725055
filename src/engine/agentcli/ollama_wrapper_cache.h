// OllamaWrapperCache: what a wrapper's discovery found last (the CLI's stamp and version answer, the Ollama
// server it asked and the models listed there), kept in "<name>-wrapper.json" so that the CLI and the server
// need not be asked again while nothing changed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv {

struct OllamaWrapperCache {
  std::string cli;                  // "cli": ClaudeCache::stamp of the executable the facts belong to
  std::string version;              // "version": its version answer, trimmed
  std::string server;               // "server": serverDigest of the Ollama server's address
  std::vector<std::string> models;  // "models": the model names the server listed

  // The cache on file. A missing or unreadable file, a text that is not a JSON object or a member of the wrong
  // kind gives the empty cache; missing (or null) members take their defaults, other members are ignored.
  static OllamaWrapperCache read(const std::filesystem::path& file);
  // Stores the cache with mode 0600, creating the folder; failures are silent and keep the earlier file.
  void write(const std::filesystem::path& file) const;
  // The file's text; nothing when it cannot be encoded.
  std::optional<std::string> encoded() const;

  // Lower-case hex SHA-256 of the address's bytes.
  static std::string serverDigest(std::string_view address);

  friend bool operator==(const OllamaWrapperCache&, const OllamaWrapperCache&) = default;
};

}  // namespace quv
