// AppSettingsFile: a settings file that the app itself edits (the user's settings.json in the app's data
// folder, a project's personal .quv/config.local.json), read as one JSON object and written whole, pretty
// and sorted, through a temporary file and a rename. Every edit goes through update(), which holds the
// file's turn (a mutex per file in this process, an flock on its folder across processes) around the
// read, the change and the write, so that two writers never lose each other's edit. Paths listed in
// `noLinks` are refused when they are symbolic links, before every read and write.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/settings/loaded_settings.h"
#include "core/settings/rule_list.h"
#include "core/settings/user_defaults.h"
#include "engine/base/files.h"
#include "engine/json/json_value.h"
#include "engine/mcp/mcp_config.h"
#include "engine/providers/user_model_row.h"

namespace quv {

struct UserModelList;  // model_settings.h

class AppSettingsFile {
 public:
  // The text of a settings file that does not exist yet, when the user opens it.
  static constexpr std::string_view templateText = "{\n  \"mcp_servers\": []\n}\n";
  static constexpr std::string_view userFileName = "settings.json";

  struct LoadError {
    enum class Kind { unreadable, symbolicLink, notAnObject };
    Kind kind = Kind::unreadable;
    std::string detail;  // unreadable: the reason; symbolicLink: the path

    static LoadError unreadable(std::string message) { return {Kind::unreadable, std::move(message)}; }
    static LoadError symbolicLink(std::string path) { return {Kind::symbolicLink, std::move(path)}; }
    static LoadError notAnObject() { return {Kind::notAnObject, {}}; }
    std::string describe() const;
    friend bool operator==(const LoadError&, const LoadError&) = default;
  };

  // What an operation fails with: a load error, a file error of the write (or of making the folder or
  // taking its lock), the "mcp_servers" section's first mistake, a rule list's, or a "models" list that
  // is no list.
  struct Failure {
    std::variant<LoadError, files::FileError, MCPConfigError, RuleFileError, UserModelRow::Invalid> value;
    Failure(LoadError e) : value(std::move(e)) {}
    Failure(files::FileError e) : value(std::move(e)) {}
    Failure(MCPConfigError e) : value(std::move(e)) {}
    Failure(RuleFileError e) : value(std::move(e)) {}
    Failure(UserModelRow::Invalid e) : value(std::move(e)) {}
    const LoadError* load() const { return std::get_if<LoadError>(&value); }
    const RuleFileError* rules() const { return std::get_if<RuleFileError>(&value); }
    std::string describe() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  template <class T>
  using Result = std::expected<T, Failure>;

  // The user's file, "settings.json" in the app's data folder; a folder made for it gets mode 0700.
  explicit AppSettingsFile(const std::filesystem::path& root);
  // Any other file; a folder made for it gets the default mode. A project's personal file is
  // <project>/.quv/config.local.json with `noLinks` the .quv folder and that file.
  AppSettingsFile(std::filesystem::path url, std::vector<std::filesystem::path> noLinks);
  // The project's personal file of a project folder.
  static AppSettingsFile projectLocal(const std::filesystem::path& project);

  const std::filesystem::path& url() const { return url_; }
  const std::vector<std::filesystem::path>& noLinks() const { return noLinks_; }

  // The file's object: a missing or blank file and a JSON null are an empty object.
  std::expected<JSONObject, LoadError> load() const;
  // Replaces the file with the object (mode 0600), making its folder when missing. A failed write leaves
  // the old file as it was. Edits go through update(); this is its last step.
  Result<void> write(const JSONObject& object) const;
  // Loads, changes and writes the file while holding its turn. A file that cannot be loaded is never
  // written, and `change` is not called. `change` must not edit this same file itself.
  Result<void> update(const std::function<void(JSONObject&)>& change) const;
  // update() for an edit that may find nothing to do or a reason to stop: `change` gives true to write
  // the object, false to leave the file untouched, or a failure, which leaves it untouched and is passed
  // on. The result says whether the file was written.
  Result<bool> updateIf(const std::function<Result<bool>(JSONObject&)>& change) const;

  // Puts `value` at the key path (non-empty), making objects on the way and replacing members of another
  // kind there; nothing removes the member, and objects emptied by that go too. A file that cannot be
  // loaded is left as it was.
  Result<void> set(const SettingsKeyPath& path, const std::optional<JSONValue>& value) const;
  // Moves a start mode older versions kept in user defaults ("quv.session.defaultMode") into this file's
  // "permissionMode", unless the file has one already; a text that is no mode's raw name is dropped. The
  // key stays when the file cannot be loaded or written, so the next start tries again. Never fails.
  void migrateStartMode(UserDefaults& defaults) const;

  // The "mcp_servers" section read by the MCP settings parser; missing or null: none.
  Result<std::vector<MCPServerConfig>> mcpServers() const;
  // Replaces the section with the list (an empty list removes the key), leaving every other key as it is.
  Result<void> save(const std::vector<MCPServerConfig>& servers) const;

  // The permission lists under "permissions" (permission_settings.cpp).
  // The list's rule texts (strings only); fails with the load error, or notAList when it is no array.
  Result<std::vector<std::string>> rules(RuleList list) const;
  // Adds the rule, trimmed of spaces and tabs, unless the list holds it: true when added (and written),
  // false when already there (nothing written). A rule that does not parse fails before any file access.
  Result<bool> add(std::string_view rule, RuleList list) const;
  // Removes every entry equal to the rule exactly as given; an emptied list and an emptied "permissions"
  // go too. Writes the file whenever the list exists, also when nothing matched.
  Result<void> remove(std::string_view rule, RuleList list) const;

  // The user's model rows under "models" (model_settings.cpp).
  // The rows and every fault met reading them; never fails.
  UserModelList userModels() const;
  // Inserts the row, or merges its fields into the first element with its id (members the row leaves
  // unset or does not know stay).
  Result<void> save(const UserModelRow& row) const;
  // Puts the row in place of the first element with its id, dropping the old members; else as save().
  Result<void> replace(const UserModelRow& row) const;
  // Removes every element with the id; a "models" that is no list is left alone.
  Result<void> removeModel(std::string_view id) const;
  // Sets (or, for nothing, removes) "env_key" of every readable row at the base URL.
  Result<void> setKeyVariable(const std::optional<std::string>& name, std::string_view baseURL) const;

 private:
  std::expected<void, LoadError> checkLinks() const;
  Result<void> ensureFolder() const;

  std::filesystem::path url_;
  std::vector<std::filesystem::path> noLinks_;
  std::optional<mode_t> folderMode_;  // nothing: the default mode
};

}  // namespace quv
