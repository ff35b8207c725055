// Whether the remote link may run: RemoteSettings reads the switch from the settings layers that may set
// it (managed, else user: a project can never switch remote control on); RemotePolicy applies the
// organisation key file.
#pragma once

#include <string_view>

#include "core/remote/remote_texts.h"
#include "core/settings/loaded_settings.h"
#include "core/settings/org_key_state.h"
#include "engine/json/json_value.h"

namespace quv {

struct RemoteSettings {
  // The boolean at "remote" > "enabled" of the managed layer's object; when it has no boolean there, the
  // same of the user layer's; otherwise false. A layer that is not there is passed as nullptr.
  static bool enabled(const JSONObject* managed, const JSONObject* user);
  // The same over a loaded snapshot's own layers; project and local layers never count.
  static bool enabled(const LoadedSettings& settings);
};

struct RemotePolicy {
  // With an imported key file, its remote-enabled flag; with a broken one, false; without one, true.
  static bool allows(const OrgKeyState& state);
  // Shown in the settings when the key file keeps remote control off.
  static constexpr std::string_view offText = remote_texts::policyOff;
};

}  // namespace quv
