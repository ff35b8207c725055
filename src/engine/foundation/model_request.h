// ModelRequest: one call to a model backend, and ToolSpec, how a tool is offered to the model.
// Neither has a JSON form of its own: each provider writes its own wire body from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/message.h"
#include "engine/foundation/reasoning.h"
#include "engine/json/json_value.h"

namespace quv {

struct ToolSpec {
  std::string name;
  std::string description;
  JSONValue inputSchema;  // a JSON Schema object
  friend bool operator==(const ToolSpec&, const ToolSpec&) = default;
};

struct ModelRequest {
  std::string model;
  std::optional<std::string> system;
  std::vector<Message> messages;
  std::vector<ToolSpec> tools;
  std::optional<std::int64_t> maxTokens;
  std::optional<double> temperature;
  Reasoning reasoning;
  // The idle limit of this call's stream, chosen per run; none: the provider's own.
  std::optional<double> idleSeconds;
  friend bool operator==(const ModelRequest&, const ModelRequest&) = default;
};

}  // namespace quv
