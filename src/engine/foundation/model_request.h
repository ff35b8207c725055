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

// What the reader of an answer needs of its text blocks when they close. `whole`: each closing text block
// carries its text, as most readers want. `deltasOnly`: the reader builds the text from the deltas, so the
// provider keeps no copy of it; a closing text block then comes empty and marked
// (ProviderEvent::CompletedBlock::textInDeltas), and text a block carries from its start goes out as a delta.
// A provider that cannot leave the text out sends whole blocks either way.
enum class BlockText { whole, deltasOnly };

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
  BlockText blockText = BlockText::whole;
  friend bool operator==(const ModelRequest&, const ModelRequest&) = default;
};

}  // namespace quv
