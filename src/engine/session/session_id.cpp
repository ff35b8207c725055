/*
 * Turns a session id into the path of its folder, and gives nothing for an id that is not one
 * plain name or a path that passes through a link or a non-folder. folder() asks usable() first,
 * then checks the steps below the trusted folder.
 */
#include "engine/session/session_id.h"

#include <sys/stat.h>

#include <cerrno>

#include <string>

namespace quv::sessionid {

bool usable(std::string_view id) {
  if (id.empty() || id.front() == '.') return false;
  return id.find('/') == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

std::optional<std::filesystem::path> folder(const std::filesystem::path& sessionsFolder, std::string_view id,
                                            const std::filesystem::path& trusted) {
  if (!usable(id)) return std::nullopt;
  std::filesystem::path out = sessionsFolder / std::string(id);
  if (sessionsFolder.native() == trusted.native()) {
    // The store's own sessions folder: the session's folder is the one step below it to check.
    struct stat st {};
    // lstat sees the entry itself, so a link to a folder fails the S_ISDIR test below.
    if (::lstat(out.c_str(), &st) != 0) return errno == ENOENT ? std::optional(std::move(out)) : std::nullopt;
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
    return out;
  }
  // Worked out from the text alone: trusted "/s" and out "/s/a/x" give the steps "/s/a" and
  // "/s/a/x".
  const std::filesystem::path below = out.lexically_relative(trusted);
  if (below.empty() || *below.begin() == "..") return std::nullopt;
  std::filesystem::path at = trusted;
  for (const auto& part : below) {
    at /= part;
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT) break;  // nothing further down exists either
      return std::nullopt;
    }
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
  }
  return out;
}

}  // namespace quv::sessionid
