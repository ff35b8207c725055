// Asking an endpoint which models it serves, before the user adds it to the model table or stores its
// key: one GET of the protocol's model list ("/v1/models", "/api/tags" or "/models"), read into
// DiscoveredModels in the endpoint's order.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/http_client.h"
#include "engine/providers/quv_models.h"

namespace quv {

namespace provider_probe {

// The time limit the add-provider sheet and the key check give the probe's HTTP client.
inline constexpr std::chrono::seconds timeout{30};

struct Failed {
  std::string message;
  bool unauthorized = false;  // the endpoint refused the key (401 or 403)
  std::string kind;           // the failure's kind word ("connection", "auth", "http_500", …); empty: none
  const std::string& describe() const { return message; }
  friend bool operator==(const Failed&, const Failed&) = default;
};

// `protocol` is "anthropic", "ollama", or anything else for an OpenAI-compatible endpoint. A JSON object
// without a usable list gives the empty list; elements that cannot be read are skipped.
std::expected<std::vector<DiscoveredModel>, Failed> models(std::string_view protocol, std::string_view baseURL,
                                                           const std::optional<std::string>& key,
                                                           const HTTPClient& http, std::stop_token stop = {});

}  // namespace provider_probe

}  // namespace quv
