#include "engine/providers/anthropic_stream_parser.h"

#include "engine/base/saturating.h"
#include "engine/base/text.h"
#include "engine/json/json_view.h"
#include "engine/providers/provider_lines.h"
#include "engine/providers/tool_arguments.h"

namespace quv {

namespace {

using json::DOMView;
using json::stringAt;
using provider_lines::countOf;

std::string textOf(const DOMView& object, std::string_view key) {
  return std::string(stringAt(object, key).value_or(std::string_view()));
}

AnthropicStreamParser::Pending startedBlock(const std::optional<DOMView>& block) {
  if (!block || !block->isObject()) return AnthropicStreamParser::PendingOther{};
  const auto type = stringAt(*block, "type");
  if (!type) return AnthropicStreamParser::PendingOther{};
  if (*type == "text") return AnthropicStreamParser::PendingText{textOf(*block, "text")};
  if (*type == "thinking") {
    return AnthropicStreamParser::PendingThinking{textOf(*block, "thinking"), textOf(*block, "signature")};
  }
  if (*type == "redacted_thinking") return AnthropicStreamParser::PendingRedacted{textOf(*block, "data")};
  if (*type == "tool_use") {
    return AnthropicStreamParser::PendingToolUse{textOf(*block, "id"), textOf(*block, "name"), {}};
  }
  return AnthropicStreamParser::PendingOther{};
}

}  // namespace

std::expected<std::vector<ProviderEvent>, ModelError> AnthropicStreamParser::consume(std::string_view line) {
  auto payload = provider_lines::ssePayload(line);
  if (!payload) return std::vector<ProviderEvent>{};
  auto json = parser_.parse(*payload);
  if (!json) {
    return std::unexpected(
        ModelError(ProviderError::invalidResponse("unreadable stream event: " + provider_lines::quoteStart(*payload))));
  }
  return handle(*json);
}

std::expected<std::vector<ProviderEvent>, ModelError> AnthropicStreamParser::handle(const json::DOMView& payload) {
  std::vector<ProviderEvent> events;
  if (!payload.isObject()) return events;
  const auto type = stringAt(payload, "type");
  if (!type) return events;

  if (*type == "content_block_delta") {
    const std::int64_t index = countOf(payload, "index");
    const auto delta = payload.member("delta");
    const auto deltaType = delta && delta->isObject() ? stringAt(*delta, "type") : std::nullopt;
    auto entry = pending_.find(index);
    if (!deltaType || entry == pending_.end()) return events;
    Pending& open = entry->second;
    if (auto* text = std::get_if<PendingText>(&open); text && *deltaType == "text_delta") {
      std::string piece = textOf(*delta, "text");
      if (!piece.empty()) {
        text->text += piece;
        hasOutput_ = true;
        events.push_back(ProviderEvent::textDelta(std::move(piece)));
      }
    } else if (auto* thinking = std::get_if<PendingThinking>(&open)) {
      if (*deltaType == "thinking_delta") {
        std::string piece = textOf(*delta, "thinking");
        if (!piece.empty()) {
          thinking->text += piece;
          hasOutput_ = true;
          events.push_back(ProviderEvent::thinkingDelta(std::move(piece)));
        }
      } else if (*deltaType == "signature_delta") {
        thinking->signature += stringAt(*delta, "signature").value_or(std::string_view());
      }
    } else if (auto* tool = std::get_if<PendingToolUse>(&open); tool && *deltaType == "input_json_delta") {
      tool->input += stringAt(*delta, "partial_json").value_or(std::string_view());
    }
    return events;
  }
  if (*type == "content_block_start") {
    Pending& open = pending_[countOf(payload, "index")] = startedBlock(payload.member("content_block"));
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
    const auto message = payload.member("message");
    const auto usage = message && message->isObject() ? message->member("usage") : std::nullopt;
    if (usage && usage->isObject()) {
      const std::int64_t written = countOf(*usage, "cache_creation_input_tokens");
      const std::int64_t read = countOf(*usage, "cache_read_input_tokens");
      inputTokens_ = saturatingAdd(saturatingAdd(countOf(*usage, "input_tokens"), written), read);
      outputTokens_ = countOf(*usage, "output_tokens");
      cacheRead_ = read;
      cacheWrite_ = written;
    } else {
      inputTokens_ = outputTokens_ = cacheRead_ = cacheWrite_ = 0;
    }
    return events;
  }
  if (*type == "message_delta") {
    const auto delta = payload.member("delta");
    if (delta && delta->isObject()) {
      if (const auto reason = stringAt(*delta, "stop_reason")) stopReason_ = std::string(*reason);
    }
    const auto usage = payload.member("usage");
    if (usage && usage->isObject()) {
      const auto output = usage->member("output_tokens");
      const auto number = output ? output->number() : std::nullopt;
      if (auto count = number ? json::checkedInt(*number) : std::nullopt) outputTokens_ = *count;
    }
    return events;
  }
  if (*type == "message_stop") {
    done_ = true;
    return events;
  }
  if (*type == "error") {
    const auto error = payload.member("error");
    const bool object = error && error->isObject();
    const auto errorType = object ? stringAt(*error, "type") : std::nullopt;
    const auto message = object ? stringAt(*error, "message") : std::nullopt;
    return std::unexpected(ModelError(ProviderError::api(std::string(errorType.value_or("error")),
                                                         std::string(message.value_or("provider error")))));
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
