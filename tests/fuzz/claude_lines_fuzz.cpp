// The Claude CLI's output lines decode the same whether a step reads them straight from the parser's document
// (as the session does) or as JSON values: the same deltas, blocks, usage and step ends, and no crash on any
// line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agentcli/claude_lines.h"
#include "engine/base/text.h"
#include "engine/json/json_view.h"

namespace {

// What one way of reading has produced so far. The turn carries state from line to line, while
// ends gets one entry for each line that is not skipped.
struct Decoded {
  quv::ClaudeTurn turn;
  std::vector<quv::ProviderEvent> events;
  std::vector<std::string> announced;
  std::vector<bool> ends;
};

// The same line as JSON values, read the way the session reads it.
bool feedValue(Decoded& into, const quv::JSONValue& line) {
  const quv::WrapperEvents emit = [&](quv::ProviderEvent e) { into.events.push_back(std::move(e)); };
  const quv::JSONValue* type = line.find("type");
  if (type && type->stringValue() == "stream_event") {
    const quv::JSONValue* event = line.find("event");
    return event && into.turn.onStreamEvent(*event, emit);
  }
  if (type && type->stringValue() == "assistant") {
    const quv::JSONValue* message = line.find("message");
    const quv::JSONValue* content = message ? message->find("content") : nullptr;
    if (!content || !content->isArray()) return false;
    // A missing id, or one that is not a string, becomes the empty string and does not reject the
    // message.
    const quv::JSONValue* id = message->find("id");
    return into.turn.onAssistant(
        id && id->isString() ? *id->asString() : std::string(), *content->asArray(),
        [&](const std::string& i, const std::string&, const quv::JSONValue&) { into.announced.push_back(i); });
  }
  // Lines of other types change nothing and do not end a step.
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  quv::ClaudeLines reader;
  Decoded byView, byValue;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    // Without a newline, end is npos and the line is all that remains; the next statement then
    // empties the input, which stops the loop.
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    auto object = reader.read(line);
    // The value parser gets repaired text, so a line with broken UTF-8 must be taken or refused
    // just as the reader does with the raw bytes.
    auto value = quv::JSONValue::parse(quv::text::repairUTF8(line));
    // A line counts when it is an object without a non-empty string in parent_tool_use_id. Null or
    // "" there still counts, while "t1" makes the reader skip the line.
    const bool own = value && value->isObject() &&
                     !(value->find("parent_tool_use_id") && value->find("parent_tool_use_id")->isString() &&
                       !value->find("parent_tool_use_id")->asString()->empty());
    if (object.has_value() != own) std::abort();
    if (!object) continue;
    byView.ends.push_back(quv::ClaudeLines::feed(
        byView.turn, *object, [&](quv::ProviderEvent e) { byView.events.push_back(std::move(e)); },
        [&](const std::string& i, const std::string&, const quv::JSONValue&) { byView.announced.push_back(i); }));
    // Dereferencing value is valid here: object is set, and the check above made that agree with
    // own, which requires a parsed object.
    byValue.ends.push_back(feedValue(byValue, *value));
    // Each side continues on its own flag. If the flags differ, the comparison of ends after the
    // loop reports it.
    if (byView.ends.back()) byView.turn = byView.turn.continuation();
    if (byValue.ends.back()) byValue.turn = byValue.turn.continuation();
  }
  // Compared once after all lines, so a difference in an early line also shows through the lists
  // gathered since then. The turn fields cover only the step still open at the end.
  if (byView.ends != byValue.ends || byView.events != byValue.events || byView.announced != byValue.announced ||
      byView.turn.blocks != byValue.turn.blocks || byView.turn.usage != byValue.turn.usage ||
      byView.turn.stop != byValue.turn.stop || byView.turn.stopWait != byValue.turn.stopWait) {
    std::abort();
  }
  return 0;
}
