/*
 * Reads OpenAI-style model lists and gathers the models of an account session. `listed` turns one
 * answer into DiscoveredModels, askServer wraps it in a request, and discover runs askServer on
 * one thread per endpoint that must be asked. The threads share no result: each writes its own
 * slot, and the slots are merged after all threads have ended. An unset slot means a failed
 * server, an empty vector means nothing to offer.
 */
#include "engine/providers/quv_models.h"

#include <algorithm>
#include <thread>

#include "engine/json/json_members.h"
#include "engine/net/http_helpers.h"
#include "engine/net/openai_base.h"

namespace quv::quv_models {

std::optional<std::int64_t> contextWindow(const JSONValue& model) {
  const JSONObject* object = model.asObject();
  if (!object || object->empty()) return std::nullopt;
  for (std::string_view key : contextLengthKeys) {
    auto it = object->find(key);
    if (it == object->end()) continue;
    // An unusable value does not end the search: "max_model_len" 0 with "context_length" 8192
    // gives 8192.
    auto whole = it->second.intValue();
    if (whole && *whole > 0) return whole;
  }
  return std::nullopt;
}

std::optional<bool> vision(const JSONValue& model) {
  // This tests whether the flag is present, not its value, so an explicit false is returned
  // without looking at "capabilities".
  if (auto flag = json_members::boolMember(model, "supports_vision")) return flag;
  const JSONValue* capabilities = model.find("capabilities");
  if (!capabilities || !capabilities->isArray()) return std::nullopt;
  // An empty array gives false rather than nothing. The difference matters because
  // QuvModel::imagesAllowed takes nothing as yes.
  return std::ranges::any_of(*capabilities->asArray(), [](const JSONValue& c) {
    const std::string* text = c.asString();
    return text && *text == "vision";
  });
}

bool asksServer(const QuvEndpoint& endpoint) {
  // The base check here is what lets discover dereference openAIBase without testing it again.
  return endpoint.models.empty() && endpoint.wireProtocol() == "openai" && openAIBase(endpoint.baseURL).has_value();
}

std::optional<std::vector<DiscoveredModel>> listed(const JSONObject& answer) {
  auto list = answer.find("data");
  if (list == answer.end() || !list->second.isArray()) return std::nullopt;
  std::vector<DiscoveredModel> found;
  for (const JSONValue& element : *list->second.asArray()) {
    auto id = json_members::stringMember(element, "id");
    if (!element.isObject() || !id) continue;
    // A model whose window or image support cannot be read is still listed, with those fields
    // unset.
    found.push_back({std::move(*id), contextWindow(element), vision(element)});
  }
  return found;
}

namespace {

// The entries of one server's list; nothing when it cannot be asked or gives no list.
std::optional<std::vector<QuvModel>> askServer(const QuvEndpoint& endpoint, const std::string& base,
                                               const HTTPClient& http, std::stop_token stop) {
  HTTPRequest request{http::url(base, "models")};
  request.setHeader("Authorization", "Bearer " + endpoint.apiKey);
  request.setHeader("Accept", "application/json");
  auto answer = http.send(request, std::move(stop));
  // Transport errors and statuses outside 200 to 299 give nothing, as do unreadable bodies below.
  // An empty "data" array is different: it gives an empty vector and does not count as a failure.
  if (!answer || answer->response.status < 200 || answer->response.status > 299) return std::nullopt;
  auto object = http::object(answer->body);
  if (!object) return std::nullopt;
  auto found = listed(*object);
  if (!found) return std::nullopt;
  std::vector<QuvModel> entries;
  for (DiscoveredModel& model : *found) {
    QuvModel entry = QuvModel::signIn(std::move(model.id), endpoint, model.contextWindow);
    entry.vision = model.vision;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

Discovery discover(const QuvSession& session, const HTTPClient& http, std::stop_token stop) {
  // One slot per endpoint; each asking thread fills only its own slot.
  std::vector<std::optional<std::vector<QuvModel>>> slots(session.endpoints.size(), std::vector<QuvModel>{});
  {
    // The jthread destructors join at the end of this block, so every slot is complete before the
    // merge reads it; widening the scope would let the two race. `slots` must not be resized while
    // threads run.
    std::vector<std::jthread> asking;
    for (std::size_t i = 0; i < session.endpoints.size(); ++i) {
      const QuvEndpoint& endpoint = session.endpoints[i];
      if (!endpoint.models.empty()) {
        for (const std::string& name : endpoint.models) slots[i]->push_back(QuvModel::signIn(name, endpoint));
      } else if (asksServer(endpoint)) {
        // `i` and `base` are copied because they end with the loop step, while the references
        // outlive the threads. All threads share `http`, so its send must allow concurrent calls.
        asking.emplace_back([&, i, base = *openAIBase(endpoint.baseURL)] {
          slots[i] = askServer(session.endpoints[i], base, http, stop);
        });
      }
    }
  }
  Discovery out;
  for (auto& slot : slots) {
    // One failed server only sets the flag; the models of the other endpoints are still returned.
    if (!slot) {
      out.failed = true;
      continue;
    }
    std::ranges::move(*slot, std::back_inserter(out.models));
  }
  return out;
}

// The `failed` flag is dropped, so a caller that must tell a partial list from a full one needs
// discover.
std::vector<QuvModel> list(const QuvSession& session, const HTTPClient& http, std::stop_token stop) {
  return discover(session, http, std::move(stop)).models;
}

}  // namespace quv::quv_models
