/*
 * Turns the CLI's session events into the streamed output and the blocks of one step. The caller
 * feeds on one event at a time: deltas go straight to `emit`, token counts add up in `usage`, and
 * a whole assistant message becomes blocks in message. A true result ends the step, at idle or
 * once a message's tool calls are complete; false means that more events are to be read.
 */
#include "engine/agentcli/copilot_turn.h"

#include <string>

#include "engine/base/saturating.h"

namespace quv {

namespace {

const std::string* nonEmptyString(const JSONValue* object, std::string_view key) {
  const JSONValue* member = object ? object->find(key) : nullptr;
  const std::string* text = member ? member->asString() : nullptr;
  return text && !text->empty() ? text : nullptr;
}

// A missing or non-integer count adds nothing.
std::int64_t count(const JSONValue* data, std::string_view key) {
  const JSONValue* member = data ? data->find(key) : nullptr;
  return member ? member->intValue().value_or(0) : 0;
}

}  // namespace

bool isSubAgentEvent(const JSONValue& event) { return nonEmptyString(&event, "agentId") != nullptr; }

std::expected<bool, WrapperError> CopilotTurn::on(const JSONValue& event, const WrapperEvents& emit) {
  // Comes first, because a sub-agent's message or idle event would otherwise mix into the blocks
  // or end the step early.
  if (isSubAgentEvent(event)) return false;
  const JSONValue* data = event.find("data");
  const JSONValue* typeMember = event.find("type");
  const std::string* typeText = typeMember ? typeMember->asString() : nullptr;
  const std::string_view type = typeText ? std::string_view(*typeText) : std::string_view();

  if (type == "assistant.message_delta" || type == "assistant.reasoning_delta") {
    // Deltas are only shown, not stored: the full text comes with "assistant.message", and keeping
    // both would double it.
    if (const std::string* delta = nonEmptyString(data, "deltaContent"); delta && emit) {
      emit(type == "assistant.message_delta" ? ProviderEvent::textDelta(*delta) : ProviderEvent::thinkingDelta(*delta));
    }
    return false;
  }
  if (type == "assistant.usage") {
    // A step may report usage more than once: 100 and then 40 give 140, and a sum too large stays
    // at the limit instead of overflowing.
    usage.inputTokens = saturatingAdd(usage.inputTokens, count(data, "inputTokens"));
    usage.outputTokens = saturatingAdd(usage.outputTokens, count(data, "outputTokens"));
    return false;
  }
  if (type == "assistant.message") return message(data);
  if (type == "session.error") {
    const JSONValue* text = data ? data->find("message") : nullptr;
    const std::string* message = text ? text->asString() : nullptr;
    return std::unexpected(WrapperError{"copilot wrapper: " + (message ? *message : std::string())});
  }
  // Unknown event types give false and are passed over.
  return type == "session.idle";
}

bool CopilotTurn::message(const JSONValue* data) {
  const JSONObject* object = data ? data->asObject() : nullptr;
  if (!object || object->empty()) return false;
  // The order of blocks is fixed: reasoning, answer text, then tool calls.
  if (const std::string* reasoning = nonEmptyString(data, "reasoningText")) {
    blocks.emplace_back(ThinkingBlock{*reasoning, std::nullopt});
  }
  if (const std::string* content = nonEmptyString(data, "content")) blocks.emplace_back(TextBlock{*content});
  const JSONValue* requests = data->find("toolRequests");
  const JSONArray* calls = requests ? requests->asArray() : nullptr;
  // A message without tool calls does not end the step; the idle event does.
  if (!calls || calls->empty()) return false;
  for (const JSONValue& call : *calls) {
    auto text = [&call](std::string_view key) {
      const JSONValue* member = call.find(key);
      const std::string* value = member ? member->asString() : nullptr;
      return value ? *value : std::string();
    };
    const JSONValue* arguments = call.find("arguments");
    // Missing names and ids become empty strings, and arguments that are not an object become {},
    // so the block's input is an object in each case.
    blocks.emplace_back(ToolUseBlock{text("toolCallId"), text("name"),
                                     arguments && arguments->isObject() ? *arguments : JSONValue(JSONObject{})});
  }
  const JSONValue* index = data->find("chunkIndex");
  const JSONValue* total = data->find("chunkCount");
  const auto at = index ? index->intValue() : std::nullopt;
  const auto of = total ? total->intValue() : std::nullopt;
  // Tool calls can be spread over chunks, and the blocks gather across them. Index 0 of 2 gives 1
  // < 2, so the step goes on; index 1 gives 2 < 2, which is false, and the step ends. If either
  // number is missing, the message counts as complete.
  return !(at && of && saturatingAdd(*at, 1) < *of);
}

}  // namespace quv
