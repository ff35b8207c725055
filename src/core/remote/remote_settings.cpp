/*
 * Finds the remote switch in the settings layers and judges the organisation key state; the two
 * answers are separate, and neither function calls the other.
 */
#include "core/remote/remote_settings.h"

#include <optional>

namespace quv {

namespace {

std::optional<bool> remoteEnabled(const JSONObject* layer) {
  if (!layer) return std::nullopt;
  const auto remote = layer->find("remote");
  if (remote == layer->end()) return std::nullopt;
  const JSONValue* enabled = remote->second.find("enabled");
  // A value that is not a boolean counts as not set, so the next layer decides.
  if (!enabled || !enabled->asBool()) return std::nullopt;
  return *enabled->asBool();
}

}  // namespace

bool RemoteSettings::enabled(const JSONObject* managed, const JSONObject* user) {
  // A managed false wins over a user true, because a value found here ends the search.
  if (auto value = remoteEnabled(managed)) return *value;
  return remoteEnabled(user).value_or(false);
}

bool RemoteSettings::enabled(const LoadedSettings& settings) {
  const auto layer = [&](SettingsLayer which) -> const JSONObject* {
    const auto found = settings.layers.find(which);
    return found == settings.layers.end() ? nullptr : &found->second;
  };
  return enabled(layer(SettingsLayer::managed), layer(SettingsLayer::user));
}

bool RemotePolicy::allows(const OrgKeyState& state) {
  if (const auto* imported = std::get_if<OrgKeyState::Imported>(&state.value)) return imported->file.remoteEnabled;
  // Without an imported file, just the broken state forbids.
  return !std::holds_alternative<OrgKeyState::Broken>(state.value);
}

}  // namespace quv
