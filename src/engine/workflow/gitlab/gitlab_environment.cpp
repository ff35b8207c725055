#include "engine/workflow/gitlab/gitlab_environment.h"

#include "engine/foundation/git_safe_env.h"
#include "engine/proc/key_free_env.h"

namespace quv::workflow::gitlab {
namespace {

std::string joined(const std::vector<std::string>& dirs) {
  std::string path;
  for (const std::string& dir : dirs) {
    if (!path.empty()) path.push_back(':');
    path += dir;
  }
  return path;
}

}  // namespace

void noPrompt(Environment& environment) {
  for (const auto& [name, value] : noPromptDefaults) environment.try_emplace(std::string(name), value);
}

Environment gitEnvironment(Environment base) {
  base = key_free_env::withoutKeys(std::move(base));
  for (std::string_view name : glabTokenVariables) base.erase(std::string(name));
  std::erase_if(base, [](const auto& entry) { return entry.first.starts_with(glabPrefix); });
  Environment environment = git_safe_env::apply(std::move(base));
  environment["GIT_TERMINAL_PROMPT"] = "0";
  noPrompt(environment);
  return environment;
}

Environment gitEnvironment(Environment base, const std::vector<std::string>& dirs) {
  Environment environment = gitEnvironment(std::move(base));
  environment["PATH"] = joined(dirs);
  return environment;
}

Environment glabEnvironment(Environment base, const std::vector<std::string>& dirs, const Environment& extra) {
  base = key_free_env::withoutKeys(std::move(base));
  base.erase("NO_PROMPT");
  base["PATH"] = joined(dirs);
  for (const auto& [name, value] : glabEnv) base[std::string(name)] = value;
  for (const auto& [name, value] : glabQuiet) base.try_emplace(std::string(name), value);
  Environment environment = git_safe_env::apply(std::move(base));
  noPrompt(environment);
  for (const auto& [name, value] : extra) environment[name] = value;
  return environment;
}

}  // namespace quv::workflow::gitlab
