// The decoders of the foundation's stored records (usage, roles, blocks, messages) over any JSON view
// (json/json_view.h): the JSONValue decoders of usage.h and message.h are these, and a reader that
// decodes straight from the parser's document uses them with its view.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/foundation/message.h"
#include "engine/foundation/usage.h"
#include "engine/json/decode_error.h"
#include "engine/json/json_members.h"

namespace quv::record_decoding {

template <typename View>
std::expected<Usage, DecodeError> usage(const View& json) {
  if (!json.isObject()) return std::unexpected(DecodeError::wrongKind("", "an object"));
  const json_members::ViewReader in(json);
  auto input = in.requiredInt("input_tokens");
  if (!input) return std::unexpected(input.error());
  auto output = in.requiredInt("output_tokens");
  if (!output) return std::unexpected(output.error());
  auto cost = in.optionalNumber("cost_usd");
  if (!cost) return std::unexpected(cost.error());
  Usage usage;
  usage.inputTokens = *input;
  usage.outputTokens = *output;
  usage.costUSD = *cost;
  return usage;
}

template <typename View>
std::expected<Role, DecodeError> role(const View& json) {
  const auto s = json.string();
  if (!s) return std::unexpected(DecodeError::wrongKind("", "a string"));
  if (auto role = roleFromText(*s)) return *role;
  return std::unexpected(DecodeError::corrupted("", fmt::format("unknown role {}", *s)));
}

template <typename View>
std::expected<Block, DecodeError> block(const View& json) {
  if (!json.isObject()) return std::unexpected(DecodeError::wrongKind("", "an object"));
  const json_members::ViewReader in(json);
  auto type = in.requiredString("type");
  if (!type) return std::unexpected(type.error());

  if (*type == "text") {
    auto text = in.requiredString("text");
    if (!text) return std::unexpected(text.error());
    return TextBlock{std::move(*text)};
  }
  if (*type == "thinking") {
    auto text = in.requiredString("text");
    if (!text) return std::unexpected(text.error());
    auto signature = in.optionalString("signature");
    if (!signature) return std::unexpected(signature.error());
    return ThinkingBlock{std::move(*text), std::move(*signature)};
  }
  if (*type == "redacted_thinking") {
    auto data = in.requiredString("data");
    if (!data) return std::unexpected(data.error());
    return RedactedThinkingBlock{std::move(*data)};
  }
  if (*type == "tool_use") {
    auto id = in.requiredString("id");
    if (!id) return std::unexpected(id.error());
    auto name = in.requiredString("name");
    if (!name) return std::unexpected(name.error());
    const auto input = in.present("input");
    return ToolUseBlock{std::move(*id), std::move(*name), input ? input->value() : JSONValue(JSONObject{})};
  }
  if (*type == "tool_result") {
    auto id = in.requiredString("tool_use_id");
    if (!id) return std::unexpected(id.error());
    auto content = in.optionalString("content");
    if (!content) return std::unexpected(content.error());
    auto isError = in.optionalBool("is_error");
    if (!isError) return std::unexpected(isError.error());
    return ToolResultBlock{std::move(*id), std::move(*content).value_or(""), isError->value_or(false)};
  }
  if (*type == "image") {
    auto mediaType = in.requiredString("media_type");
    if (!mediaType) return std::unexpected(mediaType.error());
    auto data = in.requiredString("data");
    if (!data) return std::unexpected(data.error());
    return ImageBlock{std::move(*mediaType), std::move(*data)};
  }
  return std::unexpected(DecodeError::corrupted("type", "unknown block type " + *type));
}

// The elements of an array, each decoded by `one`; the first bad element fails the whole list.
template <typename T, typename View, typename One>
std::expected<std::vector<T>, DecodeError> list(const View& json, One&& one) {
  if (!json.isArray()) return std::unexpected(DecodeError::wrongKind("", "an array"));
  std::vector<T> items;
  items.reserve(json.size());
  std::optional<DecodeError> failure;
  json.forEach([&](const View& item) {
    auto decoded = one(item);
    if (!decoded) {
      failure = std::move(decoded.error());
      return false;
    }
    items.push_back(std::move(*decoded));
    return true;
  });
  if (failure) return std::unexpected(std::move(*failure));
  return items;
}

template <typename View>
std::expected<std::vector<Block>, DecodeError> blocks(const View& json) {
  return list<Block>(json, [](const View& item) { return block(item); });
}

template <typename View>
std::expected<Message, DecodeError> message(const View& json) {
  if (!json.isObject()) return std::unexpected(DecodeError::wrongKind("", "an object"));
  const json_members::ViewReader in(json);
  const auto roleValue = in.present("role");
  if (!roleValue) return std::unexpected(DecodeError::missing("role"));
  auto decodedRole = role(*roleValue);
  if (!decodedRole) {
    DecodeError e = decodedRole.error();
    e.key = "role";
    if (e.kind == DecodeError::Kind::typeMismatch) e = DecodeError::wrongKind("role", "a string");
    return std::unexpected(e);
  }
  const auto blockList = in.present("blocks");
  if (!blockList) return std::unexpected(DecodeError::missing("blocks"));
  if (!blockList->isArray()) return std::unexpected(DecodeError::wrongKind("blocks", "an array"));
  auto decodedBlocks = blocks(*blockList);
  if (!decodedBlocks) return std::unexpected(decodedBlocks.error());
  return Message{*decodedRole, std::move(*decodedBlocks)};
}

template <typename View>
std::expected<std::vector<Message>, DecodeError> messages(const View& json) {
  return list<Message>(json, [](const View& item) { return message(item); });
}

}  // namespace quv::record_decoding
