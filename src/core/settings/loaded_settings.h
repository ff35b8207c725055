// LoadedSettings: one snapshot of a folder's effective settings, as the settings stack loaded it: the
// merged object, each accepted layer's own object, and the problems met on the way. Everything that needs
// a setting reads it through the getters here (or finds a key path in `merged`); a snapshot never changes.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/rule_list.h"
#include "core/settings/settings_layer.h"
#include "core/settings/web_search_config.h"
#include "engine/foundation/reasoning.h"
#include "engine/goals/goal_options.h"
#include "engine/json/json_value.h"
#include "engine/policy/permissions/permission_mode.h"
#include "engine/policy/permissions/permission_rule.h"
#include "engine/telemetry/telemetry_config.h"

namespace quv {

// One member name per nesting level: {"autoCompact", "threshold"}; shown to users joined with ".".
using SettingsKeyPath = std::vector<std::string>;

struct LoadedSettings {
  JSONObject merged;                           // the effective settings
  std::map<SettingsLayer, JSONObject> layers;  // each accepted layer's object, exactly as read
  std::vector<std::string> problems;           // user, project, local, then managed

  // The value at the key path inside `object`: every name before the last must lead to an object holding
  // the next one. A JSON null counts as found; an empty path finds nothing.
  static const JSONValue* find(const SettingsKeyPath& path, const JSONObject& object);
  // find() in `merged`.
  const JSONValue* value(const SettingsKeyPath& path) const;
  // The layer whose value wins at the path: the first of managed, local, project, user whose own object
  // holds it. For the permission lists and "hooks" the merged value may hold other layers' entries too.
  std::optional<SettingsLayer> layer(const SettingsKeyPath& path) const;

  // autoCompact.enabled: a boolean as written; anything else is on.
  bool autoCompact() const;
  // autoCompact.threshold: a number in (0, 1].
  std::optional<double> autoCompactThreshold() const;
  // autoCompact.tokens: a number of at least 1, truncated toward zero; one beyond the signed 64-bit range
  // reads as unset.
  std::optional<std::int64_t> autoCompactTokens() const;
  // permissionMode read leniently (mode_label::parse); unset, unreadable or bypassPermissions give auto, so
  // no settings file can start a session with every check off.
  PermissionMode startMode() const;
  // The "goal" object's options, defaults where unset.
  goals::GoalOptions goalOptions() const;
  // thinking.enabled and thinking.effort.
  Reasoning reasoning() const;
  // auto_memory.enabled: a boolean as written; anything else is on.
  bool autoMemory() const;
  // The top-level "hooks" and "lsp" values, of any kind.
  std::optional<JSONValue> hooks() const;
  std::optional<JSONValue> lsp() const;
  // "model": a non-empty string as written (not trimmed).
  std::optional<std::string> model() const;
  // permissions.disableBypassPermissionsMode: a boolean as written, or the exact string "disable".
  bool bypassDisabled() const;

  // The permission lists (permission_settings.cpp). Strings only; a list that is no array reads as empty.
  // The effective allow, ask and deny lists.
  PermissionRules permissionRules() const;
  // One layer's own list; empty when the layer is not loaded.
  std::vector<std::string> rules(RuleList list, SettingsLayer layer) const;
  // The effective rule texts that do not parse: allow's, then ask's, then deny's.
  std::vector<std::string> badRules() const;
  // auto_permission.model: a string that is not blank (spaces and tabs), as written.
  std::optional<std::string> classifierModel() const;
  // The user layer's own "bypassPermissionsAccepted" is true; no other layer counts.
  bool bypassAccepted() const;

  // "web_search" read by WebSearchConfig::parse (web_search_settings.cpp).
  std::expected<WebSearchConfig, WebSearchConfig::Invalid> webSearch() const;
  // "telemetry" read by TelemetryConfig::parse (telemetry_settings.cpp).
  std::expected<TelemetryConfig, TelemetryConfig::Invalid> telemetry() const;

  friend bool operator==(const LoadedSettings&, const LoadedSettings&) = default;
};

}  // namespace quv
