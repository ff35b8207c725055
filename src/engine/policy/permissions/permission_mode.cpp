/*
 * Maps permission modes to their stored texts and back, for plain strings and for JSON. rawValue
 * holds the one table of texts; fromRaw searches it by trying the modes listed in allCases, and
 * the JSON functions go through these two. A new mode therefore needs both a case in rawValue and
 * an entry in allCases, or its text cannot be read back.
 */
#include "engine/policy/permissions/permission_mode.h"

namespace quv::permission_mode {

std::string_view rawValue(PermissionMode mode) {
  switch (mode) {
    // The texts for defaultMode and autoMode differ from the enumerator names, since "default" and
    // "auto" are C++ keywords. These strings are what stored data holds, so changing one makes
    // values written earlier unreadable.
    case PermissionMode::defaultMode: return "default";
    case PermissionMode::acceptEdits: return "acceptEdits";
    case PermissionMode::plan: return "plan";
    case PermissionMode::autoMode: return "auto";
    case PermissionMode::bypassPermissions: return "bypassPermissions";
  }
  // Reached when the value matches no enumerator, for example after a cast from an integer; it is
  // then written as the default mode.
  return "default";
}

std::optional<PermissionMode> fromRaw(std::string_view text) {
  // Comparing against rawValue keeps the texts in one place. "auto" gives autoMode, while
  // "autoMode" and "Auto" match nothing.
  for (PermissionMode mode : allCases) {
    if (rawValue(mode) == text) return mode;
  }
  return std::nullopt;
}

JSONValue toJSON(PermissionMode mode) { return JSONValue(rawValue(mode)); }

std::expected<PermissionMode, std::string> fromJSON(const JSONValue& value) {
  // asString gives a null pointer when the value is not a string, so the type error is reported
  // before the text is looked at.
  const std::string* text = value.asString();
  if (text == nullptr) return std::unexpected(std::string("a permission mode must be a string"));
  if (auto mode = fromRaw(*text)) return *mode;
  // The unknown text is quoted in the message, so a misspelt setting can be found from the error
  // alone.
  return std::unexpected("unknown permission mode \"" + *text + "\"");
}

}  // namespace quv::permission_mode
