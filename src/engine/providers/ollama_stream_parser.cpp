#include "engine/providers/ollama_stream_parser.h"

#include "engine/base/text.h"
#include "engine/json/json_view.h"
#include "engine/providers/ollama_chunk_line.h"
#include "engine/providers/provider_lines.h"

namespace quv {

namespace {

using json::DOMView;
using json::stringAt;
using provider_lines::countOf;

JSONValue argumentsOf(const std::optional<DOMView>& function) {
  const auto arguments = function ? function->member("arguments") : std::nullopt;
  if (!arguments) return JSONObject{};
  if (const auto text = arguments->string()) {
    auto parsed = JSONValue::parse(*text);
    return parsed ? std::move(*parsed) : JSONValue(std::string(*text));
  }
  return arguments->value();
}

}  // namespace

void OllamaStreamParser::addCall(const DOMView& element) {
  auto function = element.isObject() ? element.member("function") : std::nullopt;
  if (function && !function->isObject()) function.reset();
  const auto id = element.isObject() ? stringAt(element, "id") : std::nullopt;
  const auto name = function ? stringAt(*function, "name") : std::nullopt;
  ToolUseBlock call;
  call.id = id && !id->empty() ? std::string(*id) : "call_" + std::to_string(calls_.size());
  call.name = std::string(name.value_or(std::string_view()));
  call.input = argumentsOf(function);
  calls_.push_back(std::move(call));
}

// Errors are found before an event is added, so a failed line adds none.
std::expected<void, ModelError> OllamaStreamParser::consumeInto(std::string_view line,
                                                               std::vector<ProviderEvent>& events) {
  if (const auto chunk = ollama_chunk_line::read(line, contentScratch_, thinkingScratch_, linesWellFormed())) {
    sawMessage_ = true;
    addPieces(chunk->thinking, chunk->content, events);
    return {};
  }
  std::string_view trimmed = text::trim(line, text::TrimSet::spacesAndTabs);
  if (trimmed.empty()) return {};
  auto json = parser_.parse(trimmed);
  if (!json) {
    return std::unexpected(
        ModelError(ProviderError::invalidResponse("unreadable stream line: " + provider_lines::quoteStart(trimmed))));
  }
  // Anything but an object (an empty one included) carries nothing. The members are read in one pass over
  // each object: a line is one small event, and looking each member up in turn cost more than the parse.
  if (!json->isObject()) return {};
  const auto [error, message, done, reason, promptCount, evalCount] =
      json->members("error", "message", "done", "done_reason", "prompt_eval_count", "eval_count");
  if (const auto text = error ? error->string() : std::nullopt) {
    return std::unexpected(ModelError(ProviderError::api("ollama_error", std::string(*text))));
  }
  const bool ends = done && done->boolean().value_or(false);
  // Every line of an answer carries its message, the last one too: an end without any is no answer.
  if (ends && !sawMessage_ && !(message && message->isObject())) {
    return std::unexpected(ModelError(ProviderError::invalidResponse("stream ended before any message")));
  }
  if (message && message->isObject()) {
    sawMessage_ = true;
    const auto [thinking, content, calls] = message->members("thinking", "content", "tool_calls");
    addPieces(provider_lines::textOf(thinking), provider_lines::textOf(content), events);
    if (calls && calls->isArray()) {
      calls->forEach([this](const DOMView& element) {
        addCall(element);
        noteContent();
        return true;
      });
    }
  }
  if (ends) {
    noteContent();
    done_ = true;
    const auto reasonText = reason ? reason->string() : std::nullopt;
    stopReason_ = reasonText ? std::optional<std::string>(*reasonText) : std::nullopt;
    usage_ = Usage{countOf(promptCount), countOf(evalCount), std::nullopt, 0, 0};
  }
  return {};
}

void OllamaStreamParser::addPieces(std::string_view thinking, std::string_view content,
                                   std::vector<ProviderEvent>& events) {
  if (!thinking.empty() || !content.empty()) noteContent();
  if (!thinking.empty()) {
    thinking_ += thinking;
    events.push_back(ProviderEvent::thinkingDelta(thinking));
  }
  if (!content.empty()) {
    text_.add(content);
    events.push_back(ProviderEvent::textDelta(content));
  }
}

std::vector<ProviderEvent> OllamaStreamParser::finish() {
  std::vector<ProviderEvent> events;
  if (finished_) return events;
  finished_ = true;
  // The answer's texts go on as they are, not copied: they are the largest thing a run holds.
  if (!thinking_.empty()) events.push_back(ProviderEvent::block(ThinkingBlock{std::move(thinking_), std::nullopt}));
  if (auto text = text_.close()) events.push_back(std::move(*text));
  for (const ToolUseBlock& call : calls_) events.push_back(ProviderEvent::block(call));
  if (usage_) events.push_back(ProviderEvent::usage(*usage_));
  events.push_back(ProviderEvent::finished(calls_.empty() ? stopReason_ : std::optional<std::string>("tool_calls")));
  return events;
}

}  // namespace quv
