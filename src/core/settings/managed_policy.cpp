/*
 * Checks one managed settings file and reports the first obstacle met: opening, reading, JSON
 * syntax, the top-level kind, then the start mode. problem() passes the "permissionMode" value to
 * startModeProblem(), which also works alone on a value from elsewhere. In both, nullopt means
 * there is no objection.
 */
#include "core/settings/managed_policy.h"

#include "core/settings/mode_label.h"
#include "core/settings/settings_file_read.h"
#include "engine/base/text.h"

namespace quv::managed_policy {

namespace {

constexpr std::string_view startModes = "default|acceptEdits|plan|auto";

}  // namespace

std::optional<std::string> problem(const std::filesystem::path& file) {
  const std::string path = file.string();
  auto bytes = settings_file::read(file);
  // The read result has two levels: an error when the read failed, and a successful result holding
  // no bytes when there is no file. Both are ruled out before the double dereference below.
  if (bytes && !*bytes) return std::nullopt;
  if (!bytes) {
    if (bytes.error().step == settings_file::ReadFailure::Step::open) {
      return "config: cannot read managed settings " + path + ": open " + path + ": " +
             text::lowercased(bytes.error().describe());
    }
    return "config: cannot read managed settings " + path + ": read failed";
  }
  auto value = JSONValue::parse(text::repairUTF8(**bytes));
  if (!value) return "config: invalid JSON in managed settings " + path;
  const JSONObject* object = value->asObject();
  if (!object) return "config: managed settings " + path + " must be a JSON object";
  const auto mode = object->find("permissionMode");
  // Only a missing member skips the check; an explicit null goes on and is refused.
  if (mode == object->end()) return std::nullopt;
  return startModeProblem(mode->second);
}

std::optional<std::string> startModeProblem(const JSONValue& value) {
  const std::string* text = value.asString();
  if (text && !text::trim(*text, text::TrimSet::spacesAndTabs).empty()) {
    const auto mode = mode_label::parse(*text);
    if (!mode) {
      return "permissionMode \"" + *text + "\" in managed settings is not a permission mode (want " +
             std::string(startModes) + "; case, spaces and -/_ are ignored)";
    }
    // This mode parses like the others, also from its label "yolo mode", so it needs a refusal of
    // its own after the parse.
    if (*mode == PermissionMode::bypassPermissions) {
      return std::string("permissionMode in managed settings cannot be bypassPermissions: no settings file can start "
                         "quv with every check off — start it with --yolo");
    }
    return std::nullopt;
  }
  // Reached by blank strings and by values that are not strings. A blank string is shown as
  // written, a null as <nil> and the rest as JSON.
  const std::string shown = text ? *text : value.isNull() ? std::string("<nil>") : value.jsonString();
  return "permissionMode in managed settings must be one of " + std::string(startModes) + ", got " + shown;
}

}  // namespace quv::managed_policy
