/*
 * Sends one GET to an endpoint's model list and turns the outcome into models or a Failed. The
 * address is joined and checked before a request is built, so a bad base ends the call without
 * using the HTTP client. Transport, status and body are then checked in that order, each with its
 * own failure text. No state is kept between calls.
 */
#include "engine/providers/provider_probe.h"

#include "engine/base/text.h"
#include "engine/foundation/error_kind.h"
#include "engine/json/json_members.h"
#include "engine/net/http_helpers.h"
#include "engine/providers/anthropic_provider.h"
#include "engine/providers/quv_models.h"
#include "engine/providers/web_address.h"

namespace quv::provider_probe {

namespace {

namespace messages {
std::string badBase() { return "base_url must start with http:// or https://"; }
std::string unreachable(std::string_view host, std::string_view error) {
  return std::string(host) + ": " + std::string(error);
}
std::string status(std::string_view host, int status) {
  return std::string(host) + " answered HTTP " + std::to_string(status);
}
std::string notAList(std::string_view host) { return std::string(host) + ": not a model list"; }
}  // namespace messages

std::string_view pathFor(std::string_view protocol) {
  if (protocol == "anthropic") return "/v1/models";
  if (protocol == "ollama") return "/api/tags";
  return "/models";
}

std::vector<DiscoveredModel> ollamaModels(const JSONObject& answer) {
  std::vector<DiscoveredModel> found;
  auto list = answer.find("models");
  if (list == answer.end() || !list->second.isArray()) return found;
  for (const JSONValue& element : *list->second.asArray()) {
    if (!element.isObject()) continue;
    // "name" wins over "model"; an element with neither as a string is skipped. Window and image
    // support stay unset, since they are not read from this list.
    auto id = json_members::stringMember(element, "name");
    if (!id) id = json_members::stringMember(element, "model");
    if (id) found.push_back({std::move(*id), std::nullopt, std::nullopt});
  }
  return found;
}

}  // namespace

std::expected<std::vector<DiscoveredModel>, Failed> models(std::string_view protocol, std::string_view baseURL,
                                                           const std::optional<std::string>& key,
                                                           const HTTPClient& http, std::stop_token stop) {
  std::string_view base = text::trim(baseURL, text::TrimSet::spacesAndTabs);
  while (base.ends_with('/')) base.remove_suffix(1);
  const std::string address = std::string(base) + std::string(pathFor(protocol));
  if (!isWebAddress(address)) return std::unexpected(Failed{messages::badBase(), false});

  HTTPRequest request{.url = address};
  request.setHeader("Accept", "application/json");
  // The anthropic header is sent even without a key, with an empty value. Other protocols get no
  // Authorization header at all when the key is missing or empty, so a keyless server never sees a
  // bare "Bearer ".
  if (protocol == "anthropic") {
    request.setHeader("x-api-key", key.value_or(""));
    request.setHeader("anthropic-version", std::string(AnthropicProvider::apiVersion));
  } else if (key && !key->empty()) {
    request.setHeader("Authorization", "Bearer " + *key);
  }

  // The host serves only the failure texts below; the base stands in when none can be read from
  // the address.
  std::string host = hostOf(address);
  if (host.empty()) host = base;
  auto answer = http.send(request, std::move(stop));
  if (!answer) {
    return std::unexpected(
        Failed{messages::unreachable(host, answer.error().describe()), false, error_kind::of(answer.error())});
  }
  const int status = answer->response.status;
  // Redirect statuses that reach this point count as failures too. Only 401 and 403 set
  // `unauthorized`, which lets a caller tell a refused key from a server error such as 500.
  if (status < 200 || status > 299) {
    return std::unexpected(
        Failed{messages::status(host, status), status == 401 || status == 403, error_kind::http(status, false)});
  }
  auto object = http::object(answer->body);
  if (!object) return std::unexpected(Failed{messages::notAList(host), false});
  if (protocol == "ollama") return ollamaModels(*object);
  // A missing "data" array becomes an empty success here, whereas quv_models::discover counts the
  // same answer as a failed server.
  return quv_models::listed(*object).value_or(std::vector<DiscoveredModel>{});
}

}  // namespace quv::provider_probe
