/*
 * Finds out which GitLab host and project a folder belongs to by asking git for a remote's URL and
 * cutting it apart. remoteURL picks the remote, and remoteHost and remotePath pass its URL to the
 * matching parser. Both parsers take two forms, a URL with "://" and the scp form, and try the
 * first one first, since a scheme's own colon would otherwise pass for the scp separator. Failures
 * travel as an empty optional inside and leave as the empty text.
 */
#include "engine/workflow/gitlab/gitlab_remote.h"

#include <vector>

#include "engine/base/text.h"
#include "engine/workflow/gitlab/gitlab_git.h"

namespace quv::workflow::gitlab {
namespace {

std::string_view trimmed(std::string_view text) { return text::trim(text, text::TrimSet::whitespacesAndNewlines); }

// The scp form's "user@host" before its first ":"; nothing when the text has no such form.
std::optional<std::size_t> scpColon(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  // A slash before the colon means a path, not a host: "./a:b" is no scp form.
  if (url.substr(0, colon).find('/') != std::string_view::npos) return std::nullopt;
  return colon;
}

// git's trimmed standard output; nothing when git is missing, cannot start or ends with a non-zero status.
std::optional<std::string> answer(const std::vector<std::string>& args,
                                  const std::optional<std::filesystem::path>& directory, std::stop_token stop) {
  auto ran = git(args, directory, currentEnvironment(), std::move(stop));
  if (!ran || ran->status != 0) return std::nullopt;
  return std::string(trimmed(text::repairUTF8(ran->out)));
}

std::optional<std::string> remoteURL(const std::optional<std::filesystem::path>& directory, std::stop_token stop) {
  // Any failure here, not just a missing origin, leads on to the list of remotes.
  if (auto origin = answer({"remote", "get-url", "origin"}, directory, stop)) return origin;
  const auto names = answer({"remote"}, directory, stop);
  if (!names) return std::nullopt;
  const std::vector<std::string_view> pieces =
      text::splitLines(*names, text::LineBreaks::everyLineFeed, text::EmptyPieces::drop);
  for (std::string_view line : pieces) {
    const std::string_view name = trimmed(line);
    if (name.empty()) continue;
    // A name is one run without white space; git prints one a line.
    const std::size_t space = name.find_first_of(" \t");
    // The first name settles it; when its URL cannot be read, later remotes are not tried.
    return answer({"remote", "get-url", std::string(name.substr(0, space))}, directory, stop);
  }
  return std::nullopt;
}

}  // namespace

std::string remoteURLHost(std::string_view url) {
  url = trimmed(url);
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    const std::string_view rest = url.substr(scheme + 3);
    // The authority is cut off first, so that an "@" or ":" further along in the path cannot be
    // taken for part of the host.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // The last "@" ends the user information, which may itself hold one.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // From "git@host:2222" an ssh URL gives "host"; under another scheme the port stays.
    if (url.starts_with("ssh://")) authority = authority.substr(0, authority.find(':'));
    return std::string(authority);
  }
  const auto colon = scpColon(url);
  if (!colon) return {};
  std::string_view host = url.substr(0, *colon);
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  return std::string(host);
}

std::string remoteURLPath(std::string_view url) {
  url = trimmed(url);
  std::string_view path;
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    const std::string_view rest = url.substr(scheme + 3);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    path = rest.substr(slash + 1);
    // find_first_of gives npos when there is no query or fragment, and substr then keeps the whole
    // path.
    path = path.substr(0, path.find_first_of("?#"));
  } else {
    const auto colon = scpColon(url);
    if (!colon) return {};
    path = url.substr(*colon + 1);
  }
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  // Must follow the slash trimming: "team/app.git/" ends in ".git" only once its last slash is
  // gone, and then gives "team/app".
  if (path.ends_with(".git")) path.remove_suffix(4);
  // A single piece such as "app" names no namespace, so it does not count as a project path.
  if (path.find('/') == std::string_view::npos) return {};
  return std::string(path);
}

std::string remoteHost(const std::optional<std::filesystem::path>& directory, std::stop_token stop) {
  const auto url = remoteURL(directory, std::move(stop));
  return url ? remoteURLHost(*url) : std::string();
}

std::string remotePath(const std::optional<std::filesystem::path>& directory, std::stop_token stop) {
  const auto url = remoteURL(directory, std::move(stop));
  return url ? remoteURLPath(*url) : std::string();
}

}  // namespace quv::workflow::gitlab
