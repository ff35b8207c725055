// What the new-project form may offer before anything is made: the hosts glab is signed in to, the host to
// use, the signed-in user with the two rights, and the groups that take projects or subgroups.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "engine/workflow/newproject/workflow_new.h"
#include "engine/workflow/newproject/workflow_new_env.h"

namespace quv::workflow::workflow_new {

// Reads only `glabFound`, `hosts` and `gitlab` of the environment, and of the host's platform `user()` then
// `groups()`; writes nothing. Never fails: what went wrong is the one line `problem`, with everything read so
// far kept. A `host` given and not empty is used as it is; else the one host glab is signed in to. With
// several hosts and none given it returns them with `host` empty and no problem, for the form to ask.
Options options(const Env& env, const std::optional<std::string>& host, std::stop_token stop = {});

}  // namespace quv::workflow::workflow_new
