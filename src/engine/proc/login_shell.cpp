/*
 * Looks up the account's shell and picks the first usable candidate, with the executable test
 * passed in so a caller can replace it.
 */
#include "engine/proc/login_shell.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace quv::login_shell {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  // A directory with search permission also passes access(X_OK), hence the test for a regular
  // file.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> accountShell() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 with a null result when the user has no entry. pw_shell points into
  // buffer, so the text is copied before returning.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_shell ||
      !*found->pw_shell) {
    return std::nullopt;
  }
  return std::string(found->pw_shell);
}

std::string shell(const Environment& env, const std::optional<std::string>& accountShell,
                  const IsExecutable& isExecutable) {
  std::vector<std::string> candidates;
  if (auto it = env.find("SHELL"); it != env.end()) candidates.push_back(it->second);
  if (accountShell) candidates.push_back(*accountShell);
  for (const std::string& candidate : candidates) {
    if (candidate.starts_with('/') && isExecutable(candidate)) return candidate;
  }
  return std::string(fallbackShell);
}

}  // namespace quv::login_shell
