// The glab runner: glab looked up anew on every call in the search folders (the process PATH, the login
// shell's, the user tool folders), run with the complete non-interactive glab environment.
#pragma once

#include <functional>
#include <string>

#include "engine/proc/process_spawn.h"
#include "engine/workflow/gitlab/gitlab_output.h"

namespace quv::workflow::gitlab {

using LoginPath = std::function<std::string()>;

// glab alone: `environment` is the base of every call's environment (callers pass the process environment)
// and its PATH the first search folders; `loginPath` is asked on every call. A "--hostname" that glab would
// not honour moves into GITLAB_HOST (hostPortArgs). No glab gives `notInstalled`.
Runner glabRunner(Environment environment, LoginPath loginPath, RunOptions options = {});

// The runner the GitLab client uses: glabRunner (by default with the login shell's PATH read once per
// process) in placeholderFallback over the working folder's remote.
Runner execRunner(Environment environment);
Runner execRunner(Environment environment, LoginPath loginPath, RunOptions options = {});

}  // namespace quv::workflow::gitlab
