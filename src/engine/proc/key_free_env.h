// The environment of processes started for the user's work (the agent's shell commands, language servers):
// without this system's own API keys and without the key variables the settings name, so a command such
// as `env` cannot copy a key into the transcript.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "engine/proc/process_spawn.h"

namespace quv::key_free_env {

// Notes the key variables a settings file names (each model row's key variable, the telemetry secret's), as
// the app reads them: from then on, for the rest of the process, withoutKeys removes them too, whichever
// settings a later reader saw. Callable from any thread.
void noteSettingKeys(std::span<const std::string> names);
// Every name noted so far, sorted, each once.
std::vector<std::string> notedSettingKeys();
// Forgets the noted names (tests).
void forgetSettingKeys();

// The environment without any provider key: without ownKeyVariables, the noted setting key variables and
// every name of `settingKeys`.
Environment withoutKeys(Environment env, std::span<const std::string> settingKeys = {});
// The environment of a command the agent runs: withoutKeys, made safe for git (git_safe_env::apply), and
// with pagers off: PAGER, GIT_PAGER and MANPAGER "cat", SYSTEMD_PAGER empty, LESS "-FRX"; and without
// CDPATH, so that a relative cd stays below the folder it runs in.
Environment forCommands(Environment env, std::span<const std::string> settingKeys = {});

}  // namespace quv::key_free_env
