// ProviderEvent: one item of a model backend's answer stream. A delta's text is kept in place when it is
// short, as most are: the parser makes deltas on the provider's thread and the reader frees them on its own,
// and an allocation made on one thread and freed on another cost more than reading the delta's line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/base/short_text.h"
#include "engine/foundation/message.h"
#include "engine/foundation/usage.h"

namespace quv {

struct ProviderEvent {
  struct TextDelta {  // answer text, for live display only
    ShortText text;
    friend bool operator==(const TextDelta&, const TextDelta&) = default;
  };
  struct ThinkingDelta {  // reasoning text, for live display only
    ShortText text;
    friend bool operator==(const ThinkingDelta&, const ThinkingDelta&) = default;
  };
  struct CompletedBlock {  // one finished block of the assistant's message, in message order
    Block block;
    // A text block whose text went out only as its deltas, for a reader that asked for BlockText::deltasOnly:
    // its own text is empty.
    bool textInDeltas = false;
    friend bool operator==(const CompletedBlock&, const CompletedBlock&) = default;
  };
  struct UsageReport {  // added to the consumer's totals; must not count the same tokens twice
    Usage usage;
    friend bool operator==(const UsageReport&, const UsageReport&) = default;
  };
  struct Finished {  // the provider's stop reason; when several arrive the last counts
    std::optional<std::string> stopReason;
    friend bool operator==(const Finished&, const Finished&) = default;
  };

  std::variant<TextDelta, ThinkingDelta, CompletedBlock, UsageReport, Finished> value;

  static ProviderEvent textDelta(std::string_view text) { return {TextDelta{ShortText(text)}}; }
  static ProviderEvent thinkingDelta(std::string_view text) { return {ThinkingDelta{ShortText(text)}}; }
  static ProviderEvent block(Block block) { return {CompletedBlock{std::move(block)}}; }
  static ProviderEvent textLeftToDeltas() { return {CompletedBlock{TextBlock{}, true}}; }
  static ProviderEvent usage(Usage usage) { return {UsageReport{usage}}; }
  static ProviderEvent finished(std::optional<std::string> stopReason = std::nullopt) {
    return {Finished{std::move(stopReason)}};
  }

  friend bool operator==(const ProviderEvent&, const ProviderEvent&) = default;
};

}  // namespace quv
