#include "engine/foundation/tool_context.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quv {

namespace {

std::optional<std::string> homeOf(const std::string& user) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  int rc = user.empty() ? ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)
                        : ::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
  if (rc != 0 || !found || !found->pw_dir) return std::nullopt;
  return std::string(found->pw_dir);
}

std::optional<std::string> currentHome() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  return homeOf("");
}

// "~" and "~/x" name the user's home folder, "~name/x" that user's; an unknown user stays as written.
std::string expandTilde(std::string_view path) {
  if (path.empty() || path.front() != '~') return std::string(path);
  std::size_t slash = path.find('/');
  std::string user(path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
  std::optional<std::string> home = user.empty() ? currentHome() : homeOf(user);
  if (!home) return std::string(path);
  return *home + std::string(slash == std::string_view::npos ? std::string_view() : path.substr(slash));
}

// Removes "." and empty components and resolves ".." against the components before it; ".." above
// the root stays at the root.
std::filesystem::path standardised(const std::string& absolute) {
  std::vector<std::string_view> parts;
  std::string_view rest(absolute);
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? std::filesystem::path("/") : std::filesystem::path(out);
}

}  // namespace

std::filesystem::path ToolContext::resolve(std::string_view path) const {
  std::string expanded = expandTilde(path);
  if (!expanded.empty() && expanded.front() == '/') return standardised(expanded);
  std::error_code ec;
  std::filesystem::path absoluteCwd = cwd.is_absolute() ? cwd : std::filesystem::absolute(cwd, ec);
  std::string base = ec ? cwd.string() : absoluteCwd.string();
  if (expanded.empty()) return standardised(base);
  return standardised(base + "/" + expanded);
}

}  // namespace quv
