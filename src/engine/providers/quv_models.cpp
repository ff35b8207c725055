#include "engine/providers/quv_models.h"

#include <algorithm>

#include "engine/json/json_members.h"
#include "engine/net/openai_base.h"

namespace quv::quv_models {

std::optional<std::int64_t> contextWindow(const JSONValue& model) {
  const JSONObject* object = model.asObject();
  if (!object || object->empty()) return std::nullopt;
  for (std::string_view key : contextLengthKeys) {
    auto it = object->find(key);
    if (it == object->end()) continue;
    auto whole = it->second.intValue();
    if (whole && *whole > 0) return whole;
  }
  return std::nullopt;
}

std::optional<bool> vision(const JSONValue& model) {
  if (auto flag = json_members::boolMember(model, "supports_vision")) return flag;
  const JSONValue* capabilities = model.find("capabilities");
  if (!capabilities || !capabilities->isArray()) return std::nullopt;
  return std::ranges::any_of(*capabilities->asArray(), [](const JSONValue& c) {
    const std::string* text = c.asString();
    return text && *text == "vision";
  });
}

bool asksServer(const QuvEndpoint& endpoint) {
  return endpoint.models.empty() && endpoint.wireProtocol() == "openai" && openAIBase(endpoint.baseURL).has_value();
}

}  // namespace quv::quv_models
