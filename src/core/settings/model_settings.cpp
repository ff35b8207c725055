/*
 * Reads and edits the "models" list of the settings file, finds the API key of a row, and groups
 * rows by endpoint. Reading parses each item and collects the faults, while the edits run as
 * callbacks inside updateIf and work on the raw JSON items, so items that do not parse stay in the
 * list. Keys are stored per address rather than per row, so rows at one address share a stored
 * key; grouping, setKeyVariable() and newRow() compare addresses after UserModelRow::trimmed.
 */
#include "core/settings/model_settings.h"

#include "core/settings/app_settings_file.h"
#include "core/settings/stored_key_place.h"
#include "engine/base/text.h"

#include <algorithm>

namespace quv {

namespace {

// An item whose "id" is missing or is not text matches nothing, so the edits by id step over it.
bool hasID(const JSONValue& item, std::string_view id) {
  const JSONValue* member = item.find("id");
  const std::string* text = member ? member->asString() : nullptr;
  return text && *text == id;
}

using Failure = AppSettingsFile::Failure;

// The "models" list to edit: empty for a missing or null member, the not-a-list error for other kinds.
std::expected<JSONArray, Failure> modelItems(const JSONObject& object) {
  const auto models = object.find("models");
  if (models == object.end() || models->second.isNull()) return JSONArray{};
  // Hands out a copy: an edit of it reaches the settings only once the caller puts the list back.
  if (const JSONArray* items = models->second.asArray()) return *items;
  return std::unexpected(Failure(UserModelRow::Invalid{std::string(model_settings::notAList)}));
}

// save(): the row merged into the first item with its id, or appended.
AppSettingsFile::Result<bool> mergeRow(JSONObject& object, const UserModelRow& row) {
  auto items = modelItems(object);
  if (!items) return std::unexpected(items.error());
  const JSONValue written = row.json();
  auto match = std::ranges::find_if(*items, [&](const JSONValue& item) { return hasID(item, row.id); });
  if (match == items->end()) {
    items->push_back(written);
  } else {
    // Starts from the old item so that members the row does not write survive:
    // {"id":"a","x":1,"vision":true} merged with {"id":"a","vision":false} keeps "x" and turns
    // "vision" false. A member that json() leaves out therefore keeps its old value; dropping it
    // takes replace().
    JSONObject merged;
    if (const JSONObject* old = match->asObject()) merged = *old;
    for (const auto& [name, value] : *written.asObject()) merged.insert_or_assign(name, value);
    *match = JSONValue(std::move(merged));
  }
  // Also creates the member when it was missing and overwrites a null one.
  object.insert_or_assign("models", JSONValue(std::move(*items)));
  return true;
}

}  // namespace

UserModelList AppSettingsFile::userModels() const {
  UserModelList list;
  auto object = load();
  if (!object) {
    list.problems.push_back(object.error().describe());
    return list;
  }
  const auto models = object->find("models");
  if (models == object->end() || models->second.isNull()) return list;
  const JSONArray* items = models->second.asArray();
  if (!items) {
    list.problems.emplace_back(model_settings::notAList);
    return list;
  }
  // A bad item costs only itself: its message is kept and the reading goes on.
  for (const JSONValue& item : *items) {
    auto row = UserModelRow::parse(item);
    if (!row) {
      list.problems.push_back(row.error().message);
      continue;
    }
    // Compares with accepted rows only, so an item that failed to parse does not block a later one
    // with its id. Of three items "a", the first of them bad, the second becomes the row and the
    // third is reported as repeated.
    const bool repeated =
        std::ranges::any_of(list.rows, [&](const UserModelRow& accepted) { return accepted.id == row->id; });
    if (repeated) {
      list.problems.push_back("model " + row->id + ": listed twice, the first is used");
      continue;
    }
    list.rows.push_back(std::move(*row));
  }
  return list;
}

AppSettingsFile::Result<void> AppSettingsFile::save(const UserModelRow& row) const {
  auto done = updateIf([&](JSONObject& object) { return mergeRow(object, row); });
  if (!done) return std::unexpected(done.error());
  return {};
}

// Swaps the first item with the row's id for the row's JSON alone, so members the row does not
// write disappear, unlike in save(). Without a list or a match it falls back to mergeRow(), which
// appends the row or gives the not-a-list error.
AppSettingsFile::Result<void> AppSettingsFile::replace(const UserModelRow& row) const {
  auto done = updateIf([&](JSONObject& object) -> Result<bool> {
    const auto models = object.find("models");
    JSONArray* items = models == object.end() ? nullptr : models->second.asArray();
    auto match = items ? std::ranges::find_if(*items, [&](const JSONValue& item) { return hasID(item, row.id); })
                       : JSONArray::iterator{};
    // The test of items must come first: without a list, match is a value-initialised iterator
    // that belongs to no array and must not be compared.
    if (!items || match == items->end()) return mergeRow(object, row);
    *match = row.json();
    return true;
  });
  if (!done) return std::unexpected(done.error());
  return {};
}

AppSettingsFile::Result<void> AppSettingsFile::removeModel(std::string_view id) const {
  auto done = updateIf([&](JSONObject& object) -> Result<bool> {
    const auto models = object.find("models");
    JSONArray* items = models == object.end() ? nullptr : models->second.asArray();
    if (!items) return false;
    // Erases repeats too: if only the first item went, userModels() would accept the next one with
    // that id and the model would reappear.
    std::erase_if(*items, [&](const JSONValue& item) { return hasID(item, id); });
    return true;
  });
  if (!done) return std::unexpected(done.error());
  return {};
}

// Sets "env_key" on the rows at the address, or erases it when no name is given. The key variable
// is kept per row in the file but edited per address, in step with the stored key.
AppSettingsFile::Result<void> AppSettingsFile::setKeyVariable(const std::optional<std::string>& name,
                                                              std::string_view baseURL) const {
  const std::string target = UserModelRow::trimmed(baseURL);
  auto done = updateIf([&](JSONObject& object) -> Result<bool> {
    const auto models = object.find("models");
    JSONArray* items = models == object.end() ? nullptr : models->second.asArray();
    if (!items) return false;
    for (JSONValue& item : *items) {
      JSONObject* members = item.asObject();
      if (!members) continue;
      // Parsed only to learn the row's address; the change is made through members, on the raw
      // item, so its other members stay as they were.
      auto row = UserModelRow::parse(item);
      if (!row || UserModelRow::trimmed(row->address()) != target) continue;
      if (name) {
        members->insert_or_assign("env_key", JSONValue(*name));
      } else {
        members->erase("env_key");
      }
    }
    return true;
  });
  if (!done) return std::unexpected(done.error());
  return {};
}

std::string ProviderKeys::Missing::describe() const {
  std::string text = "model " + model + "의 API 키가 없습니다. 설정의 모델 탭에서 키를 넣거나";
  if (variable) return text + " 환경 변수 " + *variable + "를 두세요";
  return text + " 환경 변수를 정하세요";
}

std::optional<std::string> ProviderKeys::fromEnvironment(const UserModelRow& row) const {
  const auto variable = row.keyVariable();
  if (!variable) return std::nullopt;
  const auto value = environment_.find(*variable);
  // A variable set to an empty text counts as unset, so the search goes on to the store.
  if (value == environment_.end() || value->second.empty()) return std::nullopt;
  return value->second;
}

// The first source that has a key wins: with the variable, a stored key and a "key" member all
// present, the variable's value is used, and unsetting it brings up the stored key. label()
// repeats this order and must be changed along with it.
std::expected<std::optional<std::string>, ProviderKeys::Missing> ProviderKeys::key(const UserModelRow& row) const {
  if (auto value = fromEnvironment(row)) return value;
  if (auto value = stored(row.address())) return value;
  if (row.key) return row.key;
  // A success that holds nothing means the row works without a key, which callers must tell apart
  // from Missing.
  if (row.provider == "ollama") return std::nullopt;
  return std::unexpected(Missing{row.id, row.keyVariable()});
}

std::optional<std::string> ProviderKeys::stored(std::string_view address) const {
  if (!store_) return std::nullopt;
  auto bytes = store_->read(UserModelRow::secretName(address));
  // The result is unwrapped in order: a failed read, then no entry, then the text itself.
  if (!bytes || !*bytes || (*bytes)->empty() || !text::isValidUTF8(**bytes)) return std::nullopt;
  return **bytes;
}

// Needs a store: unlike stored(), this and forget() dereference store_ directly.
SecretResult<void> ProviderKeys::store(std::string_view key, std::string_view address) const {
  return store_->write(UserModelRow::secretName(address), key);
}

SecretResult<void> ProviderKeys::forget(std::string_view address) const {
  return store_->remove(UserModelRow::secretName(address));
}

std::string ProviderKeys::label(const UserModelRow& row) const {
  if (fromEnvironment(row)) return "환경 변수 " + *row.keyVariable();
  // A value from stored() proves that store_ is not null, just as one from fromEnvironment()
  // proves above that the row has a key variable.
  if (stored(row.address())) return storedKeyPlace(*store_, UserModelRow::secretName(row.address()));
  if (row.key) return "설정 파일";
  if (row.provider == "ollama") return "필요 없음";
  return "없음";
}

// Built from the same two values groups() compares, so groups made by one call have different
// addresses or protocols behind their ids.
std::string ProviderGroup::id() const { return UserModelRow::trimmed(baseURL) + " " + wireProtocol; }

std::vector<ProviderGroup> ProviderGroup::groups(const std::vector<UserModelRow>& rows) {
  std::vector<ProviderGroup> groups;
  for (const UserModelRow& row : rows) {
    const std::string address = row.address();
    const std::string trimmed = UserModelRow::trimmed(address);
    const std::string wire = row.wireProtocol();
    // One address used with two wire protocols makes two groups. Addresses that differ only in
    // what trimmed() removes share one, shown as the first row wrote it.
    auto group = std::ranges::find_if(groups, [&](const ProviderGroup& g) {
      return UserModelRow::trimmed(g.baseURL) == trimmed && g.wireProtocol == wire;
    });
    if (group == groups.end()) {
      groups.push_back(ProviderGroup{address, wire, {row}});
    } else {
      group->rows.push_back(row);
    }
  }
  return groups;
}

UserModelRow ProviderGroup::newRow(const std::string& id, const ProviderPreset& preset, std::string_view baseURL,
                                   const std::optional<DiscoveredModel>& discovered,
                                   const std::vector<UserModelRow>& existing) {
  const std::string url(text::trim(baseURL, text::TrimSet::spacesAndTabs));
  const auto sameID = std::ranges::find_if(existing, [&](const UserModelRow& row) { return row.id == id; });
  const UserModelRow* same = sameID == existing.end() ? nullptr : &*sameID;
  const std::string target = UserModelRow::trimmed(url);
  const auto sameAddress = std::ranges::find_if(
      existing, [&](const UserModelRow& row) { return UserModelRow::trimmed(row.address()) == target; });

  UserModelRow row;
  row.id = id;
  row.provider = preset.provider;
  row.protocolName = preset.protocolName;
  row.baseURL = url;
  // Looks at the first row at the address only; if that one has no key variable, the preset's is
  // used.
  if (sameAddress != existing.end() && sameAddress->keyVariable()) {
    row.envKey = sameAddress->keyVariable();
  } else {
    row.envKey = preset.envKey;
  }
  // A value in the existing row beats the probe's: 32000 there and 128000 discovered gives 32000,
  // and 128000 is taken only when the row has none. The compaction limit and the pricing come from
  // the existing row alone.
  row.contextWindow =
      same && same->contextWindow ? same->contextWindow : (discovered ? discovered->contextWindow : std::nullopt);
  row.autoCompactTokens = same ? same->autoCompactTokens : std::nullopt;
  row.vision = same && same->vision ? same->vision : (discovered ? discovered->vision : std::nullopt);
  row.pricing = same ? same->pricing : std::nullopt;
  return row;
}

}  // namespace quv
