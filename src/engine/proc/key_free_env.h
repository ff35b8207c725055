// The environment of processes started for the user's work (the agent's shell commands, language servers):
// without this system's own API keys and without the key variables the settings name, so a command such
// as `env` cannot copy a key into the transcript.
#pragma once

#include <span>
#include <string>

#include "engine/proc/process_spawn.h"

namespace quv::key_free_env {

// The environment without ownKeyVariables and without every name of `settingKeys`.
Environment withoutKeys(Environment env, std::span<const std::string> settingKeys = {});
// The environment of a command the agent runs: withoutKeys, made safe for git (git_safe_env::apply), and
// with pagers off: PAGER, GIT_PAGER and MANPAGER "cat", SYSTEMD_PAGER empty, LESS "-FRX"; and without
// CDPATH, so that a relative cd stays below the folder it runs in.
Environment forCommands(Environment env, std::span<const std::string> settingKeys = {});

}  // namespace quv::key_free_env
