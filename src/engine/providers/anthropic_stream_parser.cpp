/*
 * Reads the answer's event lines one at a time and gathers its content blocks until each is
 * complete. consumeInto() tries the short reader for plain deltas first and parses the rest for
 * handle(); both ways meet in addPiece(). Open blocks wait in `pending_` under their index: a
 * start event puts one in, deltas extend it, and a stop event takes it out and has closing() make
 * the finished block. Token counts and the stop reason are kept until finish(), which is called
 * after the last line and reports them last.
 */
#include "engine/providers/anthropic_stream_parser.h"

#include "engine/base/saturating.h"
#include "engine/base/text.h"
#include "engine/json/json_view.h"
#include "engine/providers/anthropic_delta_line.h"
#include "engine/providers/provider_lines.h"
#include "engine/providers/tool_arguments.h"

namespace quv {

namespace {

using json::DOMView;
using json::stringAt;
using provider_lines::countOf;
using provider_lines::textOf;

std::string copyOf(const std::optional<DOMView>& member) { return std::string(textOf(member)); }

ModelError beforeStart(std::string_view type) {
  return ModelError(ProviderError::invalidResponse("stream event before message_start: " + std::string(type)));
}

ModelError notStarted(std::int64_t index) {
  return ModelError(
      ProviderError::invalidResponse("stream event for a content block that was never started: " + std::to_string(index)));
}

// Sets up the open block that later deltas add to. An unknown or unreadable block still gets an
// entry, PendingOther, so its later deltas and its stop find their index and are passed over
// instead of failing the stream.
AnthropicStreamParser::Pending startedBlock(const std::optional<DOMView>& block, BlockText use) {
  if (!block || !block->isObject()) return AnthropicStreamParser::PendingOther{};
  const auto [typeMember, text, thinking, signature, data, id, name] =
      block->members("type", "text", "thinking", "signature", "data", "id", "name");
  const auto type = typeMember ? typeMember->string() : std::nullopt;
  if (!type) return AnthropicStreamParser::PendingOther{};
  if (*type == "text") {
    AnthropicStreamParser::PendingText open{GatheredText(use)};
    open.text.add(textOf(text));
    return open;
  }
  if (*type == "thinking") return AnthropicStreamParser::PendingThinking{copyOf(thinking), copyOf(signature)};
  if (*type == "redacted_thinking") return AnthropicStreamParser::PendingRedacted{copyOf(data)};
  // The input starts empty whatever the start event carried: the arguments are gathered from the
  // input_json_delta pieces alone.
  if (*type == "tool_use") return AnthropicStreamParser::PendingToolUse{copyOf(id), copyOf(name), {}};
  return AnthropicStreamParser::PendingOther{};
}

}  // namespace

// Adds the events of one line to `out`. A line without a payload adds nothing and is no error,
// while a payload that does not parse ends in an error quoting its start.
std::expected<void, ModelError> AnthropicStreamParser::consumeInto(std::string_view line,
                                                                  std::vector<ProviderEvent>& out) {
  auto payload = provider_lines::ssePayload(line);
  if (!payload) return {};
  if (const auto delta = anthropic_delta_line::read(*payload, scratch_, linesWellFormed())) {
    // This path does not go through handle(), so it makes the same check for message_start itself.
    if (!started_) return std::unexpected(beforeStart("content_block_delta"));
    // The text may be a view into `scratch_`, so it is used up here, before the next line can
    // write over that buffer.
    return addPiece(delta->index, delta->thinking, delta->text, out);
  }
  auto json = parser_.parse(*payload);
  if (!json) {
    return std::unexpected(
        ModelError(ProviderError::invalidResponse("unreadable stream event: " + provider_lines::quoteStart(*payload))));
  }
  return handle(*json, out);
}

// Every error is found before an event is added, so a failed line adds none. The members of the frequent
// events are read in one pass over their objects; the rare events look theirs up one by one.
std::expected<void, ModelError> AnthropicStreamParser::handle(const json::DOMView& payload,
                                                             std::vector<ProviderEvent>& events) {
  const auto [typeMember, indexMember, deltaMember] = payload.members("type", "index", "delta");
  const auto type = typeMember ? typeMember->string() : std::nullopt;
  if (!type) return {};
  // The answer's own events come after its start; pings and errors may come at any time.
  const bool ownEvent = *type == "content_block_delta" || *type == "content_block_start" ||
                        *type == "content_block_stop" || *type == "message_delta" || *type == "message_stop";
  if (ownEvent && !started_) return std::unexpected(beforeStart(*type));

  if (*type == "content_block_delta") {
    const auto [deltaType, text, thinking] = json::membersOf(deltaMember, "type", "text", "thinking");
    const auto kind = deltaType ? deltaType->string() : std::nullopt;
    if (!kind) return {};
    const bool thinkingPiece = *kind == "thinking_delta";
    if (thinkingPiece || *kind == "text_delta") {
      return addPiece(countOf(indexMember), thinkingPiece, textOf(thinkingPiece ? thinking : text), events);
    }
    // Signature and argument pieces add to the block without an event of their own; they come out
    // with the finished block. The index must still belong to an open block, even for a kind of
    // delta that is not known here.
    auto entry = pending_.find(countOf(indexMember));
    if (entry == pending_.end()) return std::unexpected(notStarted(countOf(indexMember)));
    Pending& open = entry->second;
    std::string_view piece;
    // The kind of delta must fit the kind of block: a signature for a text block, for instance,
    // matches neither branch, leaves `piece` empty and changes nothing.
    if (auto* thinkingBlock = std::get_if<PendingThinking>(&open); thinkingBlock && *kind == "signature_delta") {
      piece = textOf(deltaMember->member("signature"));
      thinkingBlock->signature += piece;
    } else if (auto* tool = std::get_if<PendingToolUse>(&open); tool && *kind == "input_json_delta") {
      piece = textOf(deltaMember->member("partial_json"));
      // Pieces are joined as raw text because one alone need not be valid JSON: {"a" followed by
      // :1} becomes {"a":1}, read only when the block closes.
      tool->input += piece;
    }
    if (!piece.empty()) noteContent();
    return {};
  }
  if (*type == "content_block_start") {
    const auto block = payload.member("content_block");
    // A second start for an index still open replaces the block gathered so far.
    Pending& open = pending_[countOf(indexMember)] = startedBlock(block, blockText_);
    // A tool call counts as output from its start, before any of its arguments arrive.
    if (std::holds_alternative<PendingToolUse>(open)) hasOutput_ = true;
    // Text that opens a block has no delta of its own: a reader of the deltas alone is given it as one.
    const auto* text = std::get_if<PendingText>(&open);
    if (text && !text->text.empty() && blockText_ == BlockText::deltasOnly) {
      hasOutput_ = true;
      events.push_back(ProviderEvent::textDelta(textOf(block->member("text"))));
    }
    noteContent();
    return {};
  }
  if (*type == "content_block_stop") {
    auto entry = pending_.find(countOf(indexMember));
    if (entry == pending_.end()) return std::unexpected(notStarted(countOf(indexMember)));
    // The block is moved out before the erase, which destroys the entry it lived in. With the
    // entry gone, a second stop for this index is an error and finish() does not give the block
    // again.
    Pending closed = std::move(entry->second);
    pending_.erase(entry);
    noteContent();
    if (auto made = closing(std::move(closed))) events.push_back(std::move(*made));
    return {};
  }
  if (*type == "message_start") {
    noteContent();
    started_ = true;
    const auto message = payload.member("message");
    const auto usage = message && message->isObject() ? message->member("usage") : std::nullopt;
    if (usage && usage->isObject()) {
      const auto [input, output, cacheCreation, cacheRead] = usage->members(
          "input_tokens", "output_tokens", "cache_creation_input_tokens", "cache_read_input_tokens");
      const std::int64_t written = countOf(cacheCreation);
      const std::int64_t read = countOf(cacheRead);
      // The input count includes both cache counts: 10 input, 200 written and 3000 read tokens
      // give 3210. `cacheRead_` and `cacheWrite_` are therefore parts of it, and adding them again
      // would count them twice. The sum saturates instead of overflowing.
      inputTokens_ = saturatingAdd(saturatingAdd(countOf(input), written), read);
      outputTokens_ = countOf(output);
      cacheRead_ = read;
      cacheWrite_ = written;
    } else {
      // Without a usage object all four counts are set back to zero, so none is left over from an
      // earlier message_start.
      inputTokens_ = outputTokens_ = cacheRead_ = cacheWrite_ = 0;
    }
    return {};
  }
  if (*type == "message_delta") {
    noteContent();
    if (deltaMember && deltaMember->isObject()) {
      // An event without a stop reason keeps the one already stored.
      if (const auto reason = stringAt(*deltaMember, "stop_reason")) stopReason_ = std::string(*reason);
    }
    const auto usage = payload.member("usage");
    if (usage && usage->isObject()) {
      const auto output = usage->member("output_tokens");
      const auto number = output ? output->number() : std::nullopt;
      // The count replaces the stored one and is not added to it: 1 at the start and then 40 gives
      // 40. A missing number, or one that is no valid integer, keeps the old count.
      if (auto count = number ? json::checkedInt(*number) : std::nullopt) outputTokens_ = *count;
    }
    return {};
  }
  if (*type == "message_stop") {
    noteContent();
    done_ = true;
    return {};
  }
  if (*type == "error") {
    const auto error = payload.member("error");
    const bool object = error && error->isObject();
    // An error without a readable type or message still ends in an error, with "error" and
    // "provider error" in their place.
    const auto errorType = object ? stringAt(*error, "type") : std::nullopt;
    const auto message = object ? stringAt(*error, "message") : std::nullopt;
    return std::unexpected(ModelError(ProviderError::api(std::string(errorType.value_or("error")),
                                                         std::string(message.value_or("provider error")))));
  }
  // Pings and event types not known here add nothing and do not fail the stream.
  return {};
}

// Adds a text or thinking piece to its open block and passes it on at once as a delta event, so
// the reader sees it before the block is complete. A piece whose kind differs from its block's is
// dropped.
std::expected<void, ModelError> AnthropicStreamParser::addPiece(std::int64_t index, bool thinking,
                                                               std::string_view piece,
                                                               std::vector<ProviderEvent>& events) {
  auto entry = pending_.find(index);
  if (entry == pending_.end()) return std::unexpected(notStarted(index));
  // This comes after the lookup, so an empty piece for a block that was never started is still an
  // error.
  if (piece.empty()) return {};
  Pending& open = entry->second;
  if (auto* textBlock = std::get_if<PendingText>(&open); textBlock && !thinking) {
    textBlock->text.add(piece);
    hasOutput_ = true;
    noteContent();
    events.push_back(ProviderEvent::textDelta(piece));
  } else if (auto* thinkingBlock = std::get_if<PendingThinking>(&open); thinkingBlock && thinking) {
    thinkingBlock->text += piece;
    hasOutput_ = true;
    noteContent();
    events.push_back(ProviderEvent::thinkingDelta(piece));
  }
  return {};
}

// Makes the finished block's event from what was gathered, for a stop event and for finish()
// alike. It takes the block by value and empties it. Nothing comes back for PendingOther, nor when
// the gathered text gives nothing on closing.
std::optional<ProviderEvent> AnthropicStreamParser::closing(Pending pending) {
  return std::visit(
      [](auto&& open) -> std::optional<ProviderEvent> {
        using T = std::decay_t<decltype(open)>;
        if constexpr (std::is_same_v<T, PendingText>) {
          return open.text.close();
        } else if constexpr (std::is_same_v<T, PendingThinking>) {
          std::optional<std::string> signature;
          // An empty signature becomes none, the form by which AnthropicProvider::wireBlock()
          // recognises unsigned thinking.
          if (!open.signature.empty()) signature = std::move(open.signature);
          return ProviderEvent::block(ThinkingBlock{std::move(open.text), std::move(signature)});
        } else if constexpr (std::is_same_v<T, PendingRedacted>) {
          return ProviderEvent::block(RedactedThinkingBlock{std::move(open.data)});
        } else if constexpr (std::is_same_v<T, PendingToolUse>) {
          return ProviderEvent::block(
              ToolUseBlock{std::move(open.id), std::move(open.name), tool_arguments::fromArguments(open.input)});
        } else {
          return std::nullopt;
        }
      },
      std::move(pending));
}

// Sums what the open text blocks hold at this moment; thinking, tool arguments and closed blocks
// are not counted.
std::size_t AnthropicStreamParser::textHeld() const {
  std::size_t held = 0;
  for (const auto& [index, open] : pending_) {
    if (const auto* text = std::get_if<PendingText>(&open)) held += text->text.held();
  }
  return held;
}

// Ends the answer once: a second call gives no events, so usage and the finish are not reported
// twice.
std::vector<ProviderEvent> AnthropicStreamParser::finish() {
  std::vector<ProviderEvent> events;
  if (finished_) return events;
  finished_ = true;
  // Blocks still open because the stream ended before their stop are closed with what they have,
  // so a cut-off answer keeps its partial text.
  for (auto& [index, open] : pending_) {
    if (auto made = closing(std::move(open))) events.push_back(std::move(*made));
  }
  pending_.clear();
  events.push_back(ProviderEvent::usage(Usage{inputTokens_, outputTokens_, std::nullopt, cacheRead_, cacheWrite_}));
  // The finish goes last, after every block and the usage.
  events.push_back(ProviderEvent::finished(stopReason_));
  return events;
}

}  // namespace quv
