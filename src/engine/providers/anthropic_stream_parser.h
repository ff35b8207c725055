// AnthropicStreamParser: turns the server-sent-event lines of one Messages API answer into provider
// events: text and thinking deltas as they come, one finished block per closed content block, and at the
// end the usage (cache tokens included) and the stop reason. An answer's events before its message_start,
// and events for a content block that was never started, break the protocol: the stream ends with an
// invalid response. One parser serves one call. For a reader that asked for deltas only, text blocks close
// empty and marked, and a text block's text from its start goes out as a delta.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "engine/json/json_dom.h"
#include "engine/stream/gathered_text.h"
#include "engine/stream/stream_pump.h"

namespace quv {

class AnthropicStreamParser final : public StreamLineParser {
 public:
  explicit AnthropicStreamParser(BlockText use = BlockText::whole) : blockText_(use) {}
  std::expected<std::vector<ProviderEvent>, ModelError> consume(std::string_view line) override {
    return consumeThroughInto(line);
  }
  std::expected<void, ModelError> consumeInto(std::string_view line, std::vector<ProviderEvent>& out) override;
  std::vector<ProviderEvent> finish() override;
  bool hasOutput() const override { return hasOutput_; }
  bool done() const override { return done_; }
  bool complete() const override { return done_ || stopReason_.has_value(); }
  bool cut() const override { return false; }

  // One content block under way, by the type its start named.
  struct PendingText {
    GatheredText text;
  };
  struct PendingThinking {
    std::string text;
    std::string signature;
  };
  struct PendingRedacted {
    std::string data;
  };
  struct PendingToolUse {
    std::string id;
    std::string name;
    std::string input;  // the JSON text so far
  };
  struct PendingOther {};
  using Pending = std::variant<PendingText, PendingThinking, PendingRedacted, PendingToolUse, PendingOther>;

  // The closing event of a closed entry; nothing for an empty text and for unknown kinds.
  static std::optional<ProviderEvent> closing(Pending pending);
  // The bytes of answer text held for the blocks still open.
  std::size_t textHeld() const;

 private:
  std::expected<void, ModelError> handle(const json::DOMView& payload, std::vector<ProviderEvent>& events);

  // A text or thinking delta's piece for the open block at `index`: added to the block and handed on when the
  // block is of that kind and the piece is not empty; a protocol error when no block is open at `index`.
  std::expected<void, ModelError> addPiece(std::int64_t index, bool thinking, std::string_view piece,
                                           std::vector<ProviderEvent>& events);

  BlockText blockText_;
  json::DOMParser parser_;
  std::string scratch_;  // a delta's text with its escapes decoded

  std::map<std::int64_t, Pending> pending_;
  std::int64_t inputTokens_ = 0;
  std::int64_t outputTokens_ = 0;
  std::optional<std::string> stopReason_;
  bool finished_ = false;
  bool done_ = false;
  bool started_ = false;  // message_start was read
  bool hasOutput_ = false;
  std::int64_t cacheRead_ = 0;
  std::int64_t cacheWrite_ = 0;
};

}  // namespace quv
