// glab's placeholders (":id", ":fullpath", … in a REST path) and the host option around them: glab expands a
// placeholder from the working folder's remote and ignores "--hostname" then, so the host moves into
// GITLAB_HOST; a call whose ":id" glab cannot expand is made once more with the project path spelled out.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/proc/process_spawn.h"
#include "engine/workflow/gitlab/gitlab_output.h"

namespace quv::workflow::gitlab {

struct HostPortArgs {
  std::vector<std::string> args;
  Environment extra;  // "GITLAB_HOST" when the host moved there
  friend bool operator==(const HostPortArgs&, const HostPortArgs&) = default;
};

// The first "--hostname" pair leaves the arguments for GITLAB_HOST when some argument holds a placeholder
// segment (":id", ":fullpath", ":group", ":namespace", ":repo", ":user", ":username", ":branch" at the start
// or after a "/", followed by "/" or the end) or the host holds a ":" (a port). Otherwise nothing changes.
HostPortArgs hostPortArgs(std::vector<std::string> args);

// Whether glab said it could not expand a placeholder (in either output, any letter case).
bool placeholderFailed(const Output& output);

// The arguments with every "projects/:id" (alone, or before "/" or "?") made "projects/" and the path
// percent-encoded (Unicode letters and digits and "-._~" stay, so "/" is "%2F"). Nothing for an empty or
// ill-formed path, no arguments, or when no argument changed.
std::optional<std::vector<std::string>> withRemotePath(const std::vector<std::string>& args, std::string_view path);

// The project path of a working folder (remotePath by default).
using RemotePathLookup =
    std::function<std::string(const std::optional<std::filesystem::path>& directory, std::stop_token stop)>;

// `runner`, with one more try of a call on "projects/:id…" that failed because glab could not expand the
// placeholder: on the folder's project path, whatever that try gives.
Runner placeholderFallback(Runner runner, RemotePathLookup remotePath);

}  // namespace quv::workflow::gitlab
