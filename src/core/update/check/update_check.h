// UpdateCheck: the rules of the background check for a new version that need no window: a cache file that
// limits lookups to one per 6 hours, the switches of notices, automatic downloads and installs, the notice
// text and the test whether to notify.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/loaded_settings.h"
#include "core/update/app_version.h"
#include "core/update/check/update_error.h"
#include "engine/base/clock.h"
#include "engine/json/json_value.h"
#include "engine/proc/process_spawn.h"

namespace quv {

struct UpdateCheck {
  UpdateCheck() = delete;

  // The age limit of the cache.
  static constexpr std::chrono::seconds ttl{21'600};

  // The cache file's content: {"checked_at": ISO-8601 UTC whole seconds, "latest": version text}.
  struct Cache {
    WallTime checkedAt;
    std::optional<std::string> latest;  // absent after a failed lookup

    JSONValue json() const;
    // Nothing unless an object with a date text at "checked_at" and, when present, a text at "latest".
    static std::optional<Cache> from(const JSONValue& value);
    friend bool operator==(const Cache&, const Cache&) = default;
  };

  using Lookup = std::function<std::expected<AppVersion, UpdateError>()>;

  // "update-check-dev.json" for a development build; "update-check.json" for a release build and when the
  // current version is unknown. The two lines keep separate caches.
  static std::string_view cacheName(const std::optional<AppVersion>& current);
  // The newest version, from the cache file while it is younger than 6 hours (and not from the future), else
  // from the lookup, whose result (a version, or that it failed) is written back stamped `now`. Never fails:
  // an unreadable cache is no cache, a failed lookup gives nothing, and a failed write is dropped.
  static std::optional<AppVersion> cached(const std::filesystem::path& file, WallTime now, const Lookup& lookup);

  // Off when QUV_NO_UPDATE_NOTIFIER has a non-empty value; else ui.updateNotice when it is a boolean; on.
  static bool noticeOn(const LoadedSettings& settings, const Environment& environment);
  // Development builds only: ui.autoUpdateDownload when a boolean, else on.
  static bool autoDownloadOn(const LoadedSettings& settings, const std::optional<AppVersion>& current);
  // Development builds only: ui.autoUpdateInstall when a boolean, else off.
  static bool autoInstallOn(const LoadedSettings& settings, const std::optional<AppVersion>& current);
  // 새 버전이 있습니다: 1.4.0 (지금 1.3.2)
  static std::string notice(const AppVersion& latest, const AppVersion& current);
  // Notices are on, the latest version is newer and it is not the one the user was last told about.
  static bool shouldNotify(const AppVersion& latest, const AppVersion& current,
                           const std::optional<std::string>& alreadyNotified, const LoadedSettings& settings,
                           const Environment& environment);
};

// The last version the user was told about, in "update-notified.json" ({"version": text}) of a folder.
struct UpdateNoticeState {
  UpdateNoticeState() = delete;

  static constexpr std::string_view fileName = "update-notified.json";

  // Nothing for a missing or unreadable file or one without a text "version".
  static std::optional<std::string> load(const std::filesystem::path& folder);
  // Writes the file atomically, making the folder when it is missing; a failure is dropped.
  static void save(std::string_view version, const std::filesystem::path& folder);
};

}  // namespace quv
