// How a model server's own list describes one model (its context window and whether it takes images),
// and which account endpoints have their model list asked of their server.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/json/json_value.h"
#include "engine/providers/quv_session.h"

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

}  // namespace quv::quv_models
