// How a model server's own list describes its models (their context windows and whether they take
// images), which account endpoints have their model list asked of their server, and the discovery of
// an account session's models.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/net/http_client.h"
#include "engine/providers/quv_model.h"
#include "engine/providers/quv_session.h"

namespace quv {

// One model as a server's list names it.
struct DiscoveredModel {
  std::string id;  // the name the endpoint lists
  std::optional<std::int64_t> contextWindow;
  std::optional<bool> vision;
  friend bool operator==(const DiscoveredModel&, const DiscoveredModel&) = default;
};

}  // namespace quv

namespace quv::quv_models {

// The member names under which model lists state a context window, in the order they are tried.
inline constexpr std::array<std::string_view, 5> contextLengthKeys = {
    "max_model_len", "context_length", "context_window", "max_context_length", "max_input_tokens"};

// The first of `contextLengthKeys` whose member is a whole number above zero within the 64-bit range;
// nothing for anything but a non-empty object.
std::optional<std::int64_t> contextWindow(const JSONValue& model);
// "supports_vision" when it is a boolean; else, when "capabilities" is an array, whether it holds the
// string "vision"; else nothing.
std::optional<bool> vision(const JSONValue& model);

// An endpoint that lists no models, speaks the OpenAI protocol, and whose base makes an OpenAI-style
// address: its server is asked for its models.
bool asksServer(const QuvEndpoint& endpoint);

// The models of an OpenAI-style list: the elements of "data" that are objects with a string "id", in
// order; nothing when "data" is missing or no array.
std::optional<std::vector<DiscoveredModel>> listed(const JSONObject& answer);

struct Discovery {
  std::vector<QuvModel> models;  // the endpoints' models, in endpoint order
  bool failed = false;           // some asked server gave no model list
};
// One entry per model each endpoint lists, or, for endpoints whose server is asked, per model its list
// names; every server is asked at once. An endpoint that is not asked and lists nothing gives nothing.
Discovery discover(const QuvSession& session, const HTTPClient& http, std::stop_token stop = {});
std::vector<QuvModel> list(const QuvSession& session, const HTTPClient& http, std::stop_token stop = {});

}  // namespace quv::quv_models
