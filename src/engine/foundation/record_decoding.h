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
  const auto [inputValue, outputValue, costValue] = json.members("input_tokens", "output_tokens", "cost_usd");
  auto input = in.requiredInt("input_tokens", inputValue);
  if (!input) return std::unexpected(input.error());
  auto output = in.requiredInt("output_tokens", outputValue);
  if (!output) return std::unexpected(output.error());
  auto cost = in.optionalNumber("cost_usd", costValue);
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

// Decodes a block and makes it at the end of `out` (where a list of blocks holds it: a std::vector or a
// BlockList), so a block whose members live out of line is not moved once it is made.
template <typename View, typename List>
std::expected<void, DecodeError> appendBlock(const View& json, List& out) {
  if (!json.isObject()) return std::unexpected(DecodeError::wrongKind("", "an object"));
  const json_members::ViewReader in(json);
  // Every member a block may have, in one pass over the object.
  const auto [typeValue, textValue, signatureValue, dataValue, idValue, nameValue, inputValue, toolUseIDValue,
              contentValue, isErrorValue, mediaTypeValue] = json.members("type", "text", "signature", "data", "id",
                                                                          "name", "input", "tool_use_id", "content",
                                                                          "is_error", "media_type");
  const auto type = in.requiredText("type", typeValue);
  if (!type) return std::unexpected(type.error());

  // Each block is made once its members are known to read, and its strings are read straight into it.
  if (*type == "text") {
    if (auto fault = in.stringFault("text", textValue, true)) return std::unexpected(std::move(*fault));
    in.stringInto(textValue, std::get<TextBlock>(out.emplace_back(std::in_place_type<TextBlock>)).text);
    return {};
  }
  if (*type == "thinking") {
    if (auto fault = in.stringFault("text", textValue, true)) return std::unexpected(std::move(*fault));
    if (auto fault = in.stringFault("signature", signatureValue, false)) return std::unexpected(std::move(*fault));
    auto& block = std::get<ThinkingBlock>(out.emplace_back(std::in_place_type<ThinkingBlock>));
    in.stringInto(textValue, block.text);
    if (signatureValue && !signatureValue->isNull()) in.stringInto(signatureValue, block.signature.emplace());
    return {};
  }
  if (*type == "redacted_thinking") {
    if (auto fault = in.stringFault("data", dataValue, true)) return std::unexpected(std::move(*fault));
    auto& block = std::get<RedactedThinkingBlock>(out.emplace_back(std::in_place_type<RedactedThinkingBlock>));
    in.stringInto(dataValue, block.data);
    return {};
  }
  if (*type == "tool_use") {
    auto id = in.requiredText("id", idValue);
    if (!id) return std::unexpected(id.error());
    auto name = in.requiredText("name", nameValue);
    if (!name) return std::unexpected(name.error());
    const bool hasInput = inputValue && !inputValue->isNull();
    out.emplace_back(std::in_place_type<ToolUseBlock>, std::string(*id), std::string(*name),
                     hasInput ? inputValue->value() : JSONValue(JSONObject{}));
    return {};
  }
  if (*type == "tool_result") {
    auto id = in.requiredText("tool_use_id", toolUseIDValue);
    if (!id) return std::unexpected(id.error());
    if (auto fault = in.stringFault("content", contentValue, false)) return std::unexpected(std::move(*fault));
    auto isError = in.optionalBool("is_error", isErrorValue);
    if (!isError) return std::unexpected(isError.error());
    auto& block = std::get<ToolResultBlock>(out.emplace_back(std::in_place_type<ToolResultBlock>));
    block.toolUseID.assign(*id);
    in.stringInto(contentValue, block.content);
    block.isError = isError->value_or(false);
    return {};
  }
  if (*type == "image") {
    auto mediaType = in.requiredText("media_type", mediaTypeValue);
    if (!mediaType) return std::unexpected(mediaType.error());
    if (auto fault = in.stringFault("data", dataValue, true)) return std::unexpected(std::move(*fault));
    auto& block = std::get<ImageBlock>(out.emplace_back(std::in_place_type<ImageBlock>));
    block.mediaType.assign(*mediaType);
    in.stringInto(dataValue, block.data);
    return {};
  }
  return std::unexpected(DecodeError::corrupted("type", "unknown block type " + std::string(*type)));
}

template <typename View>
std::expected<Block, DecodeError> block(const View& json) {
  std::vector<Block> one;
  one.reserve(1);
  if (auto made = appendBlock(json, one); !made) return std::unexpected(std::move(made.error()));
  return std::move(one.front());
}

// The elements of an array, each made at the end of `items` (empty) by `append` (which gives nothing or the
// element's failure); the first bad element fails the whole list, and `items` is then left partly made.
template <typename List, typename View, typename Append>
std::expected<void, DecodeError> appendList(const View& json, List& items, Append&& append) {
  if (!json.isArray()) return std::unexpected(DecodeError::wrongKind("", "an array"));
  items.reserve(json.size());
  std::optional<DecodeError> failure;
  json.forEach([&](const View& item) {
    auto made = append(item, items);
    if (!made) failure = std::move(made.error());
    return made.has_value();
  });
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

// The same, as a list of its own.
template <typename T, typename View, typename Append>
std::expected<std::vector<T>, DecodeError> appendedList(const View& json, Append&& append) {
  std::vector<T> items;
  if (auto made = appendList(json, items, std::forward<Append>(append)); !made) {
    return std::unexpected(std::move(made.error()));
  }
  return items;
}

// The elements of an array, each decoded by `one`; the first bad element fails the whole list.
template <typename T, typename View, typename One>
std::expected<std::vector<T>, DecodeError> list(const View& json, One&& one) {
  return appendedList<T>(json, [&](const View& item, std::vector<T>& items) -> std::expected<void, DecodeError> {
    auto decoded = one(item);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    items.push_back(std::move(*decoded));
    return {};
  });
}

// The blocks of an array made at the end of `out` (empty), which a failure leaves partly made: a reader that keeps
// the list in a record of its own makes it there.
template <typename View, typename List>
std::expected<void, DecodeError> appendBlocks(const View& json, List& out) {
  return appendList(json, out, [](const View& item, List& items) { return appendBlock(item, items); });
}

template <typename View>
std::expected<std::vector<Block>, DecodeError> blocks(const View& json) {
  std::vector<Block> out;
  if (auto made = appendBlocks(json, out); !made) return std::unexpected(std::move(made.error()));
  return out;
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
