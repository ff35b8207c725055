/*
 * Builds the environments that git and glab children run with. Both start from a copy of the
 * caller's variables, drop those whose names look like credentials, pass the rest through
 * git_safe_env and fill in the no-prompt defaults. They differ in the glab tokens: git loses them,
 * while the filter for glab spares them. The order of the steps decides which value wins.
 */
#include "engine/workflow/gitlab/gitlab_environment.h"

#include "engine/foundation/git_safe_env.h"
#include "engine/proc/key_free_env.h"

namespace quv::workflow::gitlab {
namespace {

// Changes ASCII letters only and ignores the locale, so a name is judged the same on every
// machine.
std::string upperCased(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A word at the name's end: after "_", or the whole name.
bool endsInWord(std::string_view name, std::string_view word) {
  // "GITLAB_TOKEN" and "TOKEN" end in the word TOKEN, "MYTOKEN" does not. The size test keeps the
  // index of the "_" inside the name.
  return name == word || (name.size() > word.size() && name.ends_with(word) && name[name.size() - word.size() - 1] == '_');
}

bool keptForChildren(std::string_view name) {
  for (std::string_view kept : childKeeps) {
    if (name == kept) return true;
  }
  if (name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_")) return true;
  // Proxy variables are in use in both cases, so "https_proxy" is kept like "HTTPS_PROXY"; the
  // names above must match exactly.
  return upperCased(name).ends_with("_PROXY");
}

bool keptForGlab(std::string_view name) {
  for (std::string_view kept : glabTokenVariables) {
    if (name == kept) return true;
  }
  return name == "GITLAB_HOST" || name.starts_with(glabPrefix);
}

std::string joined(const std::vector<std::string>& dirs) {
  std::string path;
  for (const std::string& dir : dirs) {
    if (!path.empty()) path.push_back(':');
    path += dir;
  }
  return path;
}

}  // namespace

bool namesCredential(std::string_view name) {
  const std::string upper = upperCased(name);
  for (std::string_view aws : awsCredentialVariables) {
    if (upper == aws) return true;
  }
  // Key, token and password must be the last word of the name, whereas SECRET and OAUTH count
  // anywhere, as in "CLIENT_SECRET_ID".
  return endsInWord(upper, "API_KEY") || endsInWord(upper, "TOKEN") || endsInWord(upper, "PASSWORD") ||
         upper.find("SECRET") != std::string::npos || upper.find("OAUTH") != std::string::npos;
}

void noPrompt(Environment& environment) {
  // try_emplace leaves a value that is already there, so these are defaults and override nothing.
  for (const auto& [name, value] : noPromptDefaults) environment.try_emplace(std::string(name), value);
}

Environment gitEnvironment(Environment base) {
  base = key_free_env::withoutKeys(std::move(base));
  // Erased by name, without asking keptForChildren, so a glab token goes whatever the rules for
  // other names say.
  for (std::string_view name : glabTokenVariables) base.erase(std::string(name));
  std::erase_if(base, [](const auto& entry) {
    return entry.first.starts_with(glabPrefix) || (namesCredential(entry.first) && !keptForChildren(entry.first));
  });
  Environment environment = git_safe_env::apply(std::move(base));
  // Set after apply(), so this value stands whatever the base held or apply() put there.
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
  std::erase_if(base, [](const auto& entry) {
    return namesCredential(entry.first) && !keptForChildren(entry.first) && !keptForGlab(entry.first);
  });
  // An inherited NO_PROMPT does not reach glab; a value it sees comes from the steps below.
  base.erase("NO_PROMPT");
  base["PATH"] = joined(dirs);
  // These replace inherited values, while the glabQuiet entries on the next line only fill gaps.
  for (const auto& [name, value] : glabEnv) base[std::string(name)] = value;
  for (const auto& [name, value] : glabQuiet) base.try_emplace(std::string(name), value);
  Environment environment = git_safe_env::apply(std::move(base));
  noPrompt(environment);
  // Applied last, so `extra` wins over every step above, PATH included, and its names are not
  // filtered.
  for (const auto& [name, value] : extra) environment[name] = value;
  return environment;
}

}  // namespace quv::workflow::gitlab
