/*
 * Compares content blocks and turns conversations into JSON in two ways: toJSON builds a value
 * tree, while appendJSON writes the text straight into a string. Both must yield the same members,
 * so a change to a block's fields has to be made in both, and matched in record_decoding, through
 * which the FromJSON functions read values back. Lists of messages delegate to lists of blocks,
 * and those to single blocks, with blockTypeText giving the "type" member in either form.
 */
#include "engine/foundation/message.h"

#include <fmt/format.h>

#include "engine/base/text.h"
#include "engine/foundation/record_decoding.h"
#include "engine/json/member_writer.h"

namespace quv {

namespace {

// Byte equality is tried first, so the canonical comparison runs only for texts whose bytes
// differ. An "é" stored as one code point equals an "e" followed by a combining acute accent.
bool sameText(const std::string& a, const std::string& b) { return a == b || text::canonicallyEqual(a, b); }

bool sameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  // An absent text differs from an empty one. Past this line both are present or both absent, so
  // testing `a` alone guards both dereferences below.
  if (a.has_value() != b.has_value()) return false;
  return !a || sameText(*a, *b);
}

// Merges the lambdas into one visitor with an overload per block type. As no lambda here is
// generic, a new alternative in Block stops each visit from compiling until it is handled.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// The defaulted equality of Message reaches these operators through its vector of variants.
// std::variant compares the alternative first, so a TextBlock and a ThinkingBlock with the same
// text are unequal.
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
  // Each lambda names string_view because std::visit needs one common return type. The views point
  // at string literals and so outlive the block.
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
                   // Written whenever a signature is present, even an empty one, which keeps it
                   // distinct from an absent one.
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
                   // The flag is stored only when true; a result without an error has just "type",
                   // "tool_use_id" and "content".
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
  // The vector converts to a span here, which selects the overload for lists of blocks.
  o["blocks"] = toJSON(message.blocks);
  return JSONValue(std::move(o));
}

JSONValue toJSON(std::span<const Block> blocks) {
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

// Each block's members in key order, as the canonical text of toJSON(block) has them.
bool appendJSON(std::string& out, const Block& block) {
  json::MemberWriter o(out);
  const std::string_view type = blockTypeText(block);
  const bool written = std::visit(Overloaded{
                                      [&](const TextBlock& b) {
                                        o.string("text", b.text);
                                        return true;
                                      },
                                      [&](const ThinkingBlock& b) {
                                        // Key order puts "signature" before "text", the reverse of
                                        // the assignments in toJSON; the calls in these lambdas
                                        // must stay sorted by key.
                                        if (b.signature) o.string("signature", *b.signature);
                                        o.string("text", b.text);
                                        return true;
                                      },
                                      [&](const RedactedThinkingBlock& b) {
                                        o.string("data", b.data);
                                        return true;
                                      },
                                      [&](const ToolUseBlock& b) {
                                        o.string("id", b.id);
                                        // The one step of the visit that can fail. The false goes
                                        // up through the list overloads, which stop at once.
                                        if (!o.value("input", b.input)) return false;
                                        o.string("name", b.name);
                                        return true;
                                      },
                                      [&](const ToolResultBlock& b) {
                                        o.string("content", b.content);
                                        if (b.isError) o.text("is_error", "true");
                                        o.string("tool_use_id", b.toolUseID);
                                        return true;
                                      },
                                      [&](const ImageBlock& b) {
                                        o.string("data", b.data);
                                        o.string("media_type", b.mediaType);
                                        return true;
                                      },
                                  },
                                  block);
  // The object stays unclosed, so a caller that wants to go on using `out` has to cut it back to
  // its earlier length.
  if (!written) return false;
  // "type" sorts after the other keys of each kind, even "text" and "tool_use_id", so one call
  // after the visit serves them all. A member whose key sorts after "type" would have to be
  // written below this line.
  o.string("type", type);
  o.close();
  return true;
}

bool appendJSON(std::string& out, std::span<const Block> blocks) {
  out.push_back('[');
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // The comma goes before each element but the first, so an empty list gives "[]".
    if (i > 0) out.push_back(',');
    if (!appendJSON(out, blocks[i])) return false;
  }
  out.push_back(']');
  return true;
}

bool appendJSON(std::string& out, const std::vector<Message>& messages) {
  out.push_back('[');
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) out.push_back(',');
    json::MemberWriter o(out);
    // The nested call appends the array to the string that key returns, so it must finish before
    // the next member is written. "blocks" comes before "role" because of key order.
    if (!appendJSON(o.key("blocks"), messages[i].blocks)) return false;
    o.string("role", roleText(messages[i].role));
    o.close();
  }
  out.push_back(']');
  return true;
}

// Like the four functions below, this only wraps the value in a view and passes it on; what input
// is accepted and which errors arise is decided in record_decoding.
std::expected<Role, DecodeError> roleFromJSON(const JSONValue& json) {
  return record_decoding::role(json::ValueView(json));
}

std::expected<Block, DecodeError> blockFromJSON(const JSONValue& json) {
  return record_decoding::block(json::ValueView(json));
}

std::expected<std::vector<Block>, DecodeError> blocksFromJSON(const JSONValue& json) {
  return record_decoding::blocks(json::ValueView(json));
}

std::expected<Message, DecodeError> messageFromJSON(const JSONValue& json) {
  return record_decoding::message(json::ValueView(json));
}

std::expected<std::vector<Message>, DecodeError> messagesFromJSON(const JSONValue& json) {
  return record_decoding::messages(json::ValueView(json));
}

}  // namespace quv
