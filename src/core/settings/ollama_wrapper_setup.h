// OllamaWrapperSetup: the app's side of the Codex and Copilot wrappers over a local Ollama server: the
// settings switch wrappers.<name>, and the load that finds the CLI, checks its version and lists the
// server's models, remembering what it found in the wrapper's cache file so that an unchanged CLI is not
// asked again and an unchanged server answers from the cache at once (refreshed by a background worker).
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/loaded_settings.h"
#include "engine/agentcli/ollama_wrapper.h"
#include "engine/json/json_value.h"
#include "engine/proc/process_spawn.h"
#include "engine/providers/quv_model.h"
#include "engine/providers/user_model_row.h"
#include "engine/stream/run_registry.h"

namespace quv::ollama_wrapper_setup {

// The default time limit of the server's model listing.
inline constexpr std::chrono::milliseconds listTimeout{5000};
// The message key of the problem shown when the server does not answer.
inline constexpr std::string_view unreachableKey = "desktop.ollama.unreachable";

struct State {
  std::optional<std::string> path;     // the CLI found on the search path
  std::optional<UserModelRow> server;  // the server the models come from; set only with models
  std::vector<std::string> models;     // in the server's order
  std::optional<std::string> problem;  // why the wrapper cannot be offered

  // One catalogue entry per model when path and server are set, there is no problem and there are models.
  std::vector<QuvModel> rows(const OllamaWrapper& wrapper) const;
  friend bool operator==(const State&, const State&) = default;
};

// Finds the CLI's path; replaces the search through the login shell.
using Locate = std::function<std::optional<std::string>(std::stop_token)>;
// The model names a server lists, in its order, or why it could not be asked. Called from the load's
// thread and from the refresh worker.
using List = std::function<std::expected<std::vector<std::string>, std::string>(
    const UserModelRow& server, const std::optional<std::string>& key, std::stop_token stop)>;

// "wrappers" and the wrapper's name.
SettingsKeyPath key(const OllamaWrapper& wrapper);
// True only when "wrappers" is an object whose member of the wrapper's name is JSON true.
bool enabled(const OllamaWrapper& wrapper, const JSONObject& settings);
// The model listing of the Ollama protocol ("/api/tags") at the server's address, within `timeout`.
List ollamaModels(std::chrono::milliseconds timeout = listTimeout);

struct Request {
  OllamaWrapper wrapper;
  Environment environment;
  std::optional<std::string> accountShell;
  std::filesystem::path cache;  // the wrapper's cache file
  UserModelRow server;          // the Ollama server row
  std::optional<std::string> serverKey;
  bool fresh = false;  // ask the server even when the cache holds its models
  Locate locate;       // empty: the login shell's search for the wrapper's CLI
  List list;           // empty: ollamaModels(listTimeout)
  std::chrono::milliseconds listTimeout = ollama_wrapper_setup::listTimeout;
  RunRegistry* refreshes = nullptr;  // where the background refresh runs; nothing: RunRegistry::shared()
};

// Blocks while it searches, runs "--version" and asks the server; never fails (problems are in the State).
// A stop on `stop` ends it early with no models and nothing more written.
State load(const Request& request, std::stop_token stop = {});

}  // namespace quv::ollama_wrapper_setup
