#include "engine/foundation/message.h"

#include <fmt/format.h>

#include "engine/base/text.h"
#include "engine/json/json_members.h"

namespace quv {

namespace {

bool sameText(const std::string& a, const std::string& b) { return a == b || text::canonicallyEqual(a, b); }

bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || sameText(*a, *b);
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

bool operator==(const TextBlock& a, const TextBlock& b) { return sameText(a.text, b.text); }
bool operator==(const ThinkingBlock& a, const ThinkingBlock& b) {
  return sameText(a.text, b.text) && sameOptionalText(a.signature, b.signature);
}
bool operator==(const RedactedThinkingBlock& a, const RedactedThinkingBlock& b) { return sameText(a.data, b.data); }
bool operator==(const ToolUseBlock& a, const ToolUseBlock& b) {
  return sameText(a.id, b.id) && sameText(a.name, b.name) && a.input == b.input;
}
bool operator==(const ToolResultBlock& a, const ToolResultBlock& b) {
  return sameText(a.toolUseID, b.toolUseID) && sameText(a.content, b.content) && a.isError == b.isError;
}
bool operator==(const ImageBlock& a, const ImageBlock& b) {
  return sameText(a.mediaType, b.mediaType) && sameText(a.data, b.data);
}

std::string_view roleText(Role role) { return role == Role::user ? "user" : "assistant"; }

std::optional<Role> roleFromText(std::string_view text) {
  if (text == "user") return Role::user;
  if (text == "assistant") return Role::assistant;
  return std::nullopt;
}

std::string_view blockTypeText(const Block& block) {
  return std::visit(Overloaded{
                        [](const TextBlock&) { return std::string_view("text"); },
                        [](const ThinkingBlock&) { return std::string_view("thinking"); },
                        [](const RedactedThinkingBlock&) { return std::string_view("redacted_thinking"); },
                        [](const ToolUseBlock&) { return std::string_view("tool_use"); },
                        [](const ToolResultBlock&) { return std::string_view("tool_result"); },
                        [](const ImageBlock&) { return std::string_view("image"); },
                    },
                    block);
}

JSONValue toJSON(Role role) { return JSONValue(roleText(role)); }

JSONValue toJSON(const Block& block) {
  JSONObject o;
  o["type"] = JSONValue(blockTypeText(block));
  std::visit(Overloaded{
                 [&](const TextBlock& b) { o["text"] = b.text; },
                 [&](const ThinkingBlock& b) {
                   o["text"] = b.text;
                   if (b.signature) o["signature"] = *b.signature;
                 },
                 [&](const RedactedThinkingBlock& b) { o["data"] = b.data; },
                 [&](const ToolUseBlock& b) {
                   o["id"] = b.id;
                   o["name"] = b.name;
                   o["input"] = b.input;
                 },
                 [&](const ToolResultBlock& b) {
                   o["tool_use_id"] = b.toolUseID;
                   o["content"] = b.content;
                   if (b.isError) o["is_error"] = true;
                 },
                 [&](const ImageBlock& b) {
                   o["media_type"] = b.mediaType;
                   o["data"] = b.data;
                 },
             },
             block);
  return JSONValue(std::move(o));
}

JSONValue toJSON(const Message& message) {
  JSONObject o;
  o["role"] = toJSON(message.role);
  o["blocks"] = toJSON(message.blocks);
  return JSONValue(std::move(o));
}

JSONValue toJSON(const std::vector<Block>& blocks) {
  JSONArray a;
  a.reserve(blocks.size());
  for (const Block& b : blocks) a.push_back(toJSON(b));
  return JSONValue(std::move(a));
}

JSONValue toJSON(const std::vector<Message>& messages) {
  JSONArray a;
  a.reserve(messages.size());
  for (const Message& m : messages) a.push_back(toJSON(m));
  return JSONValue(std::move(a));
}

std::expected<Role, DecodeError> roleFromJSON(const JSONValue& json) {
  const std::string* s = json.asString();
  if (!s) return std::unexpected(DecodeError::wrongKind("", "a string"));
  if (auto role = roleFromText(*s)) return *role;
  return std::unexpected(DecodeError::corrupted("", fmt::format("unknown role {}", *s)));
}

std::expected<Block, DecodeError> blockFromJSON(const JSONValue& json) {
    const JSONObject* o = json.asObject();
  if (!o) return std::unexpected(DecodeError::wrongKind("", "an object"));
  const json_members::Reader in(*o);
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
    const JSONValue* input = in.present("input");
    return ToolUseBlock{std::move(*id), std::move(*name), input ? *input : JSONValue(JSONObject{})};
  }
  if (*type == "tool_result") {
    auto id = in.requiredString("tool_use_id");
    if (!id) return std::unexpected(id.error());
    auto content = in.optionalString("content");
    if (!content) return std::unexpected(content.error());
    auto isError = in.optionalBool("is_error");
    if (!isError) return std::unexpected(isError.error());
    return ToolResultBlock{std::move(*id), content->value_or(""), isError->value_or(false)};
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

std::expected<std::vector<Block>, DecodeError> blocksFromJSON(const JSONValue& json) {
  const JSONArray* a = json.asArray();
  if (!a) return std::unexpected(DecodeError::wrongKind("", "an array"));
  std::vector<Block> blocks;
  blocks.reserve(a->size());
  for (const JSONValue& item : *a) {
    auto block = blockFromJSON(item);
    if (!block) return std::unexpected(block.error());
    blocks.push_back(std::move(*block));
  }
  return blocks;
}

std::expected<Message, DecodeError> messageFromJSON(const JSONValue& json) {
  const JSONObject* o = json.asObject();
  if (!o) return std::unexpected(DecodeError::wrongKind("", "an object"));
  const JSONValue* role = json_members::present(*o, "role");
  if (!role) return std::unexpected(DecodeError::missing("role"));
  auto decodedRole = roleFromJSON(*role);
  if (!decodedRole) {
    DecodeError e = decodedRole.error();
    e.key = "role";
    if (e.kind == DecodeError::Kind::typeMismatch) e = DecodeError::wrongKind("role", "a string");
    return std::unexpected(e);
  }
  const JSONValue* blocks = json_members::present(*o, "blocks");
  if (!blocks) return std::unexpected(DecodeError::missing("blocks"));
  if (!blocks->isArray()) return std::unexpected(DecodeError::wrongKind("blocks", "an array"));
  auto decodedBlocks = blocksFromJSON(*blocks);
  if (!decodedBlocks) return std::unexpected(decodedBlocks.error());
  return Message{*decodedRole, std::move(*decodedBlocks)};
}

std::expected<std::vector<Message>, DecodeError> messagesFromJSON(const JSONValue& json) {
  const JSONArray* a = json.asArray();
  if (!a) return std::unexpected(DecodeError::wrongKind("", "an array"));
  std::vector<Message> messages;
  messages.reserve(a->size());
  for (const JSONValue& item : *a) {
    auto message = messageFromJSON(item);
    if (!message) return std::unexpected(message.error());
    messages.push_back(std::move(*message));
  }
  return messages;
}

}  // namespace quv
