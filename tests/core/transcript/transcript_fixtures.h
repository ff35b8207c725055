// Small builders of transcript values for the tests of the transcript area.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/transcript/chat_item.h"
#include "core/transcript/chat_transcript.h"

namespace quv::test {

// Counts from the clock's epoch. Fractional seconds work, cut to the clock's own tick by the cast.
inline WallTime at(double seconds) {
  return WallTime{} + std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(seconds));
}

// Cards share the id "c" unless one is given, so pass ids where a test must tell them apart.
// Output and timing stay at their defaults.
inline ToolCard card(std::string name, ToolCard::Status status, JSONValue input = JSONObject{}, std::string id = "c") {
  ToolCard out;
  out.id = std::move(id);
  out.name = std::move(name);
  out.input = std::move(input);
  out.status = status;
  return out;
}

// Items with ids 0, 1, 2... in order.
inline std::vector<ChatItem> itemsOf(std::vector<ChatItem::Kind> kinds) {
  std::vector<ChatItem> out;
  // The size is read before the item is added, so the first id is 0.
  for (auto& kind : kinds) out.push_back(ChatItem{static_cast<std::int64_t>(out.size()), std::move(kind)});
  return out;
}

inline ChatItem::Kind tool(std::string name, ToolCard::Status status, JSONValue input = JSONObject{}) {
  return ChatItem::Tool{card(std::move(name), status, std::move(input))};
}

// Item i must hold a card: at() checks the index, but the pointer from card() is dereferenced
// unchecked.
inline const ToolCard& cardAt(const ChatTranscript& t, std::size_t i) { return *t.items().at(i).card(); }

template <typename Kind>
const Kind& kindAt(const ChatTranscript& t, std::size_t i) {
  // A different kind at i throws std::bad_variant_access, which fails the test.
  return std::get<Kind>(t.items().at(i).kind);
}

// The item kinds' names in order, for compact comparisons.
inline std::vector<std::string> kindNames(const std::vector<ChatItem>& items) {
  // The order must match the alternatives of ChatItem::Kind, because index() picks the name; a new
  // alternative needs its name at the same position.
  static const char* names[] = {"user",   "answer", "thinking", "tool", "result",  "compacted",
                                "notice", "image",  "task",     "goal", "attached"};
  std::vector<std::string> out;
  for (const ChatItem& item : items) out.emplace_back(names[item.kind.index()]);
  return out;
}

}  // namespace quv::test
