// One message of the orchestrator channel: its record read leniently from the channel's answers, whether it
// may run by itself, the notices of a skipped and a running message, and the prompt that runs it in the
// receiving orchestrator's session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dispatch/dispatch_records.h"

namespace quv::orch_channel {

struct From {
  bool orchestrator = false;  // the server marks the sender as a registered orchestrator
  std::string product;
  std::string workgroupID;  // empty for a solo orchestrator
  friend bool operator==(const From&, const From&) = default;
};

struct Item {
  std::string id;
  std::string kind;  // "request" or "reply"
  std::string title;
  std::string body;
  std::int64_t hop = 0;
  From from;
  std::vector<DispatchMessage::Link> links;
  friend bool operator==(const Item&, const Item&) = default;
};

inline constexpr std::string_view groupHint =
    "Hand parts to your workgroup members with WorkgroupSend where that is how your group works.";
inline constexpr std::string_view soloHint = "You have no workgroup members: do the work yourself, in this repository.";

// The "requests" of an "orch_inbox" answer; nothing when it does not decode.
std::optional<std::vector<Item>> parseInbox(std::string_view text);
// An "orch_read" answer; nothing when it is no JSON object.
std::optional<Item> parseItem(std::string_view text);
std::optional<std::string> skipWhy(const Item& item);
std::string skipNotice(const Item& item, std::string_view why);
std::string runningNotice(const Item& item, bool intoRun);
// Closing request tags in the sender's text get a backslash before their "/", so it cannot close the block.
std::string escaped(std::string_view text);
std::string prompt(const Item& item, std::string_view product, bool solo);

}  // namespace quv::orch_channel
