#include "engine/agentcli/ollama_wrapper_cache.h"

#include "engine/agentcli/cache_file.h"
#include "engine/base/sha256.h"
#include "engine/json/json_value.h"

namespace quv {

namespace {

using cache_file::readText;

bool readTexts(const JSONObject& object, std::string_view key, std::vector<std::string>& into) {
  auto found = object.find(key);
  if (found == object.end() || found->second.isNull()) return true;
  const JSONArray* list = found->second.asArray();
  if (!list) return false;
  for (const JSONValue& element : *list) {
    const std::string* text = element.asString();
    if (!text) return false;
    into.push_back(*text);
  }
  return true;
}

}  // namespace

OllamaWrapperCache OllamaWrapperCache::read(const std::filesystem::path& file) {
  auto document = cache_file::load(file);
  if (!document) return {};
  const JSONObject* object = document->asObject();
  if (!object) return {};
  OllamaWrapperCache cache;
  if (!readText(*object, "cli", cache.cli) || !readText(*object, "version", cache.version) ||
      !readText(*object, "server", cache.server) || !readTexts(*object, "models", cache.models)) {
    return {};
  }
  return cache;
}

std::optional<std::string> OllamaWrapperCache::encoded() const {
  JSONArray listed(models.begin(), models.end());
  return cache_file::encode(
      JSONValue(JSONObject{{"cli", cli}, {"models", std::move(listed)}, {"server", server}, {"version", version}}));
}

void OllamaWrapperCache::write(const std::filesystem::path& file) const {
  if (auto text = encoded()) cache_file::store(file, *text);
}

std::string OllamaWrapperCache::serverDigest(std::string_view address) { return SHA256::hex(address); }

}  // namespace quv
