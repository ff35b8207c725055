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

// The AWS credential variables (besides what their names say of most of them).
inline constexpr std::array<std::string_view, 4> awsCredentialVariables = {
    "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN", "AWS_SECURITY_TOKEN"};
// Whether the name says the variable holds a credential, in any letter case: it ends in "_API_KEY",
// "_TOKEN" or "_PASSWORD" (or is that word alone), holds "SECRET" or "OAUTH", or is an AWS credential
// variable. Neither git nor glab gets such a variable, unless it is one they keep (childKeeps, and for glab
// its own credentials and GITLAB_HOST).
bool namesCredential(std::string_view name);
// What git and glab keep whatever the names say: the SSH agent's socket, HOME, the user's own ssh and
// askpass programs; and the locale (LANG, LANGUAGE, LC_*) and proxy (*_proxy, *_PROXY) variables.
inline constexpr std::array<std::string_view, 5> childKeeps = {"SSH_AUTH_SOCK", "HOME", "GIT_SSH_COMMAND", "GIT_SSH",
                                                               "GIT_ASKPASS"};

// Adds noPromptDefaults where the keys are absent.
void noPrompt(Environment& environment);

// The environment git runs with: `base` alone (nothing of this process is added) without any provider key
// (key_free_env::withoutKeys), without glab's credentials and without any other credential
// (namesCredential), made git-safe, with GIT_TERMINAL_PROMPT=0 (overwriting) so that git never asks on a
// terminal, and the other no-prompt defaults where absent. HOME, the SSH agent, the user's ssh and askpass
// programs, proxies and the locale stay.
Environment gitEnvironment(Environment base);
// The same with PATH set to the search folders joined with ":".
Environment gitEnvironment(Environment base, const std::vector<std::string>& dirs);

// The environment glab runs with: `base` without NO_PROMPT, without any provider key and without any other
// credential (glab's own credentials and GITLAB_HOST stay), PATH the search folders joined with ":",
// glabEnv over it, glabQuiet where absent, made git-safe for the git that glab runs, noPrompt, and
// `extra` (GITLAB_HOST when a host was moved there) over everything.
Environment glabEnvironment(Environment base, const std::vector<std::string>& dirs, const Environment& extra);

}  // namespace quv::workflow::gitlab
