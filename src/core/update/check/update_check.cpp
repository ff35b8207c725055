/*
 * Decides when to look up the newest version and whether to tell the user about it. cached answers
 * from a JSON file while its entry is fresh, and otherwise runs the lookup and records the result,
 * failure included. The switches read one boolean from the merged settings, each with its own
 * default. shouldNotify combines the notice switch, the version order and the last version
 * announced, which UpdateNoticeState keeps in a file of its own.
 */
#include "core/update/check/update_check.h"

#include <system_error>

#include "core/settings/quv_strings.h"
#include "engine/base/files.h"
#include "engine/base/isotime.h"

namespace quv {

namespace {

std::optional<JSONValue> readJSON(const std::filesystem::path& file) {
  auto text = files::readRegularFile(file, 1 << 20);
  if (!text) return std::nullopt;
  auto value = JSONValue::parse(*text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// Private files of the app data folder: a missing folder is made 0700 (with its parents), the file written
// whole and moved into place, 0600. Failures are dropped: the caller's answer stands without the file.
void writeQuietly(const std::filesystem::path& file, const JSONValue& value) {
  const std::filesystem::path folder = file.parent_path();
  std::error_code error;
  // The error_code form of exists does not throw for a file system error but returns false, so
  // making the folder is then tried anyway. A bare file name has an empty parent path and needs no
  // folder.
  if (!folder.empty() && !std::filesystem::exists(folder, error)) (void)files::ensureFolder(folder, 0700);
  (void)files::writeAtomically(file, value.jsonString(), 0600);
}

std::optional<bool> boolSetting(const LoadedSettings& settings, const SettingsKeyPath& path) {
  const JSONValue* value = LoadedSettings::find(path, settings.merged);
  // A value that is not a boolean counts as unset, so the caller's default applies.
  if (!value || !value->asBool()) return std::nullopt;
  return *value->asBool();
}

}  // namespace

JSONValue UpdateCheck::Cache::json() const {
  JSONObject object{{"checked_at", isotime::formatSeconds(checkedAt)}};
  // The key is left out after a failed lookup, and from reads its absence back as an empty latest.
  if (latest) object.emplace("latest", *latest);
  return object;
}

std::optional<UpdateCheck::Cache> UpdateCheck::Cache::from(const JSONValue& value) {
  const JSONObject* object = value.asObject();
  if (!object) return std::nullopt;
  const JSONValue* checked = value.find("checked_at");
  const std::string* stamp = checked ? checked->asString() : nullptr;
  if (!stamp) return std::nullopt;
  auto checkedAt = isotime::parse(*stamp);
  if (!checkedAt) return std::nullopt;
  Cache cache{*checkedAt, std::nullopt};
  // A null counts as absent, while any other value that is not text voids the whole entry, so that
  // cached looks the version up again.
  if (const JSONValue* latest = value.find("latest"); latest && !latest->isNull()) {
    if (!latest->asString()) return std::nullopt;
    cache.latest = *latest->asString();
  }
  return cache;
}

std::string_view UpdateCheck::cacheName(const std::optional<AppVersion>& current) {
  return current && current->isDev() ? "update-check-dev.json" : "update-check.json";
}

std::optional<AppVersion> UpdateCheck::cached(const std::filesystem::path& file, WallTime now, const Lookup& lookup) {
  if (auto json = readJSON(file)) {
    // An entry stamped 12:00:00 serves until just before 18:00:00. The first comparison refuses a
    // stamp in the future, as after the clock was set back; its negative age would otherwise pass
    // as younger than ttl.
    if (auto cache = Cache::from(*json); cache && now > cache->checkedAt && now - cache->checkedAt < ttl) {
      // A fresh entry without a version answers with nothing and runs no lookup, so a failed
      // lookup is not repeated until the entry expires.
      return cache->latest ? AppVersion::parse(*cache->latest) : std::nullopt;
    }
  }
  // The stamp is cut to whole seconds, the precision the file keeps.
  Cache fresh{std::chrono::time_point_cast<std::chrono::seconds>(now), std::nullopt};
  auto found = lookup();
  if (found) fresh.latest = found->description();
  writeQuietly(file, fresh.json());
  if (!found) return std::nullopt;
  return *found;
}

bool UpdateCheck::noticeOn(const LoadedSettings& settings, const Environment& environment) {
  // The environment variable is tested first, so it wins even over a setting of true.
  if (auto off = environment.find("QUV_NO_UPDATE_NOTIFIER"); off != environment.end() && !off->second.empty()) {
    return false;
  }
  return boolSetting(settings, {"ui", "updateNotice"}).value_or(true);
}

bool UpdateCheck::autoDownloadOn(const LoadedSettings& settings, const std::optional<AppVersion>& current) {
  if (!current || !current->isDev()) return false;
  return boolSetting(settings, {"ui", "autoUpdateDownload"}).value_or(true);
}

bool UpdateCheck::autoInstallOn(const LoadedSettings& settings, const std::optional<AppVersion>& current) {
  if (!current || !current->isDev()) return false;
  // Unlike downloading, installing defaults to off: it takes an explicit true in the settings.
  return boolSetting(settings, {"ui", "autoUpdateInstall"}).value_or(false);
}

std::string UpdateCheck::notice(const AppVersion& latest, const AppVersion& current) {
  // The inner text, which names the new version, is built first and put into the outer one; both
  // use the same language.
  return QuvStrings::t("desktop.update.notice",
                       {{"text", QuvStrings::t("common.update.available", {{"v", latest.description()}}, "ko")},
                        {"current", current.description()}},
                       "ko");
}

bool UpdateCheck::shouldNotify(const AppVersion& latest, const AppVersion& current,
                               const std::optional<std::string>& alreadyNotified, const LoadedSettings& settings,
                               const Environment& environment) {
  // An empty alreadyNotified differs from every text, so a first notice passes. With current 1.3.2
  // and latest 1.4.0, a stored "1.3.9" still notifies and a stored "1.4.0" does not.
  return noticeOn(settings, environment) && current < latest && alreadyNotified != latest.description();
}

std::optional<std::string> UpdateNoticeState::load(const std::filesystem::path& folder) {
  auto json = readJSON(folder / fileName);
  if (!json) return std::nullopt;
  const JSONValue* version = json->find("version");
  if (!version || !version->asString()) return std::nullopt;
  return *version->asString();
}

// The version should be in the form description gives, since shouldNotify compares texts: a stored
// "v1.4.0" would not match "1.4.0".
void UpdateNoticeState::save(std::string_view version, const std::filesystem::path& folder) {
  writeQuietly(folder / fileName, JSONValue(JSONObject{{"version", std::string(version)}}));
}

}  // namespace quv
