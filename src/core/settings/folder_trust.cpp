/*
 * Keeps the trusted folders in a JSON file, answers whether a path lies in one, and lists what a
 * folder's own settings would run. remember and isTrusted both pass their path through clean, so a
 * folder reached by a link is stored and compared by its real location. Questions read the file
 * afresh, while changes rewrite the whole list under DataFileLock. read and write take no lock
 * themselves; the changing methods hold it around them.
 */
#include "core/settings/folder_trust.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "core/settings/data_file_lock.h"
#include "core/settings/settings_stack.h"
#include "engine/base/ids.h"
#include "engine/foundation/path_resolution.h"
#include "engine/policy/prompts/project_context.h"

namespace quv {
namespace {

// Absolute and lexically clean; links are not looked at.
std::string standardized(std::string_view path) {
  if (path.starts_with('/')) return path_resolution::clean(path);
  std::string base = "/";
  // With a null buffer getcwd allocates the text, hence the free after copying. If it fails, the
  // base stays "/" and the result is still absolute.
  if (char* cwd = ::getcwd(nullptr, 0)) {
    base = cwd;
    ::free(cwd);
  }
  return path_resolution::clean(base + "/" + std::string(path));
}

std::optional<std::string> realPath(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

std::string joined(const std::string& folder, std::string_view tail) {
  if (tail.empty()) return folder;
  // The root already ends in a slash, so adding another would give "//tail".
  return folder == "/" ? "/" + std::string(tail) : folder + "/" + std::string(tail);
}

std::optional<JSONValue> readObject(const std::filesystem::path& file) {
  auto bytes = files::readRegularFile(file);
  if (!bytes) return std::nullopt;
  auto parsed = JSONValue::parse(*bytes);
  if (!parsed || !parsed->isObject()) return std::nullopt;
  return std::move(*parsed);
}

// Searches objects and arrays at every depth. A protected key counts by its name alone, whatever
// its value; plain texts, numbers and truth values never count.
bool hit(const JSONValue& value) {
  if (const JSONObject* object = value.asObject()) {
    for (const auto& [key, member] : *object) {
      if (SettingsStack::isProtectedRoot(key) || SettingsStack::isProtectedKey(key) || hit(member)) return true;
    }
    return false;
  }
  if (const JSONArray* array = value.asArray()) {
    return std::any_of(array->begin(), array->end(), [](const JSONValue& element) { return hit(element); });
  }
  return false;
}

std::size_t markdownFiles(const std::filesystem::path& folder) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return 0;
  std::size_t count = 0;
  while (const dirent* entry = ::readdir(listing)) {
    // Counts by name only and does not descend into subfolders.
    if (std::string_view(entry->d_name).ends_with(".md")) ++count;
  }
  ::closedir(listing);
  return count;
}

}  // namespace

FolderTrust::FolderTrust(const std::filesystem::path& root, std::string home)
    : folder_(root), path_(root / fileName), home_(std::move(home)) {}

std::string FolderTrust::clean(std::string_view path) {
  const std::string standard = standardized(path);
  // The longest prefix that exists gets its links resolved; the missing rest is kept.
  std::string head = standard;
  std::string tail;
  for (;;) {
    // If /t/link points to /data and new/x does not exist, /t/link/new/x fails twice, moving "x"
    // and then "new" into tail; /t/link then resolves and the result is /data/new/x.
    if (auto real = realPath(head)) return joined(*real, tail);
    // Stops the loop when not even the root resolves, as there is nothing left to cut off.
    if (head == "/") return standard;
    const std::size_t slash = head.rfind('/');
    const std::string name = head.substr(slash + 1);
    tail = tail.empty() ? name : name + "/" + tail;
    head = slash == 0 ? "/" : head.substr(0, slash);
  }
}

std::string FolderTrust::root(std::string_view picked) {
  const std::string folder = standardized(picked);
  // Links stay as written here; remember and isTrusted resolve them later through clean.
  return project_context::gitRoot(folder).value_or(folder);
}

bool FolderTrust::isSessionOnly(std::string_view path) const {
  const std::string cleaned = clean(path);
  // Both sides are cleaned, so a link to the home folder is recognised as home.
  return cleaned == clean(home_) || cleaned == "/";
}

std::vector<std::string> FolderTrust::read() const {
  auto bytes = files::readRegularFile(path_);
  if (!bytes) return {};
  auto parsed = JSONValue::parse(*bytes);
  if (!parsed) return {};
  const JSONValue* trusted = parsed->find("trusted");
  if (trusted == nullptr || !trusted->isArray()) return {};
  std::vector<std::string> list;
  for (const JSONValue& entry : *trusted->asArray()) {
    // One entry that is not text voids the whole list, so no folder counts as trusted.
    if (!entry.isString()) return {};
    list.push_back(*entry.asString());
  }
  return list;
}

std::vector<std::string> FolderTrust::list() const { return read(); }

bool FolderTrust::isTrusted(std::string_view path) const {
  const std::string cleaned = clean(path);
  for (const std::string& entry : read()) {
    // Stored entries are only tidied as text, not resolved again. If a trusted folder is later
    // replaced by a link, the asked path resolves to the target and the old entry does not cover
    // it.
    const std::string stored = standardized(entry);
    // The closing slash keeps the match on whole folder names: /a/b covers /a/b/c but not /a/bc.
    const std::string prefix = stored.ends_with('/') ? stored : stored + "/";
    if (cleaned == stored || cleaned.starts_with(prefix)) return true;
  }
  return false;
}

TrustCheck FolderTrust::check() const {
  // Captures a copy of the object, so the gate may outlive the FolderTrust it came from.
  return [trust = *this](const std::string& folder) { return trust.isTrusted(folder); };
}

std::expected<void, files::FileError> FolderTrust::write(const std::vector<std::string>& list) const {
  JSONArray entries(list.begin(), list.end());
  std::string bytes;
  JSONValue(JSONObject{{"trusted", JSONValue(std::move(entries))}}).appendPrettyJSON(bytes);
  bytes.push_back('\n');
  // A fresh UUID keeps two writes from sharing a temporary file.
  const std::string tempName = ".trusted-" + ids::uuidUpper() + ".json";
  return files::writeAtomicallyVia(path_, tempName, bytes, 0600);
}

std::expected<void, files::FileError> FolderTrust::remember(std::string_view path) const {
  // Reports success although nothing is stored, so success does not prove that the folder is now
  // in the list.
  if (isSessionOnly(path)) return {};
  const std::string cleaned = clean(path);
  // Must come before the lock: with the folder missing, DataFileLock would take only the mutex and
  // other processes would not be held off.
  if (auto made = ensureDataFolder(folder_); !made) return std::unexpected(made.error());
  DataFileLock turn(path_);
  // Read inside the lock, so an entry another process has just added is kept when the list is
  // written back.
  std::vector<std::string> list = read();
  for (const std::string& entry : list) {
    if (standardized(entry) == cleaned) return {};
  }
  list.push_back(cleaned);
  return write(list);
}

std::expected<void, files::FileError> FolderTrust::remove(std::string_view path) const {
  DataFileLock turn(path_);
  std::vector<std::string> list = read();
  // Compares the raw text without cleaning, so pass an entry as list returns it: "/a/b/" does not
  // remove "/a/b". Repeated equal entries all go at once.
  const auto kept = std::erase(list, std::string(path));
  if (kept == 0) return {};
  return write(list);
}

std::expected<void, files::FileError> FolderTrust::removeAll() const {
  if (auto made = ensureDataFolder(folder_); !made) return std::unexpected(made.error());
  DataFileLock turn(path_);
  // Writes without reading first, so it also works when the present file cannot be decoded.
  return write({});
}

std::vector<std::string> FolderTrust::notes(std::string_view folder) {
  const std::filesystem::path settings = std::filesystem::path(std::string(folder)) / ".quv";
  std::vector<std::string> notes;
  for (std::string_view name : {std::string_view("config.json"), std::string_view("config.local.json")}) {
    auto object = readObject(settings / std::string(name));
    if (!object) continue;
    // The permission and model notes come from config.local.json alone; hooks, servers and lsp are
    // looked for in both files.
    const bool local = name == "config.local.json";
    if (local && std::any_of(localPermissionKeys.begin(), localPermissionKeys.end(),
                             [&](std::string_view key) { return object->find(key) != nullptr; })) {
      notes.push_back("권한 설정 (" + std::string(name) + ")");
    }
    if (local && (object->find("model") != nullptr || hasModelServerKeys(*object))) {
      notes.push_back("모델·서버·키 설정 (" + std::string(name) + ")");
    }
    if (object->find("hooks") != nullptr) notes.push_back("hooks (에이전트 이벤트마다 실행하는 명령)");
    if (const JSONValue* servers = object->find("mcp_servers");
        servers && servers->isArray() && !servers->asArray()->empty()) {
      std::vector<std::string> names;
      for (const JSONValue& server : *servers->asArray()) {
        const JSONValue* serverName = server.find("name");
        if (serverName && serverName->isString() && !serverName->asString()->empty()) {
          names.push_back(*serverName->asString());
        }
      }
      // Sorting makes the note independent of the order in the file, so the same servers listed as
      // b, a and a, b give equal notes that merge below.
      std::sort(names.begin(), names.end());
      std::string note = "MCP 서버: ";
      // With no usable name the count stands in: three unnamed servers give "MCP 서버: 3개".
      if (names.empty()) {
        note += std::to_string(servers->asArray()->size()) + "개";
      } else {
        for (std::size_t i = 0; i < names.size(); ++i) note += (i ? ", " : "") + names[i];
      }
      notes.push_back(std::move(note));
    }
    if (object->find("lsp") != nullptr) notes.push_back("언어 서버 명령 (lsp)");
  }
  if (const std::size_t agents = markdownFiles(settings / "agents"); agents > 0) {
    notes.push_back("에이전트: " + std::to_string(agents) + "개");
  }
  std::vector<std::string> unique;
  for (auto& note : notes) {
    // Keeps the first of equal notes in its place, so hooks in both files give one line without
    // disturbing the order.
    if (std::find(unique.begin(), unique.end(), note) == unique.end()) unique.push_back(std::move(note));
  }
  return unique;
}

std::string FolderTrust::message(std::string_view root, const std::vector<std::string>& notes) {
  std::string text(root);
  text += "\n\n";
  text += "직접 만들었거나 믿을 수 있는 프로젝트입니까? (내 코드, 잘 알려진 오픈 소스, 팀의 작업 등) ";
  text += "아니라면 먼저 폴더의 내용을 살펴보세요.\n\n";
  text += "quv가 이 폴더의 파일을 읽고 바꾸고, 승인한 명령을 실행할 수 있습니다.";
  if (!notes.empty()) {
    text += "\n\n이 폴더의 .quv/ 설정도 사용자 권한으로 실행됩니다:\n";
    // The separator goes before each note but the first, so the text ends without a line break.
    for (std::size_t i = 0; i < notes.size(); ++i) text += (i ? "\n· " : "· ") + notes[i];
  }
  return text;
}

bool FolderTrust::hasModelServerKeys(const JSONValue& object) {
  const JSONObject* members = object.asObject();
  if (members == nullptr) return hit(object);
  for (const auto& [key, member] : *members) {
    // The exemption covers the top level only; the same names deeper down get the ordinary test in
    // hit.
    if (std::find(localPermissionKeys.begin(), localPermissionKeys.end(), key) != localPermissionKeys.end()) continue;
    if (SettingsStack::isProtectedRoot(key) || SettingsStack::isProtectedKey(key) || hit(member)) return true;
  }
  return false;
}

}  // namespace quv
