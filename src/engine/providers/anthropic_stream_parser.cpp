#include "engine/providers/anthropic_stream_parser.h"

#include "engine/base/text.h"
#include "engine/providers/provider_lines.h"
#include "engine/providers/tool_arguments.h"

namespace quv {

namespace {

std::int64_t countOf(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  return member ? member->intValue().value_or(0) : 0;
}

std::string textOf(const JSONValue* object, std::string_view key) {
  if (!object) return {};
  const JSONValue* member = object->find(key);
  const std::string* text = member ? member->asString() : nullptr;
  return text ? *text : std::string();
}

const std::string* stringMember(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  return member ? member->asString() : nullptr;
}

std::int64_t saturatedSum(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

AnthropicStreamParser::Pending startedBlock(const JSONValue* block) {
  if (!block || !block->isObject()) return AnthropicStreamParser::PendingOther{};
  const std::string* type = stringMember(*block, "type");
  if (!type) return AnthropicStreamParser::PendingOther{};
  if (*type == "text") return AnthropicStreamParser::PendingText{textOf(block, "text")};
  if (*type == "thinking") {
    return AnthropicStreamParser::PendingThinking{textOf(block, "thinking"), textOf(block, "signature")};
  }
  if (*type == "redacted_thinking") return AnthropicStreamParser::PendingRedacted{textOf(block, "data")};
  if (*type == "tool_use") {
    return AnthropicStreamParser::PendingToolUse{textOf(block, "id"), textOf(block, "name"), {}};
  }
  return AnthropicStreamParser::PendingOther{};
}

}  // namespace

std::expected<std::vector<ProviderEvent>, ModelError> AnthropicStreamParser::consume(std::string_view line) {
  auto payload = provider_lines::ssePayload(line);
  if (!payload) return std::vector<ProviderEvent>{};
  auto json = JSONValue::parse(*payload);
  if (!json) {
    return std::unexpected(
        ModelError(ProviderError::invalidResponse("unreadable stream event: " + provider_lines::quoteStart(*payload))));
  }
  return handle(*json);
}

std::expected<std::vector<ProviderEvent>, ModelError> AnthropicStreamParser::handle(const JSONValue& payload) {
  std::vector<ProviderEvent> events;
  if (!payload.isObject()) return events;
  const std::string* type = stringMember(payload, "type");
  if (!type) return events;

  if (*type == "content_block_delta") {
    const std::int64_t index = countOf(payload, "index");
    const JSONValue* delta = payload.find("delta");
    const std::string* deltaType = delta && delta->isObject() ? stringMember(*delta, "type") : nullptr;
    auto entry = pending_.find(index);
    if (!deltaType || entry == pending_.end()) return events;
    Pending& open = entry->second;
    if (auto* text = std::get_if<PendingText>(&open); text && *deltaType == "text_delta") {
      std::string piece = textOf(delta, "text");
      if (!piece.empty()) {
        text->text += piece;
        hasOutput_ = true;
        events.push_back(ProviderEvent::textDelta(std::move(piece)));
      }
    } else if (auto* thinking = std::get_if<PendingThinking>(&open)) {
      if (*deltaType == "thinking_delta") {
        std::string piece = textOf(delta, "thinking");
        if (!piece.empty()) {
          thinking->text += piece;
          hasOutput_ = true;
          events.push_back(ProviderEvent::thinkingDelta(std::move(piece)));
        }
      } else if (*deltaType == "signature_delta") {
        thinking->signature += textOf(delta, "signature");
      }
    } else if (auto* tool = std::get_if<PendingToolUse>(&open); tool && *deltaType == "input_json_delta") {
      tool->input += textOf(delta, "partial_json");
    }
    return events;
  }
  if (*type == "content_block_start") {
    Pending& open = pending_[countOf(payload, "index")] = startedBlock(payload.find("content_block"));
    if (std::holds_alternative<PendingToolUse>(open)) hasOutput_ = true;
    return events;
  }
  if (*type == "content_block_stop") {
    auto entry = pending_.find(countOf(payload, "index"));
    if (entry == pending_.end()) return events;
    Pending closed = std::move(entry->second);
    pending_.erase(entry);
    if (auto made = block(std::move(closed))) events.push_back(ProviderEvent::block(std::move(*made)));
    return events;
  }
  if (*type == "message_start") {
    const JSONValue* message = payload.find("message");
    const JSONValue* usage = message && message->isObject() ? message->find("usage") : nullptr;
    if (usage && usage->isObject()) {
      const std::int64_t written = countOf(*usage, "cache_creation_input_tokens");
      const std::int64_t read = countOf(*usage, "cache_read_input_tokens");
      inputTokens_ = saturatedSum(saturatedSum(countOf(*usage, "input_tokens"), written), read);
      outputTokens_ = countOf(*usage, "output_tokens");
      cacheRead_ = read;
      cacheWrite_ = written;
    } else {
      inputTokens_ = outputTokens_ = cacheRead_ = cacheWrite_ = 0;
    }
    return events;
  }
  if (*type == "message_delta") {
    const JSONValue* delta = payload.find("delta");
    if (delta && delta->isObject()) {
      if (const std::string* reason = stringMember(*delta, "stop_reason")) stopReason_ = *reason;
    }
    const JSONValue* usage = payload.find("usage");
    if (usage && usage->isObject()) {
      const JSONValue* output = usage->find("output_tokens");
      if (auto count = output ? output->intValue() : std::nullopt) outputTokens_ = *count;
    }
    return events;
  }
  if (*type == "message_stop") {
    done_ = true;
    return events;
  }
  if (*type == "error") {
    const JSONValue* error = payload.find("error");
    const bool object = error && error->isObject();
    const std::string* errorType = object ? stringMember(*error, "type") : nullptr;
    const std::string* message = object ? stringMember(*error, "message") : nullptr;
    return std::unexpected(
        ModelError(ProviderError::api(errorType ? *errorType : "error", message ? *message : "provider error")));
  }
  return events;
}

std::optional<Block> AnthropicStreamParser::block(Pending pending) {
  return std::visit(
      [](auto&& open) -> std::optional<Block> {
        using T = std::decay_t<decltype(open)>;
        if constexpr (std::is_same_v<T, PendingText>) {
          if (open.text.empty()) return std::nullopt;
          return TextBlock{std::move(open.text)};
        } else if constexpr (std::is_same_v<T, PendingThinking>) {
          std::optional<std::string> signature;
          if (!open.signature.empty()) signature = std::move(open.signature);
          return ThinkingBlock{std::move(open.text), std::move(signature)};
        } else if constexpr (std::is_same_v<T, PendingRedacted>) {
          return RedactedThinkingBlock{std::move(open.data)};
        } else if constexpr (std::is_same_v<T, PendingToolUse>) {
          return ToolUseBlock{std::move(open.id), std::move(open.name), tool_arguments::fromArguments(open.input)};
        } else {
          return std::nullopt;
        }
      },
      std::move(pending));
}

std::vector<ProviderEvent> AnthropicStreamParser::finish() {
  std::vector<ProviderEvent> events;
  if (finished_) return events;
  finished_ = true;
  for (auto& [index, open] : pending_) {
    if (auto made = block(std::move(open))) events.push_back(ProviderEvent::block(std::move(*made)));
  }
  pending_.clear();
  events.push_back(ProviderEvent::usage(Usage{inputTokens_, outputTokens_, std::nullopt, cacheRead_, cacheWrite_}));
  events.push_back(ProviderEvent::finished(stopReason_));
  return events;
}

}  // namespace quv
