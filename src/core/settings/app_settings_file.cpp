/*
 * Loads, edits and rewrites one JSON settings file. The edits here run through updateIf(), which
 * checks links, makes the folder, takes the lock, loads, runs the change and writes, in that
 * order; a failure before the write leaves the file as it was. Plain reads call load() and take no
 * lock. load() and write() check links themselves, so a direct call to either is covered too.
 */
#include "core/settings/app_settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "core/settings/app_preferences.h"
#include "core/settings/data_file_lock.h"
#include "core/settings/settings_file_read.h"
#include "engine/base/ids.h"
#include "engine/base/text.h"

namespace quv {

namespace fs = std::filesystem;

namespace {

// Puts the value at path[depth...] inside `object`; see set().
void put(JSONObject& object, const SettingsKeyPath& path, std::size_t depth, const std::optional<JSONValue>& value) {
  const std::string& name = path[depth];
  // Each call handles one name, so depth stays below path.size(). For the path a, b and the value
  // 1, {"a":5} becomes {"a":{"b":1}}, as a member that is no object is replaced; with no value,
  // {"a":{"b":1}} becomes {}.
  if (depth + 1 == path.size()) {
    if (value) {
      object.insert_or_assign(name, *value);
    } else {
      object.erase(name);
    }
    return;
  }
  JSONObject child;
  if (auto member = object.find(name); member != object.end() && member->second.isObject()) {
    // Moved rather than copied, so the member is left hollow until the code after the recursion
    // erases or overwrites it.
    child = std::move(*member->second.asObject());
  }
  put(child, path, depth + 1, value);
  if (!value && child.empty()) {
    object.erase(name);
  } else {
    object.insert_or_assign(name, JSONValue(std::move(child)));
  }
}

// Begins with a Korean subject particle, so it reads as a sentence only when it directly follows
// the path.
constexpr std::string_view linkRefused = "이 심볼릭 링크라서 읽거나 쓰지 않습니다(작업 폴더 밖의 파일을 바꾸지 않게)";

}  // namespace

std::string AppSettingsFile::LoadError::describe() const {
  switch (kind) {
    case Kind::unreadable: return "settings.json could not be read: " + detail;
    case Kind::symbolicLink: return detail + std::string(linkRefused);
    case Kind::notAnObject: return "settings.json must hold one JSON object";
  }
  return detail;
}

std::string AppSettingsFile::Failure::describe() const {
  // One generic visitor serves all alternatives, so a type added to the variant must have a
  // describe() or this stops compiling.
  return std::visit([](const auto& e) -> std::string { return e.describe(); }, value);
}

AppSettingsFile::AppSettingsFile(const fs::path& root) : url_(root / userFileName), folderMode_(0700) {}

AppSettingsFile::AppSettingsFile(fs::path url, std::vector<fs::path> noLinks)
    : url_(std::move(url)), noLinks_(std::move(noLinks)) {}

AppSettingsFile AppSettingsFile::projectLocal(const fs::path& project) {
  const fs::path folder = project / ".quv";
  // Both paths are listed because lstat on the file alone follows a link at the folder: a linked
  // .quv would go unnoticed.
  return AppSettingsFile(folder / "config.local.json", {folder, folder / "config.local.json"});
}

std::expected<void, AppSettingsFile::LoadError> AppSettingsFile::checkLinks() const {
  for (const fs::path& path : noLinks_) {
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. A path that does not exist
    // passes, so a first write can create it.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return std::unexpected(LoadError::symbolicLink(path.string()));
    }
  }
  return {};
}

std::expected<JSONObject, AppSettingsFile::LoadError> AppSettingsFile::load() const {
  if (auto linked = checkLinks(); !linked) return std::unexpected(linked.error());
  auto bytes = settings_file::read(url_);
  if (!bytes) return std::unexpected(LoadError::unreadable(bytes.error().describe()));
  // The result has two levels: the outer one holds a read error, the inner one is empty when there
  // is no file.
  if (!*bytes) return JSONObject{};
  const std::string& textBytes = **bytes;
  if (!text::isValidUTF8(textBytes)) return std::unexpected(LoadError::unreadable("the file is not UTF-8 text"));
  if (text::isBlank(textBytes)) return JSONObject{};
  auto value = JSONValue::parse(textBytes);
  if (!value) return std::unexpected(LoadError::unreadable("not valid JSON"));
  if (const JSONObject* object = value->asObject()) return *object;
  // Null counts as empty, but an array, number or text is an error, so an edit never replaces such
  // content.
  if (value->isNull()) return JSONObject{};
  return std::unexpected(LoadError::notAnObject());
}

