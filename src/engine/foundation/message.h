// The provider-neutral conversation: roles, content blocks and messages, with their stored JSON form.
// Transcripts keep these objects inside their lines, so the JSON form must read back what earlier runs wrote.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/base/out_of_line.h"
#include "engine/base/small_list.h"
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

// The larger blocks keep their members out of line (OutOfLine), so a block of any kind takes no more room
// than a text block; each member keeps its name as a reference into the block's parts.
namespace block_parts {
struct Thinking {
  std::string text;
  std::optional<std::string> signature;
};
struct ToolUse {
  std::string id;
  std::string name;
  JSONValue input = JSONObject{};
};
struct ToolResult {
  std::string toolUseID;
  std::string content;
  bool isError = false;
};
struct Image {
  std::string mediaType;
  std::string data;  // base64
};
}  // namespace block_parts

// The model's visible reasoning, with the provider's signature over it when it gave one.
struct ThinkingBlock : private OutOfLine<block_parts::Thinking> {
  ThinkingBlock(std::string text = {}, std::optional<std::string> signature = std::nullopt)
      : ThinkingBlock(block_parts::Thinking{std::move(text), std::move(signature)}) {}
  ThinkingBlock(const ThinkingBlock& other) : OutOfLine(other), text(parts().text), signature(parts().signature) {}
  ThinkingBlock(ThinkingBlock&& other) noexcept
      : OutOfLine(std::move(other)), text(parts().text), signature(parts().signature) {}
  ThinkingBlock& operator=(const ThinkingBlock& other) { return OutOfLine::operator=(other), *this; }
  ThinkingBlock& operator=(ThinkingBlock&& other) noexcept { return OutOfLine::operator=(std::move(other)), *this; }

 private:
  explicit ThinkingBlock(block_parts::Thinking parts)
      : OutOfLine(std::move(parts)), text(this->parts().text), signature(this->parts().signature) {}

 public:
  std::string& text;
  std::optional<std::string>& signature;
  friend bool operator==(const ThinkingBlock&, const ThinkingBlock&);
};

// Reasoning the provider returned only in opaque form.
struct RedactedThinkingBlock {
  std::string data;
  friend bool operator==(const RedactedThinkingBlock&, const RedactedThinkingBlock&);
};

struct ToolUseBlock : private OutOfLine<block_parts::ToolUse> {
  ToolUseBlock(std::string id = {}, std::string name = {}, JSONValue input = JSONObject{})
      : ToolUseBlock(block_parts::ToolUse{std::move(id), std::move(name), std::move(input)}) {}
  ToolUseBlock(const ToolUseBlock& other)
      : OutOfLine(other), id(parts().id), name(parts().name), input(parts().input) {}
  ToolUseBlock(ToolUseBlock&& other) noexcept
      : OutOfLine(std::move(other)), id(parts().id), name(parts().name), input(parts().input) {}
  ToolUseBlock& operator=(const ToolUseBlock& other) { return OutOfLine::operator=(other), *this; }
  ToolUseBlock& operator=(ToolUseBlock&& other) noexcept { return OutOfLine::operator=(std::move(other)), *this; }

 private:
  explicit ToolUseBlock(block_parts::ToolUse parts)
      : OutOfLine(std::move(parts)), id(this->parts().id), name(this->parts().name), input(this->parts().input) {}

 public:
  std::string& id;
  std::string& name;
  JSONValue& input;
  friend bool operator==(const ToolUseBlock&, const ToolUseBlock&);
};

struct ToolResultBlock : private OutOfLine<block_parts::ToolResult> {
  ToolResultBlock(std::string toolUseID = {}, std::string content = {}, bool isError = false)
      : ToolResultBlock(block_parts::ToolResult{std::move(toolUseID), std::move(content), isError}) {}
  ToolResultBlock(const ToolResultBlock& other)
      : OutOfLine(other), toolUseID(parts().toolUseID), content(parts().content), isError(parts().isError) {}
  ToolResultBlock(ToolResultBlock&& other) noexcept
      : OutOfLine(std::move(other)), toolUseID(parts().toolUseID), content(parts().content), isError(parts().isError) {}
  ToolResultBlock& operator=(const ToolResultBlock& other) { return OutOfLine::operator=(other), *this; }
  ToolResultBlock& operator=(ToolResultBlock&& other) noexcept {
    return OutOfLine::operator=(std::move(other)), *this;
  }

 private:
  explicit ToolResultBlock(block_parts::ToolResult parts)
      : OutOfLine(std::move(parts)),
        toolUseID(this->parts().toolUseID),
        content(this->parts().content),
        isError(this->parts().isError) {}

 public:
  std::string& toolUseID;
  std::string& content;
  bool& isError;
  friend bool operator==(const ToolResultBlock&, const ToolResultBlock&);
};

struct ImageBlock : private OutOfLine<block_parts::Image> {
  ImageBlock(std::string mediaType = {}, std::string data = {})
      : ImageBlock(block_parts::Image{std::move(mediaType), std::move(data)}) {}
  ImageBlock(const ImageBlock& other) : OutOfLine(other), mediaType(parts().mediaType), data(parts().data) {}
  ImageBlock(ImageBlock&& other) noexcept
      : OutOfLine(std::move(other)), mediaType(parts().mediaType), data(parts().data) {}
  ImageBlock& operator=(const ImageBlock& other) { return OutOfLine::operator=(other), *this; }
  ImageBlock& operator=(ImageBlock&& other) noexcept { return OutOfLine::operator=(std::move(other)), *this; }

 private:
  explicit ImageBlock(block_parts::Image parts)
      : OutOfLine(std::move(parts)), mediaType(this->parts().mediaType), data(this->parts().data) {}

 public:
  std::string& mediaType;
  std::string& data;  // base64
  friend bool operator==(const ImageBlock&, const ImageBlock&);
};

// One content block. Texts compare under canonical equivalence, as the JSON value's strings do.
using Block = std::variant<TextBlock, ThinkingBlock, RedactedThinkingBlock, ToolUseBlock, ToolResultBlock, ImageBlock>;
static_assert(sizeof(Block) <= sizeof(std::string) + sizeof(void*), "a block is no larger than a text block");

// The blocks a record keeps of its own: most carry one, which the list holds in place.
using BlockList = SmallList<Block>;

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
JSONValue toJSON(std::span<const Block> blocks);
JSONValue toJSON(const std::vector<Message>& messages);
std::expected<std::vector<Block>, DecodeError> blocksFromJSON(const JSONValue& json);
std::expected<std::vector<Message>, DecodeError> messagesFromJSON(const JSONValue& json);

// Append the canonical text of the toJSON form to `out` without building the value, so a long text is
// copied once, into `out`. False when a tool's input holds a number JSON cannot express (`out` is then
// left partly written).
bool appendJSON(std::string& out, const Block& block);
bool appendJSON(std::string& out, std::span<const Block> blocks);
bool appendJSON(std::string& out, const std::vector<Message>& messages);

}  // namespace quv
