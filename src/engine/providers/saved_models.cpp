/*
 * Turns the models of discovery endpoints into a JSON file and back into a session's catalogue.
 * `save` writes what `snapshot` builds, and `load` accepts the file only if its account digest
 * matches and each discovery endpoint without listed models of its own has a saved list. Both
 * directions derive their digests through the same two helpers, so changing either one makes
 * existing files unusable.
 */
#include "engine/providers/saved_models.h"

#include <map>
#include <system_error>

#include "engine/base/files.h"
#include "engine/base/sha256.h"
#include "engine/base/text.h"
#include "engine/json/json_members.h"
#include "engine/providers/quv_models.h"

namespace quv::saved_models {

namespace {

std::string accountDigest(const QuvSession& session) { return SHA256::hex(session.user.value_or("")); }
std::string endpointDigest(const QuvEndpoint& endpoint) { return SHA256::hex(endpoint.baseURL); }

// Unknown values are left out rather than written as zero or false, so `entries` reads them back
// as absent.
JSONValue savedModel(const QuvModel& model) {
  JSONObject out{{"id", model.id}};
  if (model.contextWindow) out.emplace("context_window", static_cast<double>(*model.contextWindow));
  if (model.vision) out.emplace("vision", *model.vision);
  return out;
}

// The discovered entries of one endpoint's saved list.
std::vector<QuvModel> entries(const JSONArray& saved, const QuvEndpoint& endpoint) {
  std::vector<QuvModel> out;
  for (const JSONValue& element : saved) {
    auto id = json_members::stringMember(element, "id");
    // An entry without a usable id is skipped alone and the rest of the list is kept, unlike the
    // shape faults in `savedLists`, which void the whole file.
    if (!id || id->empty()) continue;
    QuvModel model = QuvModel::signIn(std::move(*id), endpoint, json_members::intMember(element, "context_window"));
    model.vision = json_members::boolMember(element, "vision");
    out.push_back(std::move(model));
  }
  return out;
}

// Endpoint digest to saved models array; nothing when the file's shape is wrong anywhere.
std::optional<std::map<std::string, const JSONArray*>> savedLists(const JSONValue& root) {
  const JSONValue* endpoints = root.find("endpoints");
  if (!endpoints || !endpoints->isArray()) return std::nullopt;
  std::map<std::string, const JSONArray*> lists;
  for (const JSONValue& element : *endpoints->asArray()) {
    const JSONObject* object = element.asObject();
    if (!object || object->empty()) return std::nullopt;
    auto digest = json_members::stringMember(element, "endpoint");
    const JSONValue* models = element.find("models");
    if (!digest || !models || !models->isArray()) return std::nullopt;
    // The pointer leads into `root`, which must outlive the map. When a digest occurs twice, the
    // later list wins.
    lists[*digest] = models->asArray();
  }
  return lists;
}

}  // namespace

bool needed(const QuvSession& session) {
  for (const QuvEndpoint& endpoint : session.endpoints) {
    if (quv_models::asksServer(endpoint)) return true;
  }
  return false;
}

JSONValue snapshot(const QuvSession& session, const std::vector<QuvModel>& models) {
  JSONArray endpoints;
  for (const QuvEndpoint& endpoint : session.endpoints) {
    if (!quv_models::asksServer(endpoint)) continue;
    JSONArray saved;
    for (const QuvModel& model : models) {
      if (model.endpoint == endpoint) saved.push_back(savedModel(model));
    }
    // An endpoint with no models still gets an empty array, which `load` accepts; a missing entry
    // would make it give up.
    endpoints.push_back(JSONObject{{"endpoint", endpointDigest(endpoint)}, {"models", std::move(saved)}});
  }
  return JSONObject{{"account", accountDigest(session)}, {"endpoints", std::move(endpoints)}};
}

void save(const std::filesystem::path& file, const QuvSession& session, const std::vector<QuvModel>& models) {
  std::error_code error;
  const std::filesystem::path folder = file.parent_path();
  // An empty parent means a bare file name, with no folder to create. An existing folder is not
  // passed to `ensureFolder`.
  if (!folder.empty() && !std::filesystem::exists(folder, error)) (void)files::ensureFolder(folder, 0700);
  (void)files::writeAtomically(file, snapshot(session, models).jsonString(), 0600);
}

std::optional<std::vector<QuvModel>> load(const std::filesystem::path& file, const QuvSession& session) {
  auto bytes = files::readRegularFile(file);
  if (!bytes) return std::nullopt;
  auto root = JSONValue::parse(text::repairUTF8(*bytes));
  // A missing "account" compares unequal to the digest, so it is refused like another account's.
  if (!root || json_members::stringMember(*root, "account") != accountDigest(session)) return std::nullopt;
  auto lists = savedLists(*root);
  if (!lists) return std::nullopt;

  std::vector<QuvModel> out;
  for (const QuvEndpoint& endpoint : session.endpoints) {
    // Listed models come from the current session, even if the file holds a list for that
    // endpoint.
    if (!endpoint.models.empty()) {
      for (const std::string& id : endpoint.models) out.push_back(QuvModel::signIn(id, endpoint));
    } else if (quv_models::asksServer(endpoint)) {
      auto saved = lists->find(endpointDigest(endpoint));
      // One missing list voids the result, so the caller doesn't mistake a partial catalogue for a
      // full one.
      if (saved == lists->end()) return std::nullopt;
      for (QuvModel& model : entries(*saved->second, endpoint)) out.push_back(std::move(model));
    }
  }
  return out;
}

void forget(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace quv::saved_models
