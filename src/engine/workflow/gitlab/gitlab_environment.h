// The complete environments of git and glab children, built so that neither can ever stop to ask: no
// terminal prompt, no credential dialog, no pager, no colours, no telemetry; git (also the git that glab
// runs in the working folder) takes no configuration from a repository it was not asked to trust.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/proc/process_spawn.h"

namespace quv::workflow::gitlab {

// Always imposed on glab, overwriting the user's values.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> glabEnv = {{
    {"GLAB_NO_PROMPT", "1"},
    {"NO_COLOR", "1"},
    {"GLAB_PAGER", "cat"},
    {"PAGER", "cat"},
}};
// Defaults for glab that the user's own values override.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 1> glabQuiet = {{
    {"GLAB_SEND_TELEMETRY", "false"},
}};
// Added where absent; nothing is removed or overwritten.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> noPromptDefaults = {{
    {"GIT_TERMINAL_PROMPT", "0"},
    {"GCM_INTERACTIVE", "never"},
    {"SSH_ASKPASS_REQUIRE", "never"},
}};

// glab's own credentials: its token variables, and every variable whose name starts with glabPrefix. glab
// keeps them; git, which has no use for them, never gets them.
inline constexpr std::array<std::string_view, 3> glabTokenVariables = {"GITLAB_TOKEN", "GITLAB_ACCESS_TOKEN",
                                                                       "OAUTH_TOKEN"};
inline constexpr std::string_view glabPrefix = "GLAB_";

// Adds noPromptDefaults where the keys are absent.
void noPrompt(Environment& environment);

// The environment git runs with: `base` alone (nothing of this process is added) without any provider key
// (key_free_env::withoutKeys) and without glab's credentials, made git-safe, with GIT_TERMINAL_PROMPT=0
// (overwriting) so that git never asks on a terminal, and the other no-prompt defaults where absent. HOME,
// the SSH agent, proxies and the locale stay.
Environment gitEnvironment(Environment base);
// The same with PATH set to the search folders joined with ":".
Environment gitEnvironment(Environment base, const std::vector<std::string>& dirs);

// The environment glab runs with: `base` without NO_PROMPT and without any provider key (glab's own
// credentials stay), PATH the search folders joined with ":",
// glabEnv over it, glabQuiet where absent, made git-safe for the git that glab runs, noPrompt, and
// `extra` (GITLAB_HOST when a host was moved there) over everything.
Environment glabEnvironment(Environment base, const std::vector<std::string>& dirs, const Environment& extra);

}  // namespace quv::workflow::gitlab