AppSettingsFile::Result<void> AppSettingsFile::ensureFolder() const {
  const fs::path folder = url_.parent_path();
  if (folder.empty()) return {};
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return {};
  std::error_code error;
  // Missing ancestors get the default mode; folderMode_ applies to the last folder alone, and not
  // to one that already exists.
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), error);
  if (error) return std::unexpected(Failure(files::FileError{error.value(), folder.parent_path(), "mkdir: " + files::errorText(error.value())}));
  // EEXIST counts as success because another process may make the folder between the stat and this
  // call.
  if (::mkdir(folder.c_str(), folderMode_.value_or(0777)) != 0 && errno != EEXIST) {
    // Saved first, since building the error below may itself change errno.
    const int code = errno;
    return std::unexpected(Failure(files::FileError{code, folder, "mkdir: " + files::errorText(code)}));
  }
  return {};
}

AppSettingsFile::Result<void> AppSettingsFile::write(const JSONObject& object) const {
  if (auto linked = checkLinks(); !linked) return std::unexpected(Failure(linked.error()));
  std::string bytes;
  // Serialised in full before anything touches the disk, so a value JSON cannot express, such as
  // infinity, fails with the old file intact.
  if (!JSONValue(object).appendPrettyJSON(bytes)) {
    return std::unexpected(Failure(files::FileError{EINVAL, url_, "write: the settings hold a number JSON cannot write"}));
  }
  bytes.push_back('\n');
  if (auto made = ensureFolder(); !made) return made;
  const std::string tempName = ".settings-" + ids::uuidUpper() + ".json";
  if (auto written = files::writeAtomicallyVia(url_, tempName, bytes, 0600); !written) return std::unexpected(Failure(written.error()));
  return {};
}

AppSettingsFile::Result<void> AppSettingsFile::update(const std::function<void(JSONObject&)>& change) const {
  auto done = updateIf([&](JSONObject& object) -> Result<bool> {
    change(object);
    return true;
  });
  if (!done) return std::unexpected(done.error());
  return {};
}

AppSettingsFile::Result<bool> AppSettingsFile::updateIf(const std::function<Result<bool>(JSONObject&)>& change) const {
  if (auto linked = checkLinks(); !linked) return std::unexpected(Failure(linked.error()));
  // Comes before the lock because the lock is taken on the folder, which must exist by then.
  if (auto made = ensureFolder(); !made) return std::unexpected(made.error());
  // Held until the function returns. Loading before this point would let another writer's edit
  // slip in between and be overwritten.
  auto turn = StrictFileLock::take(url_);
  if (!turn) return std::unexpected(Failure(turn.error()));
  auto object = load();
  if (!object) return std::unexpected(Failure(object.error()));
  auto decided = change(*object);
  // Covers both a failure and a plain false; the changes made so far live only in the local object
  // and are dropped.
  if (!decided || !*decided) return decided;
  if (auto written = write(*object); !written) return std::unexpected(written.error());
  return true;
}

AppSettingsFile::Result<void> AppSettingsFile::set(const SettingsKeyPath& path,
                                                   const std::optional<JSONValue>& value) const {
  // put() reads path[0] straight away, so an empty path has to stop here.
  if (path.empty()) throw std::invalid_argument("AppSettingsFile::set needs a key path");
  return update([&](JSONObject& object) { put(object, path, 0, value); });
}

void AppSettingsFile::migrateStartMode(UserDefaults& defaults) const {
  const auto stored = defaults.text(app_preferences::defaultModeKey);
  if (!stored) return;
  auto current = load();
  // A failed load enters this branch too. If update() then fails as well, the early return keeps
  // the key for the next start. A text that fromRaw rejects skips the move and its key is removed
  // below.
  if (!current || !current->contains("permissionMode")) {
    if (permission_mode::fromRaw(*stored)) {
      auto moved = update([&](JSONObject& object) {
        // Another writer may have set one since; its choice stands.
        if (!object.contains("permissionMode")) object.insert_or_assign("permissionMode", JSONValue(*stored));
      });
      if (!moved) return;
    }
  }
  defaults.remove(app_preferences::defaultModeKey);
}

AppSettingsFile::Result<std::vector<MCPServerConfig>> AppSettingsFile::mcpServers() const {
  auto object = load();
  if (!object) return std::unexpected(Failure(object.error()));
  std::optional<JSONValue> section;
  if (auto it = object->find("mcp_servers"); it != object->end()) section = it->second;
  auto servers = mcp_config::parse(section);
  if (!servers) return std::unexpected(Failure(servers.error()));
  return std::move(*servers);
}

AppSettingsFile::Result<void> AppSettingsFile::save(const std::vector<MCPServerConfig>& servers) const {
  return update([&](JSONObject& object) {
    if (servers.empty()) {
      object.erase("mcp_servers");
      return;
    }
    JSONArray list;
    for (const MCPServerConfig& server : servers) list.push_back(server.json());
    object["mcp_servers"] = JSONValue(std::move(list));
  });
}

}  // namespace quv
