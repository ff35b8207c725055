/*
 * Finds the CLI through the user's login shell, checks that its version is usable and supplies its
 * model list, with one cache file behind both answers. load drives the work: locate gives the
 * path, the executable's stamp decides which cached answers still hold, and the CLI is run only
 * for the rest. Each exit of load returns a complete State, so a caller reads problems from there.
 */
#include "core/settings/claude_wrapper_setup.h"

#include "engine/agentcli/claude_cache.h"
#include "engine/agentcli/claude_models.h"
#include "engine/agentcli/claude_probes.h"
#include "engine/base/text.h"

namespace quv::claude_wrapper_setup {

bool enabled(const JSONObject& settings) {
  const auto wrappers = settings.find(key[0]);
  if (wrappers == settings.end()) return false;
  const JSONValue* claude = wrappers->second.find(key[1]);
  return claude && claude->isBool() && *claude->asBool();
}

// Inside single quotes the shell treats everything literally except the quote itself, so that one
// is closed, escaped and reopened: it's becomes 'it'\''s'. An empty text gives '', still one word.
std::string shellWord(std::string_view value) {
  std::string word = "'";
  for (char c : value) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word.push_back(c);
    }
  }
  word += "'";
  return word;
}

std::string loginCommand(std::string_view path) { return shellWord(path) + " auth login"; }

std::optional<std::string> locate(std::string_view name, const Environment& env,
                                  const std::optional<std::string>& accountShell) {
  const std::string shell = mcp_launch::shell(env, accountShell);
  auto result = claude_cli::run(shell, {"-l", "-c", "command -v " + shellWord(name)}, mcp_launch::environment(env),
                                std::nullopt, std::nullopt, locateTimeoutSeconds);
  if (!result || result->status != 0) return std::nullopt;
  const std::string output = text::repairUTF8(result->output);
  std::string_view last;
  std::size_t start = 0;
  // The end of the output counts as a line end, so a last line without a newline is seen. Empty
  // pieces are skipped: "hi\n/opt/claude\r\n" leaves /opt/claude.
  for (std::size_t i = 0; i <= output.size(); ++i) {
    if (i == output.size() || output[i] == '\n' || output[i] == '\r') {
      if (i > start) last = std::string_view(output).substr(start, i - start);
      start = i + 1;
    }
  }
  const std::string found(text::trim(last, text::TrimSet::spacesAndTabs));
  // For an alias, function or builtin, "command -v" prints something other than a path, which the
  // leading slash rules out.
  if (!found.starts_with('/') || !mcp_launch::isExecutableFile(found)) return std::nullopt;
  return found;
}

State load(const Environment& env, const std::optional<std::string>& accountShell, const std::filesystem::path& cacheFile,
           bool refresh, WallTime now) {
  const auto path = locate("claude", env, accountShell);
  if (!path) return State{std::nullopt, {}, std::string(notFound)};
  const Environment child = mcp_launch::environment(env);
  ClaudeCache cache = ClaudeCache::read(cacheFile);
  const std::string stamp = ClaudeCache::stamp(*path);

  std::string version;
  // An empty stamp identifies no executable, so it never matches a remembered version and the CLI
  // is asked again.
  if (!stamp.empty() && cache.versionCLI == stamp && !cache.version.empty()) {
    version = cache.version;
  } else {
    auto answer = claude_cli::version(*path, child);
    if (!answer) return State{std::nullopt, {}, std::string(versionFailed)};
    version = *answer;
    cache.versionCLI = stamp;
    cache.version = version;
    cache.write(cacheFile);
  }
  // The check runs on remembered versions too, and after the write, so an unsuitable CLI is
  // refused on later loads without being started again.
  if (auto problem = claude_cli::versionProblem(version)) return State{std::nullopt, {}, *problem};

  // Models cached for another stamp belong to a different executable and are dropped.
  const auto cachedModels = [&] { return cache.cli == stamp ? cache.models : std::vector<ClaudeModel>{}; };
  if (refresh || cache.stale(stamp, now)) {
    auto models = claude_cli::fetchModels(*path, child);
    if (!models) return State{*path, cachedModels(), std::nullopt};
    cache.cli = stamp;
    cache.fetched = now;
    cache.models = *models;
    cache.write(cacheFile);
    return State{*path, std::move(*models), std::nullopt};
  }
  return State{*path, cachedModels(), std::nullopt};
}

}  // namespace quv::claude_wrapper_setup
