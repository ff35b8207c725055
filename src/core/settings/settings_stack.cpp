/*
 * Turns the settings files into one merged object plus problem texts. load() drives the rest:
 * readLayer() parses a file, refusal() may reject a project or local file whole, and merge() lays
 * each accepted object over the earlier ones. Permission lists and hooks are also gathered layer
 * by layer and combined afterwards, because plain merging lets a later array replace an earlier
 * one. The managed layer is merged after the permission lists are joined, so its values win, and
 * it can shut out the hooks of the other layers.
 */
#include "core/settings/settings_stack.h"

#include <set>

#include "core/settings/settings_file_read.h"
#include "engine/base/text.h"
#include "engine/policy/hooks/hook_config.h"

namespace quv {

namespace fs = std::filesystem;

namespace settings_problem {

std::string unreadable(SettingsLayer layer, const fs::path& file) {
  return std::string(settings_layer::label(layer)) + " 설정을 읽지 못했습니다: " + file.string();
}

std::string notAnObject(SettingsLayer layer, const fs::path& file) {
  return std::string(settings_layer::label(layer)) + " 설정이 JSON 객체가 아니라 쓰지 않았습니다: " + file.string();
}

// The file name is fixed in the text because refusal() checks for these keys in the project layer
// alone.
std::string protectedKeys(const std::vector<std::string>& paths) {
  std::string joined;
  for (const std::string& path : paths) {
    if (!joined.empty()) joined += ", ";
    joined += path;
  }
  return ".quv/config.json은 쓰지 않았습니다: 공유 프로젝트 파일에 둘 수 없는 키가 있습니다(" + joined + ")";
}

std::string remote(std::string_view fileName) {
  return std::string(fileName) +
         "은 쓰지 않았습니다: remote는 사용자 설정과 관리자 설정에만 둘 수 있습니다(저장소가 원격 접근을 열지 못하게)";
}

std::string sessionRemote(std::string_view fileName) {
  return std::string(fileName) +
         "은 쓰지 않았습니다: session_remote는 사용자 설정과 관리자 설정에만 둘 수 있습니다(저장소가 quv-dispatch "
         "서버 연결을 켜지 못하게)";
}

std::string mcpName(std::string_view fileName, const SettingsStack::MCPProtectedName& found) {
  // "auth" gets the sign-in reason; the other two names share the one about choosing which server
  // to trust.
  const std::string_view reason = found.name == "auth" ? "프로젝트 파일이 로그인 정보를 다른 서버로 보내지 못하게"
                                                       : "프로젝트 파일이 신뢰할 서버를 정하지 못하게";
  // The index counts from 0 as in the array, so "auth" in the second server reads
  // mcp_servers[1].auth.
  return std::string(fileName) + "은 쓰지 않았습니다: mcp_servers[" + std::to_string(found.index) + "]." +
         found.name + "는 사용자 설정과 관리자 설정에만 둘 수 있습니다(" + std::string(reason) + ")";
}

}  // namespace settings_problem

namespace {

// One layer file: nothing when it is missing or unusable (the latter with a problem).
std::optional<JSONObject> readLayer(const fs::path& file, SettingsLayer layer, std::vector<std::string>& problems) {
  auto bytes = settings_file::read(file);
  // The outer value tells whether reading worked, the inner one whether there was a file; a
  // missing file is normal and leaves no problem.
  if (bytes && !*bytes) return std::nullopt;
  if (!bytes || !text::isValidUTF8(**bytes)) {
    problems.push_back(settings_problem::unreadable(layer, file));
    return std::nullopt;
  }
  const std::string& text = **bytes;
  // A blank file counts as a layer without keys, not as broken JSON.
  if (text::isBlank(text)) return JSONObject{};
  auto parsed = JSONValue::parse(text);
  if (!parsed || !parsed->isObject()) {
    problems.push_back(settings_problem::notAnObject(layer, file));
    return std::nullopt;
  }
  return std::move(*parsed->asObject());
}

// Why a project or local file is refused, if it is.
std::optional<std::string> refusal(SettingsLayer layer, const fs::path& file, const JSONObject& object) {
  // The local file skips this check, so it may hold permissions or model servers, but it must
  // still pass the ones below.
  if (layer == SettingsLayer::project) {
    if (auto paths = SettingsStack::violations(object); !paths.empty()) return settings_problem::protectedKeys(paths);
  }
  const std::string fileName = file.filename().string();
  // Presence alone refuses the file: "remote": false is turned down just like true.
  if (object.contains("remote")) return settings_problem::remote(fileName);
  if (object.contains("session_remote")) return settings_problem::sessionRemote(fileName);
  if (auto found = SettingsStack::mcpProtectedKey(object)) return settings_problem::mcpName(fileName, *found);
  return std::nullopt;
}

// Collects paths depth first. With {"a": {"auth": {"token": 1}, "token": {"key": 2}}} it finds
// a.auth, where it stops, then a.token and a.token.key, since a protected key is still looked
// into. Arrays are passed over, which is why mcp_servers has its own check.
void walkViolations(const JSONObject& object, const std::string& prefix, std::vector<std::string>& found) {
  for (const auto& [name, value] : object) {
    const std::string path = prefix.empty() ? name : prefix + "." + name;
    if (SettingsStack::isProtectedRoot(name)) {
      found.push_back(path);
      continue;
    }
    if (SettingsStack::isProtectedKey(name)) found.push_back(path);
    if (const JSONObject* inner = value.asObject()) walkViolations(*inner, path, found);
  }
}

}  // namespace

std::optional<fs::path> SettingsStack::projectFile() const {
  if (!folder) return std::nullopt;
  return *folder / projectFileName;
}

std::optional<fs::path> SettingsStack::localFile() const {
  if (!folder) return std::nullopt;
  return *folder / localFileName;
}

bool SettingsStack::folderTrusted() const {
  if (!folder || !trust) return true;
  // A trust check that is set but holds no function must count as distrust, and calling it would
  // throw.
  return *trust && (*trust)(folder->string());
}

LoadedSettings SettingsStack::load() const {
  LoadedSettings loaded;
  const bool ownLayers = folderTrusted();
  std::vector<std::optional<JSONValue>> permissionValues;
  std::vector<JSONValue> hookValues;
  // The order of this list is the merge order, and also the order in which the permission and hook
  // values are joined.
  const std::pair<SettingsLayer, std::optional<fs::path>> lower[] = {
      {SettingsLayer::user, user}, {SettingsLayer::project, projectFile()}, {SettingsLayer::local, localFile()}};
  for (const auto& [layer, file] : lower) {
    // Files of an untrusted folder are not even read, so they leave no problem text either.
    if (!file || (layer != SettingsLayer::user && !ownLayers)) continue;
    auto object = readLayer(*file, layer, loaded.problems);
    if (!object) continue;
    if (layer != SettingsLayer::user) {
      if (auto refused = refusal(layer, *file, *object)) {
        loaded.problems.push_back(std::move(*refused));
        // A refused file is dropped before its permissions, hooks or other keys are gathered, so
        // no part of it takes effect.
        continue;
      }
    }
    const JSONValue* permissions = object->contains("permissions") ? &object->at("permissions") : nullptr;
    permissionValues.push_back(permissions ? std::optional<JSONValue>(*permissions) : std::nullopt);
    if (auto hooks = object->find("hooks"); hooks != object->end()) hookValues.push_back(hooks->second);
    loaded.merged = merge(std::move(loaded.merged), *object);
    // The object is moved away here, so everything that reads it has to come before this line.
    loaded.layers.emplace(layer, std::move(*object));
  }
  // This must run before the managed layer is merged: a managed list then replaces the joined one
  // instead of being added to it.
  joinPermissionLists(loaded.merged, permissionValues);

  const JSONObject* managedObject = nullptr;
  if (managed) {
    if (auto object = readLayer(*managed, SettingsLayer::managed, loaded.problems)) {
      // Goes to the front, so the administrator's hooks come before those of user, project and
      // local.
      if (auto hooks = object->find("hooks"); hooks != object->end()) hookValues.insert(hookValues.begin(), hooks->second);
      loaded.merged = merge(std::move(loaded.merged), *object);
      // The pointer leads into loaded.layers, to which nothing is added from here on.
      managedObject = &loaded.layers.insert_or_assign(SettingsLayer::managed, std::move(*object)).first->second;
    }
  }

  // A single value is already in the merged object. If the join gives nothing, the deep-merged
  // value stays.
  if (hookValues.size() > 1) {
    if (auto joined = HookConfig::join(hookValues)) loaded.merged["hooks"] = std::move(*joined);
  }
  if (managedObject) {
    // Read from the managed object, not the merged one, so the same key in a lower layer has no
    // effect here. Without managed hooks the switch leaves no hooks at all.
    const auto only = managedObject->find("allowManagedHooksOnly");
    if (only != managedObject->end() && only->second.asBool() && *only->second.asBool()) {
      if (auto hooks = managedObject->find("hooks"); hooks != managedObject->end()) {
        loaded.merged["hooks"] = hooks->second;
      } else {
        loaded.merged.erase("hooks");
      }
    }
  }
  return loaded;
}

std::vector<std::string> SettingsStack::violations(const JSONObject& object) {
  std::vector<std::string> found;
  walkViolations(object, "", found);
  // Byte order of UTF-8 is code-point order.
  std::sort(found.begin(), found.end());
  return found;
}

// Base {"a": {"x": 1, "y": 2}} with overlay {"a": {"y": 3}, "b": null} gives {"a": {"x": 1, "y":
// 3}, "b": null}. Arrays are replaced whole, and a null is stored rather than removing the key.
JSONObject SettingsStack::merge(JSONObject base, const JSONObject& overlay) {
  for (const auto& [key, value] : overlay) {
    auto existing = base.find(key);
    if (existing != base.end() && existing->second.isObject() && value.isObject()) {
      existing->second = JSONValue(merge(std::move(*existing->second.asObject()), *value.asObject()));
    } else {
      base.insert_or_assign(key, value);
    }
  }
  return base;
}

// With allow ["a", "b"] from the user and ["b", "c"] from the local file, merging left ["b", "c"]
// and this makes it ["a", "b", "c"]. Each of the three lists is judged alone, so an unusable "ask"
// does not stop "deny" from being joined.
void SettingsStack::joinPermissionLists(JSONObject& merged, const std::vector<std::optional<JSONValue>>& layerValues) {
  const auto member = merged.find("permissions");
  if (member == merged.end() || !member->second.isObject()) return;
  JSONObject& permissions = *member->second.asObject();
  for (const std::string_view name : {"allow", "ask", "deny"}) {
    JSONArray joined;
    // Holds the normalised texts for comparison only; the joined list keeps the spelling that came
    // first.
    std::set<std::string, std::less<>> seen;
    int arrays = 0;
    bool usable = true;
    for (const auto& value : layerValues) {
      const JSONObject* object = value ? value->asObject() : nullptr;
      if (!object || object->empty()) continue;
      const auto list = object->find(name);
      if (list == object->end()) continue;
      const JSONArray* items = list->second.asArray();
      if (!items) {
        usable = false;
        break;
      }
      ++arrays;
      for (const JSONValue& item : *items) {
        const std::string* text = item.asString();
        if (!text) {
          usable = false;
          break;
        }
        // Texts that differ only in Unicode normalisation are one rule.
        if (seen.insert(text::nfc(*text)).second) joined.emplace_back(*text);
      }
      // The break above leaves only the loop over items; this one ends the loop over layers.
      if (!usable) break;
    }
    // An empty array counts as a list, so deny ["x"] followed by [] stays ["x"] and a later layer
    // cannot clear an earlier rule.
    if (usable && arrays >= 2) permissions.insert_or_assign(std::string(name), JSONValue(std::move(joined)));
  }
}

std::optional<SettingsStack::MCPProtectedName> SettingsStack::mcpProtectedKey(const JSONObject& object) {
  const auto servers = object.find("mcp_servers");
  if (servers == object.end() || !servers->second.isArray()) return std::nullopt;
  const JSONArray& elements = *servers->second.asArray();
  for (std::size_t index = 0; index < elements.size(); ++index) {
    const JSONObject* element = elements[index].asObject();
    // Elements that are not objects are skipped but still counted, so the reported index matches
    // the file.
    if (!element) continue;
    for (const std::string_view name : {"auth", "auth_client_id", "tls_pin_sha256"}) {
      if (element->contains(name)) return MCPProtectedName{index, std::string(name)};
    }
  }
  return std::nullopt;
}

}  // namespace quv
