// The three model-stream parsers take any sequence of lines without crashing or throwing, and what they
// hand out stays well-formed: no empty deltas, valid UTF-8 texts, output reported once a delta went out,
// closing events in their order, blocks that repeat exactly what the deltas showed, tool calls with ids.
// The input drives both raw lines (split as the transport splits a body) and lines built from protocol
// templates, so that fragments of real events reach the parsers' deeper states. Beside each parser, one told
// its lines are well-formed and one asked for the deltas only must give the same events (the latter with its
// text left to the deltas and none of it kept).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/text.h"
#include "engine/json/json_value.h"
#include "engine/net/line_splitter.h"
#include "engine/providers/anthropic_stream_parser.h"
#include "engine/providers/ollama_stream_parser.h"
#include "engine/providers/openai_stream_parser.h"
#include "engine/providers/provider_lines.h"

namespace {

using namespace quv;

[[noreturn]] void fail(const char* parser, const char* what) {
  std::fprintf(stderr, "%s stream parser: %s\n", parser, what);
  std::abort();
}

// Reads the fuzz input as small choices, numbers and texts; zeros once it is used up.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::size_t pick(std::size_t count) { return byte() % count; }

  std::string_view bytes(std::size_t count) {
    count = std::min(count, size_ - std::min(at_, size_));
    std::string_view taken(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return taken;
  }

  // Short texts: raw bytes (repaired, as every line is), words the protocols use, or JSON fragments.
  std::string text() {
    static const char* const words[] = {
        "",          "text",  "thinking", "tool_use", "call_1", "Read",       "{\"",      "path",
        "\":\"",     "a.txt", "\"}",      "{}",       "[",      "]",          "1",        "null",
        " ",         "}",     "\\",       "end_turn", "stop",   "tool_calls", "\xc3\xa9", "\xf0\x9f\x98\x80",
        "e\xcc\x81", "call_0"};
    switch (pick(4)) {
      case 0:
      case 1:
        return words[pick(std::size(words))];
      case 2:
        return std::string(words[pick(std::size(words))]) + words[pick(std::size(words))];
      default:
        return text::repairUTF8(bytes(byte() % 12));
    }
  }

  // A token count or index, now and then of a kind or size a server should never send.
  JSONValue number() {
    switch (pick(12)) {
      case 0:
        return -1;
      case 1:
        return 9.0e18;  // sums of three of these leave the 64-bit range
      case 2:
        return 9223372036854774784.0;  // the largest whole double below 2^63
      case 3:
        return -9223372036854775808.0;
      case 4:
        return 1.5;
      case 5:
        return 1e300;
      case 6:
        return "7";
      case 7:
        return nullptr;
      default:
        return static_cast<int>(byte() % 4);
    }
  }

  // A position in a list: small, now and then not a whole number at all.
  JSONValue index() { return pick(8) ? JSONValue(static_cast<int>(byte() % 3)) : number(); }

  // A string member, sometimes null or of another kind.
  JSONValue string() {
    switch (pick(16)) {
      case 0:
        return nullptr;
      case 1:
        return 3;
      case 2:
        return JSONObject{};
      default:
        return text();
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The event line of a server-sent-event stream, framed as servers (and broken servers) frame it.
std::string sseLine(Cursor& in, const JSONValue& payload) {
  std::string body = payload.jsonString();
  if (in.pick(16) == 0) body.resize(in.byte() % (body.size() + 1));  // cut mid-event
  switch (in.pick(8)) {
    case 0:
      return "data:" + body;
    case 1:
      return " data:\t" + body + " ";
    case 2:
      return "event: " + body;
    default:
      return "data: " + body;
  }
}

JSONObject anthropicBlock(Cursor& in) {
  static const char* const kinds[] = {"text",     "text",     "thinking",       "thinking", "redacted_thinking",
                                      "tool_use", "tool_use", "server_tool_use"};
  JSONObject block{{"type", kinds[in.pick(std::size(kinds))]}};
  if (in.pick(2)) block["text"] = in.string();
  if (in.pick(2)) block["thinking"] = in.string();
  if (in.pick(3) == 0) block["signature"] = in.string();
  if (in.pick(3) == 0) block["data"] = in.string();
  if (in.pick(4)) block["id"] = in.string();
  if (in.pick(4)) block["name"] = in.string();
  if (in.pick(4) == 0) block["input"] = JSONObject{};
  return block;
}

JSONObject anthropicDelta(Cursor& in, std::size_t kind) {
  static const char* const deltaKinds[] = {"text_delta", "thinking_delta", "signature_delta", "input_json_delta",
                                           "citations_delta"};
  static const char* const deltaKeys[] = {"text", "thinking", "signature", "partial_json"};
  if (in.pick(4) == 0) kind = in.pick(std::size(deltaKinds));
  // Mostly the member its kind names, now and then another one.
  const std::size_t key = in.pick(4) && kind < std::size(deltaKeys) ? kind : in.pick(std::size(deltaKeys));
  return JSONObject{{"type", deltaKinds[kind]}, {deltaKeys[key], in.string()}};
}

// One or more event lines of a Messages stream; a whole block (start, deltas of its kind, stop) at times.
void anthropicLines(Cursor& in, std::vector<std::string>& lines) {
  switch (in.pick(10)) {
    case 0:
    case 1: {
      const JSONValue index = in.index();
      JSONObject block = anthropicBlock(in);
      const std::string kind = block["type"].stringValue().value_or("");
      const std::size_t deltaKind = kind == "text"       ? 0
                                    : kind == "thinking" ? 1 + in.pick(2)
                                    : kind == "tool_use" ? 3
                                                         : 4;
      lines.push_back(
          sseLine(in, JSONObject{{"type", "content_block_start"}, {"index", index}, {"content_block", block}}));
      for (std::size_t n = in.pick(4); n > 0; --n) {
        lines.push_back(sseLine(
            in,
            JSONObject{{"type", "content_block_delta"}, {"index", index}, {"delta", anthropicDelta(in, deltaKind)}}));
      }
      if (in.pick(4)) lines.push_back(sseLine(in, JSONObject{{"type", "content_block_stop"}, {"index", index}}));
      return;
    }
    case 2:
      lines.push_back(sseLine(
          in, JSONObject{
                  {"type", "content_block_delta"}, {"index", in.index()}, {"delta", anthropicDelta(in, in.pick(5))}}));
      return;
    case 3:
      lines.push_back(
          sseLine(in, JSONObject{{"type", "content_block_start"},
                                 {"index", in.index()},
                                 {"content_block", in.pick(4) ? JSONValue(anthropicBlock(in)) : in.string()}}));
      return;
    case 4:
      lines.push_back(sseLine(in, JSONObject{{"type", "content_block_stop"}, {"index", in.index()}}));
      return;
    case 5: {
      JSONObject usage{{"input_tokens", in.number()},
                       {"output_tokens", in.number()},
                       {"cache_creation_input_tokens", in.number()},
                       {"cache_read_input_tokens", in.number()}};
      lines.push_back(sseLine(
          in, JSONObject{{"type", "message_start"}, {"message", JSONObject{{"id", in.string()}, {"usage", usage}}}}));
      return;
    }
    case 6:
      lines.push_back(sseLine(in, JSONObject{{"type", "message_delta"},
                                             {"delta", JSONObject{{"stop_reason", in.string()}}},
                                             {"usage", JSONObject{{"output_tokens", in.number()}}}}));
      return;
    case 7:
      lines.push_back(sseLine(in, JSONObject{{"type", in.pick(2) ? "message_stop" : "ping"}}));
      return;
    case 8:
      lines.push_back(sseLine(
          in, JSONObject{{"type", "error"}, {"error", JSONObject{{"type", in.string()}, {"message", in.string()}}}}));
      return;
    default:
      lines.push_back(in.pick(2) ? ": " + in.text() : "event: " + in.text());
  }
}

// `before`: the lines so far, the last of which a line may repeat with a stretch of it replaced.
std::string openAILine(Cursor& in, const std::vector<std::string>& before) {
  if (!before.empty() && in.pick(6) == 0) {
    // The chunk before with other bytes in a stretch of it: a chunk that shares all but its text with the one
    // before is read by the bytes they share, whatever the text holds.
    std::string line = before.back();
    const std::size_t at = in.byte() % (line.size() + 1);
    line.replace(at, std::min<std::size_t>(in.byte() % 8, line.size() - at), in.text());
    return line;
  }
  switch (in.pick(6)) {
    case 0:
    case 1:
    case 2: {
      JSONObject delta;
      if (in.pick(2)) delta["content"] = in.string();
      if (in.pick(3) == 0) delta["reasoning_content"] = in.string();
      if (in.pick(2)) {
        JSONArray calls;
        for (std::size_t n = 1 + in.pick(2); n > 0; --n) {
          JSONObject call;
          if (in.pick(4)) call["index"] = in.index();
          if (in.pick(2)) call["id"] = in.string();
          JSONObject function;
          if (in.pick(2)) function["name"] = in.string();
          if (in.pick(4)) function["arguments"] = in.string();
          if (in.pick(8)) call["function"] = function;
          calls.push_back(call);
        }
        delta["tool_calls"] = calls;
      }
      JSONObject choice{{"index", 0}, {"delta", delta}};
      if (in.pick(4) == 0) choice["finish_reason"] = in.string();
      // A member written before "choices" (the keys come out in order), mostly the same from chunk to chunk.
      JSONObject chunk{{"id", "chatcmpl-1"}, {"choices", JSONArray{choice}}};
      chunk["cache_key"] = in.pick(4) ? JSONValue("k") : in.string();
      return sseLine(in, chunk);
    }
    case 3: {
      JSONObject usage{{"prompt_tokens", in.number()}, {"completion_tokens", in.number()}};
      if (in.pick(2)) usage["prompt_tokens_details"] = JSONObject{{"cached_tokens", in.number()}};
      if (in.pick(2)) usage["prompt_cache_hit_tokens"] = in.number();
      return sseLine(in, JSONObject{{"choices", JSONArray{}}, {"usage", usage}});
    }
    case 4:
      return in.pick(4) ? "data: [DONE]" : sseLine(in, JSONObject{{"error", JSONObject{{"message", in.string()}}}});
    default:
      return in.pick(2) ? ": " + in.text() : "event: " + in.text();
  }
}

std::string ollamaLine(Cursor& in) {
  JSONObject line{{"model", "m"}};
  if (in.pick(8) == 0) line["error"] = in.string();
  if (in.pick(6)) {
    JSONObject message{{"role", "assistant"}};
    if (in.pick(2)) message["content"] = in.string();
    if (in.pick(3) == 0) message["thinking"] = in.string();
    if (in.pick(3) == 0) {
      JSONArray calls;
      for (std::size_t n = 1 + in.pick(2); n > 0; --n) {
        JSONObject function{{"name", in.string()}};
        switch (in.pick(4)) {
          case 0:
            function["arguments"] = JSONObject{{in.text(), in.string()}};
            break;
          case 1:
            function["arguments"] = in.string();
            break;
          case 2:
            break;
          default:
            function["arguments"] = in.text() + in.text();
        }
        JSONObject call{{"function", in.pick(8) ? JSONValue(function) : in.string()}};
        if (in.pick(2)) call["id"] = in.string();
        calls.push_back(call);
      }
      message["tool_calls"] = calls;
    }
    line["message"] = message;
  }
  if (in.pick(4) == 0) {
    line["done"] = in.pick(4) ? JSONValue(true) : in.string();
    line["done_reason"] = in.string();
    line["prompt_eval_count"] = in.number();
    line["eval_count"] = in.number();
  }
  std::string text = JSONValue(line).jsonString();
  if (in.pick(16) == 0) text.resize(in.byte() % (text.size() + 1));
  return text;
}

void checkText(const char* parser, std::string_view text, const char* what) {
  if (!text::isValidUTF8(text)) fail(parser, what);
}

// What one parser handed out, with the checks that hold for every one of them.
struct Run {
  const char* name;
  std::string textDeltas;
  std::string thinkingDeltas;
  std::vector<ProviderEvent> blocksWhileStreaming;
  bool sawDelta = false;

  // The line's events, or its error.
  std::expected<std::vector<ProviderEvent>, ModelError> consume(StreamLineParser& parser, const std::string& line) {
    auto events = parser.consume(line);
    if (!events) {
      const std::string shown = events.error().describe();
      if (shown.empty()) fail(name, "an error without a description");
      checkText(name, shown, "an error description that is not UTF-8");
      return events;
    }
    for (const ProviderEvent& event : *events) {
      if (auto* delta = std::get_if<ProviderEvent::TextDelta>(&event.value)) {
        if (delta->text.empty()) fail(name, "an empty text delta");
        checkText(name, delta->text, "a text delta that is not UTF-8");
        textDeltas += delta->text;
        sawDelta = true;
      } else if (auto* thinking = std::get_if<ProviderEvent::ThinkingDelta>(&event.value)) {
        if (thinking->text.empty()) fail(name, "an empty thinking delta");
        checkText(name, thinking->text, "a thinking delta that is not UTF-8");
        thinkingDeltas += thinking->text;
        sawDelta = true;
      } else if (std::holds_alternative<ProviderEvent::CompletedBlock>(event.value)) {
        blocksWhileStreaming.push_back(event);
      } else if (std::holds_alternative<ProviderEvent::Finished>(event.value)) {
        fail(name, "a finish event before the stream ended");
      }
    }
    if (sawDelta && !parser.hasOutput()) fail(name, "a delta went out but the parser holds no output");
    if (parser.done() && !parser.complete()) fail(name, "the end marker was read but the stream is not complete");
    return events;
  }
};

// The closing events: blocks, at most one usage report, one finish event last.
void checkClosing(const char* name, const std::vector<ProviderEvent>& closing) {
  if (closing.empty() || !std::holds_alternative<ProviderEvent::Finished>(closing.back().value)) {
    fail(name, "the closing events do not end with the finish event");
  }
  int usages = 0;
  for (std::size_t i = 0; i + 1 < closing.size(); ++i) {
    const auto& value = closing[i].value;
    if (std::holds_alternative<ProviderEvent::Finished>(value)) fail(name, "two finish events");
    if (std::holds_alternative<ProviderEvent::UsageReport>(value) && ++usages > 1) fail(name, "two usage reports");
    if (std::holds_alternative<ProviderEvent::TextDelta>(value) ||
        std::holds_alternative<ProviderEvent::ThinkingDelta>(value)) {
      fail(name, "a delta among the closing events");
    }
  }
}

void checkBlock(const char* name, const Block& block) {
  if (auto* text = std::get_if<TextBlock>(&block)) {
    if (text->text.empty()) fail(name, "an empty text block");
    checkText(name, text->text, "a text block that is not UTF-8");
  } else if (auto* thinking = std::get_if<ThinkingBlock>(&block)) {
    checkText(name, thinking->text, "a thinking block that is not UTF-8");
  } else if (auto* tool = std::get_if<ToolUseBlock>(&block)) {
    checkText(name, tool->id, "a tool call id that is not UTF-8");
    checkText(name, tool->name, "a tool call name that is not UTF-8");
    std::string encoded;
    if (!tool->input.appendJSON(encoded)) fail(name, "a tool input that cannot be encoded");
  } else if (!std::holds_alternative<RedactedThinkingBlock>(block)) {
    fail(name, "a block of a kind a model stream never gives");
  }
}

std::vector<Block> blocksOf(const std::vector<ProviderEvent>& events) {
  std::vector<Block> blocks;
  for (const ProviderEvent& event : events) {
    if (auto* done = std::get_if<ProviderEvent::CompletedBlock>(&event.value)) blocks.push_back(done->block);
  }
  return blocks;
}

// Every line here is as the transport hands it over, well-formed UTF-8: a parser told so reads it without
// checks of its own, and must give what the parser that checks gave.
void compareTrusting(const char* name, const std::expected<std::vector<ProviderEvent>, ModelError>& checked,
                     StreamLineParser& trusting, const std::string& line) {
  const auto events = trusting.consume(line);
  if (events.has_value() != checked.has_value() || (events && *events != *checked)) {
    fail(name, "a parser told its lines are well-formed gives other events");
  }
}

void compareTrustingEnd(const char* name, const std::vector<ProviderEvent>& closing, StreamLineParser& trusting) {
  if (trusting.finish() != closing) fail(name, "a parser told its lines are well-formed closes another way");
}

// The events with their text left out: no text deltas, and each text block as a block left to its deltas.
std::vector<ProviderEvent> withoutText(const std::vector<ProviderEvent>& events) {
  std::vector<ProviderEvent> out;
  for (const ProviderEvent& event : events) {
    if (std::holds_alternative<ProviderEvent::TextDelta>(event.value)) continue;
    const auto* done = std::get_if<ProviderEvent::CompletedBlock>(&event.value);
    out.push_back(done && std::holds_alternative<TextBlock>(done->block) && !done->textInDeltas
                      ? ProviderEvent::textLeftToDeltas()
                      : event);
  }
  return out;
}

std::string textDeltasOf(const std::vector<ProviderEvent>& events, std::size_t* count = nullptr) {
  std::string text;
  for (const ProviderEvent& event : events) {
    if (const auto* delta = std::get_if<ProviderEvent::TextDelta>(&event.value)) {
      text += delta->text;
      if (count) ++*count;
    }
  }
  return text;
}

// A parser asked for the deltas only gives what the whole-block parser gave, each text block empty and marked,
// and holds no text. Its text deltas are the same, but for the text a block opens with, which it sends as one
// delta of its own where the whole-block parser keeps it for the block (`startTexts`).
template <typename Parser>
void compareDeltasOnly(const char* name, const std::expected<std::vector<ProviderEvent>, ModelError>& whole,
                       Parser& deltasOnly, const std::string* line, bool startTexts) {
  using Events = std::expected<std::vector<ProviderEvent>, ModelError>;
  const Events events = line ? deltasOnly.consume(*line) : Events(deltasOnly.finish());
  if (deltasOnly.textHeld() != 0) fail(name, "a parser asked for deltas only holds text");
  if (events.has_value() != whole.has_value()) fail(name, "a parser asked for deltas only fails another way");
  if (!events) return;
  for (const ProviderEvent& event : *events) {
    const auto* done = std::get_if<ProviderEvent::CompletedBlock>(&event.value);
    const auto* text = done ? std::get_if<TextBlock>(&done->block) : nullptr;
    if (text && (!done->textInDeltas || !text->text.empty())) fail(name, "a parser asked for deltas only kept a text");
  }
  if (withoutText(*events) != withoutText(*whole)) fail(name, "a parser asked for deltas only gives other events");
  std::size_t count = 0;
  const std::string wholeText = textDeltasOf(*whole), text = textDeltasOf(*events, &count);
  if (text != wholeText && !(startTexts && line && wholeText.empty() && count == 1)) {
    fail(name, "a parser asked for deltas only gives other text deltas");
  }
}

void runAnthropic(const std::vector<std::string>& lines) {
  AnthropicStreamParser parser, trusting, deltasOnly(BlockText::deltasOnly);
  trusting.setLinesWellFormed(true);
  Run run{"anthropic"};
  for (const std::string& line : lines) {
    const auto events = run.consume(parser, line);
    compareTrusting(run.name, events, trusting, line);
    compareDeltasOnly(run.name, events, deltasOnly, &line, true);
  }
  const auto closing = parser.finish();
  compareTrustingEnd(run.name, closing, trusting);
  compareDeltasOnly(run.name, closing, deltasOnly, nullptr, true);
  checkClosing(run.name, closing);
  int usages = 0;
  for (const auto& event : closing) usages += std::holds_alternative<ProviderEvent::UsageReport>(event.value);
  if (usages != 1) fail(run.name, "no usage report at the end");
  for (const Block& block : blocksOf(run.blocksWhileStreaming)) checkBlock(run.name, block);
  for (const Block& block : blocksOf(closing)) checkBlock(run.name, block);
}

// Both chat parsers close with at most one thinking block, then at most one text block, each repeating
// its deltas exactly, then the tool calls, each with an id.
void checkGathered(const Run& run, const std::vector<ProviderEvent>& closing) {
  if (!run.blocksWhileStreaming.empty()) fail(run.name, "a block before the stream ended");
  checkClosing(run.name, closing);
  std::string thinking, text;
  int stage = 0;  // 0 thinking, 1 text, 2 tool calls
  for (const Block& block : blocksOf(closing)) {
    checkBlock(run.name, block);
    if (auto* made = std::get_if<ThinkingBlock>(&block)) {
      if (stage > 0) fail(run.name, "a thinking block out of order");
      thinking = made->text;
      stage = 1;
    } else if (auto* made = std::get_if<TextBlock>(&block)) {
      if (stage > 1) fail(run.name, "a text block out of order");
      text = made->text;
      stage = 2;
    } else if (auto* call = std::get_if<ToolUseBlock>(&block)) {
      stage = 2;
      if (call->id.empty()) fail(run.name, "a tool call without an id");
    } else {
      fail(run.name, "a block of a kind this stream never gives");
    }
  }
  if (thinking != run.thinkingDeltas) fail(run.name, "the thinking block differs from its deltas");
  if (text != run.textDeltas) fail(run.name, "the text block differs from its deltas");
}

// The line with a first member whose key is escaped when its payload is an object: the chat parser's direct
// scan of chunks never reads such a payload, and leaves it to the full parse.
std::string fullParseForm(const std::string& line) {
  const auto payload = provider_lines::ssePayload(line);
  if (!payload || !payload->starts_with('{')) return line;
  const std::size_t next = payload->find_first_not_of(" \t", 1);
  const bool empty = next != std::string_view::npos && (*payload)[next] == '}';
  return "data: {" + std::string(empty ? R"("\u005f":0)" : R"("\u005f":0,)") + std::string(payload->substr(1));
}

void runOpenAI(const std::vector<std::string>& lines) {
  OpenAIStreamParser parser, fullParse, trusting, deltasOnly(BlockText::deltasOnly);
  trusting.setLinesWellFormed(true);
  Run run{"openai"};
  for (const std::string& line : lines) {
    const auto events = run.consume(parser, line);
    compareTrusting(run.name, events, trusting, line);
    compareDeltasOnly(run.name, events, deltasOnly, &line, false);
    // What the full parse gives (an error quotes the line, so only that there is one is compared).
    const auto parsed = fullParse.consume(fullParseForm(line));
    if (events.has_value() != parsed.has_value() || (events && *events != *parsed)) {
      fail(run.name, "a chunk read directly gives other events than its full parse");
    }
  }
  if (parser.complete() != fullParse.complete() || parser.cut() != fullParse.cut()) {
    fail(run.name, "the direct reading ends another way than the full parse");
  }
  const auto closing = parser.finish();
  if (closing != fullParse.finish()) fail(run.name, "the direct reading closes with other events than the full parse");
  compareTrustingEnd(run.name, closing, trusting);
  compareDeltasOnly(run.name, closing, deltasOnly, nullptr, false);
  checkGathered(run, closing);
}

void runOllama(const std::vector<std::string>& lines) {
  OllamaStreamParser parser, trusting, deltasOnly(BlockText::deltasOnly);
  trusting.setLinesWellFormed(true);
  Run run{"ollama"};
  for (const std::string& line : lines) {
    const auto events = run.consume(parser, line);
    compareTrusting(run.name, events, trusting, line);
    compareDeltasOnly(run.name, events, deltasOnly, &line, false);
  }
  const auto closing = parser.finish();
  compareTrustingEnd(run.name, closing, trusting);
  compareDeltasOnly(run.name, closing, deltasOnly, nullptr, false);
  checkGathered(run, closing);
}

// Lines as the transport hands them over: split at every line break, never empty, repaired UTF-8.
void splitInto(std::string_view body, std::vector<std::string>& lines) {
  net::LineSplitter splitter;
  splitter.feed(body, lines);
  splitter.finish(lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Cursor in(data, size);
    std::vector<std::string> anthropic, openAI, ollama;
    const std::size_t mode = in.pick(8);  // the whole input raw, for one stream only, or for all three
    if (mode == 0) {
      std::vector<std::string> raw;
      splitInto(in.bytes(size), raw);
      anthropic = openAI = ollama = raw;
    } else {
      while (!in.empty()) {
        const std::size_t op = mode <= 3 ? mode - 1 : in.pick(4);
        if (op == 0) {
          anthropicLines(in, anthropic);
        } else if (op == 1) {
          openAI.push_back(openAILine(in, openAI));
        } else if (op == 2) {
          ollama.push_back(ollamaLine(in));
        }
        if (op == 3 || in.pick(16) == 0) {
          // A few raw bytes as lines of every stream, with and without the event framing.
          std::vector<std::string> raw;
          splitInto(in.bytes(in.byte() % 32), raw);
          for (const std::string& line : raw) {
            anthropic.push_back("data: " + line);
            openAI.push_back("data: " + line);
            ollama.push_back(line);
          }
        }
      }
      // Built lines go through the transport's splitting too: a text may hold a break of its own.
      for (auto* lines : {&anthropic, &openAI, &ollama}) {
        std::string body;
        for (const std::string& line : *lines) body += line + "\n";
        lines->clear();
        splitInto(body, *lines);
      }
    }
    runAnthropic(anthropic);
    runOpenAI(openAI);
    runOllama(ollama);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "exception escaped: %s\n", error.what());
    std::abort();
  } catch (...) {
    std::fprintf(stderr, "exception escaped\n");
    std::abort();
  }
  return 0;
}
