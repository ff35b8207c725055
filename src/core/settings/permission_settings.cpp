// The permission lists of the settings: reading them from a snapshot or from one file, and adding and
// removing one rule in a file.
#include "core/settings/app_settings_file.h"
#include "core/settings/loaded_settings.h"
#include "core/settings/rule_list.h"
#include "engine/base/text.h"
#include "engine/policy/permissions/permission_rule.h"

namespace quv {

namespace rule_list {

// These strings are the member names looked up and written under "permissions", so a changed
// spelling would no longer find the lists in existing files.
std::string_view rawValue(RuleList list) {
  switch (list) {
    case RuleList::allow:
      return "allow";
    case RuleList::ask:
      return "ask";
    case RuleList::deny:
      return "deny";
  }
  // Reached only by a value outside the enum, such as one made by a cast.
  return "allow";
}

// Goes through rawValue, so both directions share one spelling; case and spaces count, so "Allow"
// gives nothing.
std::optional<RuleList> fromRaw(std::string_view text) {
  for (RuleList list : allCases) {
    if (rawValue(list) == text) return list;
  }
  return std::nullopt;
}

std::string_view label(RuleList list) {
  switch (list) {
    case RuleList::allow:
      return "허용";
    case RuleList::ask:
      return "묻기";
    case RuleList::deny:
      return "거부";
  }
  return "허용";
}

}  // namespace rule_list

std::string RuleFileError::describe() const {
  switch (kind) {
    case Kind::notAList:
      // For the deny list of /a/s.json the text begins "/a/s.json의 permissions.deny가". It asks for
      // a hand edit because add and remove refuse to change such a member.
      return file.string() + "의 permissions." + std::string(rule_list::rawValue(list)) +
             "가 목록이 아닙니다. 파일을 직접 고치세요";
    case Kind::badRule:
      return PermissionError{rule}.describe();
  }
  return {};
}

namespace {

// The result points into `object`, so it must be used before that object changes or goes away.
const JSONValue* listMember(const JSONObject& object, RuleList list) {
  const auto permissions = object.find("permissions");
  if (permissions == object.end()) return nullptr;
  return permissions->second.find(rule_list::rawValue(list));
}

// Lenient reading: a null or non-array member gives an empty list, and items that are not strings
// are skipped. Callers that must tell a wrong type from an empty list check before calling.
std::vector<std::string> strings(const JSONValue* member) {
  std::vector<std::string> texts;
  if (const JSONArray* items = member ? member->asArray() : nullptr) {
    for (const JSONValue& item : *items) {
      if (const std::string* text = item.asString()) texts.push_back(*text);
    }
  }
  return texts;
}

}  // namespace

// Unlike the snapshot readers below, reading one file reports a member that is not a list instead
// of treating it as empty. A missing member still gives an empty list.
AppSettingsFile::Result<std::vector<std::string>> AppSettingsFile::rules(RuleList list) const {
  auto object = load();
  if (!object) return std::unexpected(Failure(object.error()));
  const JSONValue* member = listMember(*object, list);
  if (member && !member->isArray()) return std::unexpected(Failure(RuleFileError::notAList(list, url_)));
  return strings(member);
}

AppSettingsFile::Result<bool> AppSettingsFile::add(std::string_view rule, RuleList list) const {
  const std::string trimmed(text::trim(rule, text::TrimSet::spacesAndTabs));
  // Checked before updateIf, so a rule that does not parse never reaches the file's object. The
  // error carries the rule as given, while the trimmed form is what gets stored.
  if (!PermissionRule::parse(trimmed)) return std::unexpected(Failure(RuleFileError::badRule(std::string(rule))));
  // The lambda edits copies and puts them back only at the end, so the early returns leave
  // `object` as it was.
  return updateIf([&](JSONObject& object) -> Result<bool> {
    JSONObject permissions;
    if (auto it = object.find("permissions"); it != object.end() && it->second.isObject()) {
      permissions = *it->second.asObject();
    }
    const std::string name(rule_list::rawValue(list));
    JSONArray items;
    if (auto it = permissions.find(name); it != permissions.end()) {
      if (!it->second.isArray()) return std::unexpected(Failure(RuleFileError::notAList(list, url_)));
      items = *it->second.asArray();
    }
    const JSONValue entry(trimmed);
    // A rule already in this list adds nothing and gives false; the other two lists are not looked
    // at.
    for (const JSONValue& item : items) {
      if (item == entry) return false;
    }
    items.push_back(entry);
    permissions.insert_or_assign(name, JSONValue(std::move(items)));
    object.insert_or_assign("permissions", JSONValue(std::move(permissions)));
    return true;
  });
}

// Works in place on the loaded object, and a missing list counts as success. The rule is compared
// exactly as given, without the trimming that add does.
AppSettingsFile::Result<void> AppSettingsFile::remove(std::string_view rule, RuleList list) const {
  auto done = updateIf([&](JSONObject& object) -> Result<bool> {
    auto permissionsIt = object.find("permissions");
    if (permissionsIt == object.end() || !permissionsIt->second.isObject()) return false;
    JSONObject& permissions = *permissionsIt->second.asObject();
    const std::string name(rule_list::rawValue(list));
    auto member = permissions.find(name);
    if (member == permissions.end()) return false;
    JSONArray* items = member->second.asArray();
    if (!items) return std::unexpected(Failure(RuleFileError::notAList(list, url_)));
    const JSONValue entry{std::string(rule)};
    // Erases every equal entry, so duplicates written by hand go together; the other items keep
    // their order.
    std::erase(*items, entry);
    // Emptied containers go from the inside out: removing the last rule drops the list, and then
    // "permissions" if no other member is left. `items` dangles after the first erase and
    // `permissions` after the second, so neither may be used below.
    if (items->empty()) permissions.erase(member);
    if (permissions.empty()) object.erase(permissionsIt);
    return true;
  });
  // The bool is dropped here, so a caller cannot tell a removal from having nothing to remove.
  if (!done) return std::unexpected(done.error());
  return {};
}

PermissionRules LoadedSettings::permissionRules() const {
  return PermissionRules{strings(listMember(merged, RuleList::allow)), strings(listMember(merged, RuleList::ask)),
                         strings(listMember(merged, RuleList::deny))};
}

// Reads the one layer's own list, not the merged one; a layer that was not loaded gives an empty
// list.
std::vector<std::string> LoadedSettings::rules(RuleList list, SettingsLayer layer) const {
  const auto own = layers.find(layer);
  if (own == layers.end()) return {};
  return strings(listMember(own->second, list));
}

// Collects from the merged lists in the order allow, ask, deny. A bad rule that stands in two
// lists is returned twice.
std::vector<std::string> LoadedSettings::badRules() const {
  std::vector<std::string> bad;
  for (RuleList list : rule_list::allCases) {
    for (std::string& rule : strings(listMember(merged, list))) {
      if (!PermissionRule::parse(rule)) bad.push_back(std::move(rule));
    }
  }
  return bad;
}

// Trimming serves only the test for a blank name; the text itself is returned as written.
std::optional<std::string> LoadedSettings::classifierModel() const {
  const JSONValue* model = value({"auto_permission", "model"});
  const std::string* text = model ? model->asString() : nullptr;
  if (!text || text::trim(*text, text::TrimSet::spacesAndTabs).empty()) return std::nullopt;
  return *text;
}

// Looks at the user layer alone, not at `merged`, so a value in a project's settings has no
// effect. Only the JSON value true counts, not the string "true".
bool LoadedSettings::bypassAccepted() const {
  const auto user = layers.find(SettingsLayer::user);
  if (user == layers.end()) return false;
  const auto accepted = user->second.find("bypassPermissionsAccepted");
  return accepted != user->second.end() && accepted->second == JSONValue(true);
}

}  // namespace quv
