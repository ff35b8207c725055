// The environment for a child process that may run git in a folder the user does not control: git
// takes a bare repository only when named, runs no file-system monitor command and pages to plain output.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace quv::git_safe_env {

// Configuration entries added through GIT_CONFIG_COUNT / GIT_CONFIG_KEY_n / GIT_CONFIG_VALUE_n, in order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> config = {{
    {"safe.bareRepository", "explicit"},
    {"core.fsmonitor", "false"},
    {"core.pager", "cat"},
}};

// The environment with the entries above numbered after those already in use, and GIT_PAGER=cat.
std::map<std::string, std::string> apply(std::map<std::string, std::string> environment);

// For a command let run because it only reads: harmless values for the keys whose programs git runs for
// reading commands (the signature programs, which log.showSignature would start), added after `config`.
// git has no value that turns diff.external off; a repository that names one is never taken as read-only.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> readOnlyConfig = {{
    {"log.showSignature", "false"},
    {"gpg.program", "false"},
    {"gpg.ssh.program", "false"},
    {"gpg.x509.program", "false"},
}};

// For an environment `apply` already made safe: readOnlyConfig numbered after the entries in use, and
// GIT_OPTIONAL_LOCKS=0 so that git status and diff leave the index as it is.
std::map<std::string, std::string> applyReadOnly(std::map<std::string, std::string> environment);

}  // namespace quv::git_safe_env
