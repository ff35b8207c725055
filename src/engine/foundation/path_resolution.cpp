/*
 * Turns a path as written into an absolute one by text alone, apart from home folder lookups in
 * the environment and the password database. resolve runs absolute first, which expands "~" and
 * joins to the base, and then clean; the other way round, clean would give a relative path a
 * leading slash and the base would be lost.
 */
#include "engine/foundation/path_resolution.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quv::path_resolution {

namespace {

std::optional<std::string> passwordHome(const char* user) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A null user means the user id of this process. The reentrant calls put their strings in
  // buffer, so pw_dir is copied out before buffer goes.
  const int rc = user ? ::getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found)
                      : ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (rc != 0 || !found || !found->pw_dir || !*found->pw_dir) return std::nullopt;
  return std::string(found->pw_dir);
}

}  // namespace

std::string currentHome() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  return passwordHome(nullptr).value_or("/");
}

std::optional<std::string> homeOf(std::string_view user) {
  // A name with a null byte would be cut short there by c_str() and could find another user.
  if (user.empty() || user.find('\0') != std::string_view::npos) return std::nullopt;
  return passwordHome(std::string(user).c_str());
}

std::string absolute(std::string_view path, std::string_view base, std::string_view home) {
  std::string expanded(path);
  if (!path.empty() && path.front() == '~') {
    const std::size_t slash = path.find('/');
    // For "~ann/src" slash is 4, so user is the 3 characters "ann" and rest is "/src".
    const std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    if (user.empty()) {
      expanded = std::string(home) + std::string(rest);
    } else if (auto other = homeOf(user)) {
      expanded = *other + std::string(rest);
    }
  }
  if (!expanded.empty() && expanded.front() == '/') return expanded;
  if (expanded.empty()) return std::string(base);
  return std::string(base) + "/" + expanded;
}

std::string clean(std::string_view path) {
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view piece = path.substr(start, slash - start);
    if (piece == "..") {
      // "/a/../../b" drops "a", finds nothing left to drop and gives "/b".
      if (!kept.empty()) kept.pop_back();
    } else if (!piece.empty() && piece != ".") {
      kept.push_back(piece);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto piece : kept) {
    out += '/';
    out += piece;
  }
  return out.empty() ? "/" : out;
}

std::string resolve(std::string_view path, std::string_view base, std::string_view home) {
  return clean(absolute(path, base, home));
}

}  // namespace quv::path_resolution
