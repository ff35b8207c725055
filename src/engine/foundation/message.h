// The provider-neutral conversation: roles, content blocks and messages, with their stored JSON form.
// Transcripts keep these objects inside their lines, so the JSON form must read back what earlier runs wrote.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/json/decode_error.h"
#include "engine/json/json_value.h"

namespace quv {

enum class Role { user, assistant };

std::string_view roleText(Role role);
// Exact, case-sensitive; any other text gives nothing.
std::optional<Role> roleFromText(std::string_view text);

struct TextBlock {
  std::string text;
  friend bool operator==(const TextBlock&, const TextBlock&);
};

// The model's visible reasoning, with the provider's signature over it when it gave one.
struct ThinkingBlock {
  std::string text;
  std::optional<std::string> signature;
  friend bool operator==(const ThinkingBlock&, const ThinkingBlock&);
};

// Reasoning the provider returned only in opaque form.
struct RedactedThinkingBlock {
  std::string data;
  friend bool operator==(const RedactedThinkingBlock&, const RedactedThinkingBlock&);
};

struct ToolUseBlock {
  std::string id;
  std::string name;
  JSONValue input = JSONObject{};
  friend bool operator==(const ToolUseBlock&, const ToolUseBlock&);
};

struct ToolResultBlock {
  std::string toolUseID;
  std::string content;
  bool isError = false;
  friend bool operator==(const ToolResultBlock&, const ToolResultBlock&);
};

struct ImageBlock {
  std::string mediaType;
  std::string data;  // base64
  friend bool operator==(const ImageBlock&, const ImageBlock&);
};

// One content block. Texts compare under canonical equivalence, as the JSON value's strings do.
using Block = std::variant<TextBlock, ThinkingBlock, RedactedThinkingBlock, ToolUseBlock, ToolResultBlock, ImageBlock>;

struct Message {
  Role role = Role::user;
  std::vector<Block> blocks;
  friend bool operator==(const Message&, const Message&) = default;
};

// The "type" text of a block: "text", "thinking", "redacted_thinking", "tool_use", "tool_result", "image".
std::string_view blockTypeText(const Block& block);

JSONValue toJSON(const Block& block);
JSONValue toJSON(const Message& message);
JSONValue toJSON(Role role);

// An unknown "type" fails with a dataCorrupted error on "type": "unknown block type <type>".
std::expected<Block, DecodeError> blockFromJSON(const JSONValue& json);
std::expected<Message, DecodeError> messageFromJSON(const JSONValue& json);
std::expected<Role, DecodeError> roleFromJSON(const JSONValue& json);

// Lists of blocks and messages; the first bad element fails the whole list.
JSONValue toJSON(const std::vector<Block>& blocks);
JSONValue toJSON(const std::vector<Message>& messages);
std::expected<std::vector<Block>, DecodeError> blocksFromJSON(const JSONValue& json);
std::expected<std::vector<Message>, DecodeError> messagesFromJSON(const JSONValue& json);

// Append the canonical text of the toJSON form to `out` without building the value, so a long text is
// copied once, into `out`. False when a tool's input holds a number JSON cannot express (`out` is then
// left partly written).
bool appendJSON(std::string& out, const Block& block);
bool appendJSON(std::string& out, const std::vector<Block>& blocks);
bool appendJSON(std::string& out, const std::vector<Message>& messages);

}  // namespace quv
