/*
 * Folds the CLI's two views of a model message into one step: stream events give deltas, usage and
 * the stop reason, while assistant lines give whole blocks. The end of a step needs both a tool
 * use taken and a message that stopped for tool use. These may come in either order, so
 * onStreamEvent() and onAssistant() each check for the other's half. `seen` and `toolIDs` keep
 * repeated blocks out and pass to the next step through continuation().
 */
#include "engine/agentcli/claude_turn.h"

#include <algorithm>
#include <optional>

#include "engine/base/saturating.h"
#include "engine/json/json_dom.h"
#include "engine/json/json_view.h"

namespace quv {

namespace {

using json::stringAt;

// Matches the server name "quv" in ClaudeSession::mcpConfig; with it removed, "mcp__quv__read"
// becomes "read".
constexpr std::string_view kBridgePrefix = "mcp__quv__";

// A count of the usage object: a whole number in range, else 0.
template <class View>
std::int64_t count(const View& usage, std::string_view key) {
  auto member = usage.member(key);
  if (!member) return 0;
  auto number = member->number();
  if (!number) return 0;
  return json::checkedInt(*number).value_or(0);
}

// Empty when the member is absent or is not a string.
std::string stringOr(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  const std::string* text = member ? member->asString() : nullptr;
  return text ? *text : std::string();
}

}  // namespace

// Blocks, usage, the stop reason and the call count start afresh, so nothing already returned is
// reported or counted again.
ClaudeTurn ClaudeTurn::continuation() const {
  ClaudeTurn next;
  next.seen = seen;
  next.toolIDs = toolIDs;
  next.stopWait = stopWait;
  return next;
}

bool ClaudeTurn::onStreamEvent(const JSONValue& event, const WrapperEvents& emit) {
  return streamEvent(json::ValueView(event), emit);
}

bool ClaudeTurn::onStreamEvent(const json::DOMView& event, const WrapperEvents& emit) {
  return streamEvent(event, emit);
}

// One decoder for both JSON representations; the public overloads differ only in the view they
// pass.
template <class View>
bool ClaudeTurn::streamEvent(const View& event, const WrapperEvents& emit) {
  if (!event.isObject()) return false;
  const auto type = stringAt(event, "type");
  if (!type) return false;
  if (*type == "content_block_delta") {
    auto delta = event.member("delta");
    if (!delta || !delta->isObject()) return false;
    const auto kind = stringAt(*delta, "type");
    if (kind == "text_delta") {
      if (auto text = stringAt(*delta, "text"); text && !text->empty())
        emit(ProviderEvent::textDelta(*text));
    } else if (kind == "thinking_delta") {
      if (auto text = stringAt(*delta, "thinking"); text && !text->empty()) {
        emit(ProviderEvent::thinkingDelta(*text));
      }
    }
    return false;
  }
  if (*type == "message_start") {
    // A new message cancels the wait for a tool use, including one carried over from the previous
    // step.
    stop.clear();
    stopWait = false;
    return false;
  }
  if (*type == "message_delta") {
    if (auto delta = event.member("delta"); delta && delta->isObject()) {
      // Kept until "message_stop", which reads it to decide whether the step may end.
      if (auto reason = stringAt(*delta, "stop_reason"); reason && !reason->empty()) stop = std::string(*reason);
    }
    if (auto counts = event.member("usage"); counts && counts->isObject()) {
      // Input counts cached tokens too: 10 fresh, 200 read and 30 created add 240. The sums
      // saturate instead of overflowing.
      std::int64_t input = saturatingAdd(count(*counts, "input_tokens"), count(*counts, "cache_read_input_tokens"));
      input = saturatingAdd(input, count(*counts, "cache_creation_input_tokens"));
      usage.inputTokens = saturatingAdd(usage.inputTokens, input);
      usage.outputTokens = saturatingAdd(usage.outputTokens, count(*counts, "output_tokens"));
    }
    return false;
  }
  if (*type == "message_stop") {
    if (stop != "tool_use") return false;
    stopWait = true;
    // With no tool use taken yet the step stays open, and stopWait lets onAssistant() end it when
    // one arrives.
    return calls >= 1;
  }
  return false;
}

bool ClaudeTurn::onAssistant(std::string_view id, const JSONArray& content, const Announce& announce) {
  std::size_t from = 0;
  // With keys A, B stored for this id, a line with A, B, C starts at 2 and adds only C. A line of
  // one block skips this test, so two equal texts sent singly are both kept.
  if (content.size() >= 2) {
    auto previous = seen.find(id);
    if (previous != seen.end()) from = repeated(previous->second, content);
  }
  auto& keys = seen[std::string(id)];
  bool took = false;
  for (std::size_t i = from; i < content.size(); ++i) {
    const JSONValue& block = content[i];
    // Recorded even for blocks that are then skipped, so positions still line up when a later line
    // repeats them.
    keys.push_back(key(block));
    const JSONValue* typeMember = block.find("type");
    const std::string* type = typeMember ? typeMember->asString() : nullptr;
    if (!type) continue;
    if (*type == "text") {
      blocks.push_back(TextBlock{stringOr(block, "text")});
    } else if (*type == "thinking") {
      if (std::string thinking = stringOr(block, "thinking"); !thinking.empty()) {
        blocks.push_back(ThinkingBlock{std::move(thinking), std::nullopt});
      }
    } else if (*type == "tool_use") {
      std::string toolID = stringOr(block, "id");
      // Stops a repeated tool use from being announced twice, even from an earlier step or under
      // another message id.
      if (toolIDs.contains(toolID)) continue;
      toolIDs.insert(toolID);
      std::string name = stringOr(block, "name");
      if (name.starts_with(kBridgePrefix)) name.erase(0, kBridgePrefix.size());
      const JSONValue* input = block.find("input");
      const JSONValue announced = input ? *input : JSONValue(JSONObject{});
      // Announced before the id and name are moved into the block. The input is announced as it
      // came, while the block gets an empty object if it is not one.
      announce(toolID, name, announced);
      blocks.push_back(
          ToolUseBlock{std::move(toolID), std::move(name), announced.isObject() ? announced : JSONValue(JSONObject{})});
      ++calls;
      took = true;
    }
  }
  // A line that adds only text or repeats does not end the step, even while stopWait is set.
  return took && stopWait;
}

std::string ClaudeTurn::key(const JSONValue& block) {
  if (!block.isObject()) return std::string(1, '\0');
  const std::string type = stringOr(block, "type");
  std::string out = type;
  out += '\0';
  if (type == "tool_use") {
    out += stringOr(block, "id");
  } else if (type == "thinking") {
    out += stringOr(block, "thinking");
  } else {
    out += stringOr(block, "text");
  }
  return out;
}

std::size_t ClaudeTurn::repeated(const std::vector<std::string>& keys, const JSONArray& content) {
  const std::size_t n = std::min(keys.size(), content.size());
  for (std::size_t i = 0; i < n; ++i) {
    // One difference makes the whole line new. Stored A, B, C against A, B gives 2, so nothing is
    // added; against A, X it gives 0 and both are taken.
    if (key(content[i]) != keys[i]) return 0;
  }
  return n;
}

}  // namespace quv
