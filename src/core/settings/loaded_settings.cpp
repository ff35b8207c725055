/*
 * Answers typed questions about one settings snapshot by walking key paths through nested JSON
 * objects. The getters here go through value(), which runs find() on the merged object, while
 * layer() runs find() on the layers' own objects to tell where a value came from. Pointers from
 * find() and value() lead into the snapshot and are valid only as long as it lives; the getters
 * return copies.
 */
#include "core/settings/loaded_settings.h"

#include <cmath>

#include "core/settings/mode_label.h"

namespace quv {

namespace {

// An absent value becomes nullopt while a JSON null stays a present value, so whoever receives the
// copy can tell the two apart.
std::optional<JSONValue> copyOf(const JSONValue* value) {
  if (!value) return std::nullopt;
  return *value;
}

// Only a real JSON false turns a setting off; an absent value, a null or the string "false" all
// give true.
bool booleanOrOn(const JSONValue* value) {
  const bool* flag = value ? value->asBool() : nullptr;
  return flag ? *flag : true;
}

}  // namespace

const JSONValue* LoadedSettings::find(const SettingsKeyPath& path, const JSONObject& object) {
  if (path.empty() || object.empty()) return nullptr;
  const auto first = object.find(path.front());
  if (first == object.end()) return nullptr;
  const JSONValue* current = &first->second;
  for (std::size_t i = 1; i < path.size(); ++i) {
    const JSONObject* inner = current->asObject();
    // A name that leads to a string, number or array ends the search: with "autoCompact": true,
    // the path {"autoCompact", "enabled"} finds nothing.
    if (!inner || inner->empty()) return nullptr;
    const auto member = inner->find(path[i]);
    if (member == inner->end()) return nullptr;
    current = &member->second;
  }
  return current;
}

const JSONValue* LoadedSettings::value(const SettingsKeyPath& path) const { return find(path, merged); }

std::optional<SettingsLayer> LoadedSettings::layer(const SettingsKeyPath& path) const {
  // The order of this list is the precedence. A path held by both the user and the project layer
  // reports project, and a null in a higher layer hides the lower ones, since find() counts it as
  // found.
  for (SettingsLayer candidate : {SettingsLayer::managed, SettingsLayer::local, SettingsLayer::project,
                                  SettingsLayer::user}) {
    const auto own = layers.find(candidate);
    if (own != layers.end() && find(path, own->second)) return candidate;
  }
  return std::nullopt;
}

bool LoadedSettings::autoCompact() const { return booleanOrOn(value({"autoCompact", "enabled"})); }

std::optional<double> LoadedSettings::autoCompactThreshold() const {
  const JSONValue* threshold = value({"autoCompact", "threshold"});
  const double* number = threshold ? threshold->asNumber() : nullptr;
  // Written as a negated range so that NaN, which fails both comparisons, is refused too. 0 is
  // refused and 1 is accepted.
  if (!number || !(*number > 0 && *number <= 1)) return std::nullopt;
  return *number;
}

std::optional<std::int64_t> LoadedSettings::autoCompactTokens() const {
  const JSONValue* tokens = value({"autoCompact", "tokens"});
  const double* number = tokens ? tokens->asNumber() : nullptr;
  // The bound is checked before truncation, so 0.9 is unset rather than 0, while 1.9 passes and
  // becomes 1.
  if (!number || !(*number >= 1)) return std::nullopt;
  return json::checkedInt(std::trunc(*number));
}

PermissionMode LoadedSettings::startMode() const {
  const JSONValue* mode = value({"permissionMode"});
  const std::string* text = mode ? mode->asString() : nullptr;
  if (!text) return PermissionMode::autoMode;
  const auto parsed = mode_label::parse(*text);
  if (!parsed || *parsed == PermissionMode::bypassPermissions) return PermissionMode::autoMode;
  return *parsed;
}

goals::GoalOptions LoadedSettings::goalOptions() const {
  return goals::GoalOptions::parse(copyOf(value({"goal"})));
}

Reasoning LoadedSettings::reasoning() const {
  return Reasoning::fromSettings(copyOf(value({"thinking", "enabled"})), copyOf(value({"thinking", "effort"})));
}

bool LoadedSettings::autoMemory() const { return booleanOrOn(value({"auto_memory", "enabled"})); }

std::optional<JSONValue> LoadedSettings::hooks() const { return copyOf(value({"hooks"})); }

std::optional<JSONValue> LoadedSettings::lsp() const { return copyOf(value({"lsp"})); }

std::optional<std::string> LoadedSettings::model() const {
  const JSONValue* model = value({"model"});
  const std::string* text = model ? model->asString() : nullptr;
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

bool LoadedSettings::bypassDisabled() const {
  const JSONValue* flag = value({"permissions", "disableBypassPermissionsMode"});
  if (!flag) return false;
  if (const bool* b = flag->asBool()) return *b;
  // The comparison is exact: "Disable" or the string "true" does not count.
  if (const std::string* text = flag->asString()) return *text == "disable";
  return false;
}

}  // namespace quv
