#include "engine/providers/ollama_stream_parser.h"

#include "engine/base/text.h"
#include "engine/providers/provider_lines.h"

namespace quv {

namespace {

const std::string* stringMember(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  return member ? member->asString() : nullptr;
}

std::int64_t countOf(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  return member ? member->intValue().value_or(0) : 0;
}

JSONValue argumentsOf(const JSONValue* function) {
  const JSONValue* arguments = function ? function->find("arguments") : nullptr;
  if (!arguments) return JSONObject{};
  if (const std::string* text = arguments->asString()) {
    auto parsed = JSONValue::parse(*text);
    return parsed ? std::move(*parsed) : JSONValue(*text);
  }
  return *arguments;
}

}  // namespace

void OllamaStreamParser::addCall(const JSONValue& element) {
  const JSONValue* function = element.isObject() ? element.find("function") : nullptr;
  if (function && !function->isObject()) function = nullptr;
  const std::string* id = element.isObject() ? stringMember(element, "id") : nullptr;
  const std::string* name = function ? stringMember(*function, "name") : nullptr;
  ToolUseBlock call;
  call.id = id && !id->empty() ? *id : "call_" + std::to_string(calls_.size());
  call.name = name ? *name : std::string();
  call.input = argumentsOf(function);
  calls_.push_back(std::move(call));
}

std::expected<std::vector<ProviderEvent>, ModelError> OllamaStreamParser::consume(std::string_view line) {
  std::vector<ProviderEvent> events;
  std::string_view trimmed = text::trim(line, text::TrimSet::spacesAndTabs);
  if (trimmed.empty()) return events;
  auto json = JSONValue::parse(trimmed);
  if (!json) {
    return std::unexpected(
        ModelError(ProviderError::invalidResponse("unreadable stream line: " + provider_lines::quoteStart(trimmed))));
  }
  const JSONObject* object = json->asObject();
  if (!object || object->empty()) return events;
  if (const std::string* error = stringMember(*json, "error")) {
    return std::unexpected(ModelError(ProviderError::api("ollama_error", *error)));
  }
  if (const JSONValue* message = json->find("message"); message && message->isObject()) {
    if (const std::string* thinking = stringMember(*message, "thinking"); thinking && !thinking->empty()) {
      thinking_ += *thinking;
      events.push_back(ProviderEvent::thinkingDelta(*thinking));
    }
    if (const std::string* content = stringMember(*message, "content"); content && !content->empty()) {
      text_ += *content;
      events.push_back(ProviderEvent::textDelta(*content));
    }
    if (const JSONValue* calls = message->find("tool_calls"); calls && calls->isArray()) {
      for (const JSONValue& element : *calls->asArray()) addCall(element);
    }
  }
  if (const JSONValue* done = json->find("done"); done && done->asBool() && *done->asBool()) {
    done_ = true;
    const std::string* reason = stringMember(*json, "done_reason");
    stopReason_ = reason ? std::optional<std::string>(*reason) : std::nullopt;
    usage_ = Usage{countOf(*json, "prompt_eval_count"), countOf(*json, "eval_count"), std::nullopt, 0, 0};
  }
  return events;
}

std::vector<ProviderEvent> OllamaStreamParser::finish() {
  std::vector<ProviderEvent> events;
  if (finished_) return events;
  finished_ = true;
  if (!thinking_.empty()) events.push_back(ProviderEvent::block(ThinkingBlock{thinking_, std::nullopt}));
  if (!text_.empty()) events.push_back(ProviderEvent::block(TextBlock{text_}));
  for (const ToolUseBlock& call : calls_) events.push_back(ProviderEvent::block(call));
  if (usage_) events.push_back(ProviderEvent::usage(*usage_));
  events.push_back(ProviderEvent::finished(calls_.empty() ? stopReason_ : std::optional<std::string>("tool_calls")));
  return events;
}

}  // namespace quv
