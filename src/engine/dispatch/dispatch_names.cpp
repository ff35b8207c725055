/*
 * Checks and derives the names, ids and addresses under which this installation and its sessions
 * appear to the dispatch service. The name rules share one scanner, followsRule, and workspaceName
 * passes its result through isValidName, so a derived name obeys the same rule as one from the
 * settings. Only pathHash, for a relative folder, and deviceID depend on the system's state.
 */
#include "engine/dispatch/dispatch_names.h"

#include <cerrno>
#include <system_error>

#include "engine/base/ids.h"
#include "engine/base/sha256.h"
#include "engine/base/text.h"
#include "engine/net/strict_url.h"

namespace quv::dispatch {

namespace {

bool isASCIILetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isLower(char32_t c) { return c >= 'a' && c <= 'z'; }
bool isNameMark(char32_t c) { return c == '.' || c == '_' || c == '-'; }

// 1 to 64 scalars, the first passing `first` and every one passing `every`.
template <class First, class Every>
bool followsRule(std::string_view name, First first, Every every) {
  if (name.empty()) return false;
  std::size_t count = 0;
  for (std::size_t at = 0; at < name.size();) {
    const text::ScalarAt s = text::scalarAt(name, at);
    if (count == 0 && !first(s.scalar)) return false;
    // The count grows only after a scalar has passed, so 64 scalars are accepted and the 65th
    // fails.
    if (!every(s.scalar) || ++count > nameMax) return false;
    at += s.length;
  }
  return true;
}

// An absent key, null and "" all give an empty name, meaning none is set. A value that is no
// string fails like a badly formed name.
std::expected<std::string, MCPConfigError> nameAt(const JSONObject& settings, std::string_view key) {
  auto found = settings.find(std::string(key));
  if (found == settings.end() || found->second.isNull()) return std::string();
  const std::string* name = found->second.asString();
  if (name && (name->empty() || isValidName(*name))) return *name;
  return std::unexpected(MCPConfigError{"settings.json \"" + std::string(key) + "\": " + std::string(nameRule)});
}

}  // namespace

std::optional<std::string> presenceURL(std::string_view serverURL) {
  auto parts = strict_url::parse(serverURL);
  if (!parts || parts->host.empty()) return std::nullopt;
  std::string_view path = parts->path;
  // The slash must go first, or "/mcp/" would not match the next test. "/a/mcp/" becomes
  // "/a/v1/presence", and "/mcp" becomes "/v1/presence".
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.ends_with("/mcp")) path.remove_suffix(4);
  // path is a view into parts->path, so it is copied into a new string before that member is
  // overwritten.
  parts->path = std::string(path) + "/v1/presence";
  parts->query.reset();
  parts->fragment.reset();
  return strict_url::render(*parts);
}

bool isValidName(std::string_view name) {
  return followsRule(
      name, [](char32_t c) { return isASCIILetter(c) || isDigit(c); },
      [](char32_t c) { return isASCIILetter(c) || isDigit(c) || isNameMark(c); });
}

bool isValidPersona(std::string_view name) {
  return followsRule(
      name, [](char32_t c) { return isLower(c) || isDigit(c); },
      [](char32_t c) { return isLower(c) || isDigit(c) || c == '-'; });
}

std::string workspaceName(std::string_view folder) {
  std::string mapped;
  for (std::size_t at = 0; at < folder.size();) {
    const text::ScalarAt s = text::scalarAt(folder, at);
    const bool keep = isASCIILetter(s.scalar) || isDigit(s.scalar) || isNameMark(s.scalar);
    // The cast loses nothing, as only ASCII is kept. A character of several bytes becomes one "-",
    // so the cut below cannot split a character.
    mapped.push_back(keep ? static_cast<char>(s.scalar) : '-');
    at += s.length;
  }
  const std::size_t start = mapped.find_first_not_of("._-");
  if (start == std::string::npos) return {};
  // Leading marks are dropped before the cut and do not use up the 64 characters: ".my app"
  // becomes "my-app".
  std::string name = mapped.substr(start, nameMax);
  return isValidName(name) ? name : std::string();
}

std::string pathHash(const std::filesystem::path& folder) {
  std::filesystem::path absolute = folder;
  if (absolute.is_relative()) {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    // Without a readable current directory the folder is placed under "/", so a hash is still
    // produced.
    absolute = error ? std::filesystem::path("/") / folder : here / folder;
  }
  // Normalizing keeps a trailing slash, which is then removed so that "/a/b/" and "/a/b" hash
  // alike; the size test spares "/" itself.
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return SHA256::hex(text);
}

std::expected<std::pair<std::string, std::string>, MCPConfigError> names(const JSONObject& settings) {
  auto agent = nameAt(settings, agentKey);
  if (!agent) return std::unexpected(std::move(agent.error()));
  auto workspace = nameAt(settings, workspaceKey);
  if (!workspace) return std::unexpected(std::move(workspace.error()));
  return std::pair{std::move(*agent), std::move(*workspace)};
}

bool isDeviceID(std::string_view text) { return ids::isCanonicalLowerUUID(text); }

std::expected<std::string, files::FileError> deviceID(const std::filesystem::path& root) {
  const std::filesystem::path file = root / deviceIDFile;
  // A file that cannot be read or holds no valid id is treated like a missing one and leads to a
  // new id.
  if (auto stored = files::readRegularFile(file, 4096)) {
    const std::string_view id = text::trim(*stored, text::TrimSet::whitespacesAndNewlines);
    if (isDeviceID(id)) return std::string(id);
  }
  std::string id = ids::uuidLower();
  std::error_code error;
  std::filesystem::create_directories(root, error);
  if (error) return std::unexpected(files::FileError{error.value(), root, "mkdir: " + files::errorText(error.value())});
  // The new id is returned only once it is stored; otherwise the next start would announce a
  // different device.
  if (auto written = files::writeAtomically(file, id + "\n", 0600); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return id;
}

}  // namespace quv::dispatch
