// The GitLab host and the project path of a working folder, read from its git remote: "origin", else the
// first remote git lists. At most three git runs, no caching, never an error: anything unusual gives the
// empty text.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quv::workflow::gitlab {

// The host of a remote URL: the authority after "://" without user information (an ssh:// port dropped, any
// other scheme's kept, so https on 8443 gives "host:8443"), or the host of the scp form "user@host:path";
// the empty text for anything else.
std::string remoteURLHost(std::string_view url);
// The project path of a remote URL ("group/sub/project"): slashes trimmed, a final ".git" removed; the empty
// text unless it still holds a namespace and a name.
std::string remoteURLPath(std::string_view url);

// The host and the path of `directory`'s remote (none: this process's folder), by git with this process's
// environment.
std::string remoteHost(const std::optional<std::filesystem::path>& directory, std::stop_token stop = {});
std::string remotePath(const std::optional<std::filesystem::path>& directory, std::stop_token stop = {});

}  // namespace quv::workflow::gitlab
