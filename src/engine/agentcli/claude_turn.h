// ClaudeTurn: decodes the Claude CLI's stream-JSON output for one model step. Deltas come from the partial stream
// events, blocks from the "assistant" lines (each block once, though a line may repeat what an earlier line of the same
// message carried), usage from the stream events. It decides when a step ends early because the model stopped to use
// tools, and announces every new tool use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agentcli/wrapper_agent.h"
#include "engine/json/json_value.h"

namespace quv {

namespace json {
class ValueView;
class DOMView;
}  // namespace json

// A value: the step that decodes it owns it; the state a later step continues from is a copy.
struct ClaudeTurn {
  using Announce = std::function<void(const std::string& id, const std::string& name, const JSONValue& input)>;

  std::vector<Block> blocks;  // the step's content blocks, in order
  Usage usage;                // tokens of the step (cache tokens counted as input)
  std::string stop;           // the stop reason of the current model message
  bool stopWait = false;      // the current message stopped for tool use: the step ends at the next new one
  std::map<std::string, std::vector<std::string>, std::less<>> seen;  // block keys taken, by message id
  std::set<std::string, std::less<>> toolIDs;                         // ids of tool uses taken
  std::int64_t calls = 0;                                             // tool uses taken in this step

  // A fresh step that continues this one: it keeps `seen`, `toolIDs` and `stopWait`.
  ClaudeTurn continuation() const;

  // The "event" of a "stream_event" line; true when the step ends here.
  bool onStreamEvent(const JSONValue& event, const WrapperEvents& emit);
  // The same, read straight from the parser's document.
  bool onStreamEvent(const json::DOMView& event, const WrapperEvents& emit);
  // The content of an "assistant" line's message; true when the step ends here.
  bool onAssistant(std::string_view id, const JSONArray& content, const Announce& announce);

  // The block's type, NUL, then its tool-use id, thinking or text (by type); NUL alone for a non-object.
  static std::string key(const JSONValue& block);
  // How many blocks at the front of `content` an earlier line already carried: the shorter length when every key up to
  // it matches, else 0.
  static std::size_t repeated(const std::vector<std::string>& keys, const JSONArray& content);

 private:
  template <class View>
  bool streamEvent(const View& event, const WrapperEvents& emit);
};

}  // namespace quv
