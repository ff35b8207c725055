/*
 * Finds a wrapper's CLI, checks its version and lists the Ollama server's models, returning at the
 * first obstacle with a State that says why. The cache file is read once near the start of load(),
 * and a record built from it is written back as facts are confirmed, with writers taking the
 * file's DataFileLock. When the cache already holds models for the same server, load() answers
 * from it and leaves the new listing to refresh() on a RunRegistry worker.
 */
#include "core/settings/ollama_wrapper_setup.h"

#include <memory>

#include "core/settings/claude_wrapper_setup.h"
#include "core/settings/data_file_lock.h"
#include "core/settings/mcp_launch.h"
#include "core/settings/quv_strings.h"
#include "engine/agentcli/claude_cache.h"
#include "engine/agentcli/ollama_wrapper_cache.h"
#include "engine/base/text.h"
#include "engine/net/http_client.h"
#include "engine/providers/provider_probe.h"

namespace quv::ollama_wrapper_setup {

namespace {

// Writes the record under the file's turn, unless it equals what was read.
void writeIfChanged(const OllamaWrapperCache& record, const OllamaWrapperCache& read,
                    const std::filesystem::path& file) {
  if (record == read) return;
  DataFileLock turn(file);
  record.write(file);
}

// Leaves server and models empty, so State::rows() offers nothing.
State problem(std::optional<std::string> path, std::string text) {
  return State{std::move(path), std::nullopt, {}, std::move(text)};
}

// Asks the server again after a load answered from the cache, and stores a changed list while the cache
// still belongs to the same server.
void refresh(const List& list, const UserModelRow& server, const std::optional<std::string>& key,
             const std::vector<std::string>& cached, const std::filesystem::path& file, const std::string& digest,
             std::stop_token stop) {
  // The server is asked before the lock is taken, so a slow answer does not hold up others waiting
  // for the file.
  auto models = list(server, key, stop);
  // A failed or empty answer leaves the cached list in place.
  if (stop.stop_requested() || !models || models->empty() || *models == cached) return;
  DataFileLock turn(file);
  // Read again under the lock, since another load may have written the file during the request. If
  // it now belongs to another server, this list is dropped; otherwise only the models change, and
  // a newer stamp and version are kept.
  OllamaWrapperCache current = OllamaWrapperCache::read(file);
  if (current.server != digest || stop.stop_requested()) return;
  current.models = std::move(*models);
  current.write(file);
}

}  // namespace

std::vector<QuvModel> State::rows(const OllamaWrapper& wrapper) const {
  std::vector<QuvModel> entries;
  if (!path || !server || problem || models.empty()) return entries;
  for (const std::string& model : models) entries.push_back(wrapper.entry(*path, model, *server));
  return entries;
}

SettingsKeyPath key(const OllamaWrapper& wrapper) { return {"wrappers", wrapper.name}; }

bool enabled(const OllamaWrapper& wrapper, const JSONObject& settings) {
  const auto wrappers = settings.find("wrappers");
  if (wrappers == settings.end()) return false;
  const JSONValue* member = wrappers->second.find(wrapper.name);
  return member && *member == JSONValue(true);
}

List ollamaModels(std::chrono::milliseconds timeout) {
  // Shared by the copies of the returned function, so the client lives on in the refresh worker
  // after load() has returned.
  auto http = std::make_shared<const CurlHTTPClient>(std::chrono::duration<double>(timeout));
  return [http](const UserModelRow& server, const std::optional<std::string>& key,
                std::stop_token stop) -> std::expected<std::vector<std::string>, std::string> {
    auto found = provider_probe::models("ollama", server.address(), key, *http, stop);
    if (!found) return std::unexpected(found.error().message);
    std::vector<std::string> names;
    for (const DiscoveredModel& model : *found) names.push_back(model.id);
    return names;
  };
}

State load(const Request& request, std::stop_token stop) {
  const OllamaWrapper& wrapper = request.wrapper;
  const std::optional<std::string> path =
      request.locate ? request.locate(stop)
                     : claude_wrapper_setup::locate(wrapper.cli, request.environment, request.accountShell);
  if (!path) return problem(std::nullopt, wrapper.name + " wrapper: " + wrapper.cli + " CLI not found on PATH");
  // A stopped load gives the path without a problem, so that a cancelled search does not look like
  // a fault.
  if (stop.stop_requested()) return State{path, std::nullopt, {}, std::nullopt};

  const OllamaWrapperCache read = OllamaWrapperCache::read(request.cache);
  const std::string stamp = ClaudeCache::stamp(*path);
  std::string version;
  // The cached version is reused only for an equal, non-empty stamp: two empty stamps would also
  // be equal but say nothing about the CLI.
  if (!stamp.empty() && stamp == read.cli && !read.version.empty()) {
    version = read.version;
  } else {
    auto answer = wrapper.version(*path, mcp_launch::environment(request.environment));
    if (!answer) return problem(path, wrapper.name + " wrapper: `" + wrapper.cli + " --version` failed");
    version = std::string(text::trim(*answer, text::TrimSet::whitespacesAndNewlines));
  }
  if (stop.stop_requested()) return State{path, std::nullopt, {}, std::nullopt};

  // What the cache says about the server stays until the server answers.
  OllamaWrapperCache record{stamp, version, read.server, read.models};
  if (auto versionProblem = wrapper.versionProblem(version)) {
    // Stored even though the version is refused, so the next load of an unchanged CLI reaches this
    // check without running it again.
    writeIfChanged(record, read, request.cache);
    return problem(path, *versionProblem);
  }

  const std::string digest = OllamaWrapperCache::serverDigest(request.server.address());
  const List list = request.list ? request.list : ollamaModels(request.listTimeout);
  // The CLI half and the server half of the cache are judged apart: after a change of server
  // address an unchanged CLI keeps its cached version, yet the models are asked for anew.
  if (!request.fresh && digest == read.server && !read.models.empty()) {
    record.server = digest;
    writeIfChanged(record, read, request.cache);
    RunRegistry& registry = request.refreshes ? *request.refreshes : RunRegistry::shared();
    // The worker can outlive the request, so it captures copies. It obeys the registry's stop
    // token, not the one given to load().
    registry.start(
        [list, server = request.server, key = request.serverKey, cached = read.models, file = request.cache,
         digest](std::stop_token workerStop) { refresh(list, server, key, cached, file, digest, workerStop); });
    return State{path, request.server, read.models, std::nullopt};
  }

  auto models = list(request.server, request.serverKey, stop);
  if (stop.stop_requested()) return State{path, std::nullopt, {}, std::nullopt};
  if (!models) {
    // The record still holds the old server and models here, so an outage updates only the stamp
    // and version.
    writeIfChanged(record, read, request.cache);
    return problem(path, QuvStrings::t(unreachableKey));
  }
  // An empty list is stored as well; it never satisfies the cache test above, so the next load
  // asks the server again.
  record.server = digest;
  record.models = *models;
  {
    DataFileLock turn(request.cache);
    record.write(request.cache);
  }
  if (models->empty()) return problem(path, wrapper.name + " wrapper: the Ollama server has no models");
  return State{path, request.server, std::move(*models), std::nullopt};
}

}  // namespace quv::ollama_wrapper_setup
