/*
 * Folds the CLI's messages, one at a time, into the blocks and token usage of one step, and emits
 * text and thinking pieces as they arrive. The pieces gather in two buffers that become blocks
 * only when a tool call or the turn's completion flushes them. The caller has three outcomes to
 * check after each message: an error, a returned tool call, or `done`; otherwise it feeds the next
 * one. A failure returns without flushing.
 */
#include "engine/agentcli/codex_turn.h"

#include <string_view>

#include "engine/base/saturating.h"
#include "engine/json/json_view.h"

namespace quv {

namespace {

using json::DOMView;
using json::stringAt;

WrapperError failure(std::string_view message) { return WrapperError{"codex wrapper: " + std::string(message)}; }

// A whole token count; 0 for anything else.
std::int64_t count(const DOMView& object, std::string_view key) {
  auto member = object.member(key);
  auto number = member ? member->number() : std::nullopt;
  return number ? json::checkedInt(*number).value_or(0) : 0;
}

// Takes and returns an optional so lookups can be nested: a missing or non-object level anywhere
// makes the whole path nothing.
std::optional<DOMView> objectAt(const std::optional<DOMView>& view, std::string_view key) {
  if (!view || !view->isObject()) return std::nullopt;
  auto member = view->member(key);
  if (!member || !member->isObject()) return std::nullopt;
  return member;
}

}  // namespace

// Thinking goes before text, whichever came first since the last flush. Both are cleared after the
// move because a moved-from string has no specified content.
void CodexTurn::flush() {
  if (!thinking.empty()) {
    blocks.push_back(ThinkingBlock{std::move(thinking), std::nullopt});
    thinking.clear();
  }
  if (!text.empty()) {
    blocks.push_back(TextBlock{std::move(text)});
    text.clear();
  }
}

std::expected<std::optional<CodexToolCall>, WrapperError> CodexTurn::on(const DOMView& message,
                                                                         const WrapperEvents& emit) {
  if (!message.isObject()) return std::nullopt;
  const std::string_view method = stringAt(message, "method").value_or("");
  const std::optional<DOMView> params = message.member("params");
  auto delta = [&]() -> std::string_view {
    if (!params || !params->isObject()) return {};
    return stringAt(*params, "delta").value_or("");
  };

  if (method == "item/agentMessage/delta") {
    const std::string_view piece = delta();
    if (!piece.empty()) {
      text.append(piece);
      if (emit) emit(ProviderEvent::textDelta(piece));
    }
  } else if (method == "item/reasoning/textDelta" || method == "item/reasoning/summaryTextDelta") {
    const std::string_view piece = delta();
    if (!piece.empty()) {
      thinking.append(piece);
      if (emit) emit(ProviderEvent::thinkingDelta(piece));
    }
  } else if (method == "thread/tokenUsage/updated") {
    // Adds up the "last" figure of each update: 100 and then 40 input tokens make 140. The sum
    // saturates instead of overflowing.
    if (auto last = objectAt(objectAt(params, "tokenUsage"), "last")) {
      usage.inputTokens = saturatingAdd(usage.inputTokens, count(*last, "inputTokens"));
      usage.outputTokens = saturatingAdd(usage.outputTokens, count(*last, "outputTokens"));
    }
  } else if (method == "item/tool/call") {
    auto id = message.member("id");
    // Without a request id the call could not be answered, and without a callId its result could
    // not be matched, so such a message is ignored.
    if (!id || id->isNull() || !params || !params->isObject()) return std::nullopt;
    auto callID = stringAt(*params, "callId");
    if (!callID) return std::nullopt;
    auto arguments = params->member("arguments");
    // The tool always receives an object: missing or non-object arguments become {}.
    JSONValue input = arguments && arguments->isObject() ? arguments->value() : JSONValue(JSONObject{});
    std::string tool(stringAt(*params, "tool").value_or(""));
    if (names) {
      // Turns the CLI's name back into the workbench's: a tool "a.b" is declared as "a_b" and
      // reported here as "a.b". An unknown name stays as it is.
      if (auto it = names->find(tool); it != names->end()) tool = it->second;
    }
    // Flushed first, so what was said before the call stands before it in the blocks.
    flush();
    blocks.push_back(ToolUseBlock{std::string(*callID), std::move(tool), std::move(input)});
    return CodexToolCall{std::string(*callID), id->value()};
  } else if (method == "error") {
    if (params && params->isObject()) {
      // The CLI is going to try again by itself, so the step continues.
      if (auto retry = params->member("willRetry"); retry && retry->boolean() == true) return std::nullopt;
    }
    auto error = objectAt(params, "error");
    return std::unexpected(failure(error ? stringAt(*error, "message").value_or("") : ""));
  } else if (method == "turn/completed") {
    auto turn = objectAt(params, "turn");
    // Only "failed" is an error; with another status, or none, the step finishes with what it has
    // gathered.
    if (turn && stringAt(*turn, "status") == "failed") {
      auto error = objectAt(turn, "error");
      std::string_view why = error ? stringAt(*error, "message").value_or("") : "";
      return std::unexpected(failure(why.empty() ? "the turn failed" : why));
    }
    flush();
    done = true;
  }
  return std::nullopt;
}

}  // namespace quv
