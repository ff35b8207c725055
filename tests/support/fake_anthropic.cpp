/*
 * Builds a server-sent event stream one step at a time. The builder methods format a JSON payload,
 * frame it as an event, append it to events_ and return the object, so calls can be chained. The
 * block helpers are sequences of blockStart(), delta() and blockStop(), which in turn go through
 * event(). Neither order nor indexes are checked: the caller decides whether the result is a
 * well-formed message. text() joins the stored events, while response() passes them on still
 * separate, with the ending and gap to play.
 */
#include "support/fake_anthropic.h"

#include <fmt/format.h>

namespace quv::test {

using fake_stream::jsonText;

FakeAnthropicStream& FakeAnthropicStream::event(std::string_view type, std::string_view data) {
  // The empty line at the end is what completes an event for the reader. The data goes in
  // unescaped, so it must hold no line break: one would end the "data:" line early.
  events_.push_back(fmt::format("event: {}\ndata: {}\n\n", type, data));
  return *this;
}

FakeAnthropicStream& FakeAnthropicStream::messageStart(std::int64_t input, std::int64_t output, std::int64_t cacheWrite,
                                                       std::int64_t cacheRead, std::string_view model) {
  // Doubled braces are literal braces in the format string. The arguments follow the order of the
  // JSON fields, not of the parameters: output comes second in the signature but last here.
  return event(
      "message_start",
      fmt::format(R"({{"type":"message_start","message":{{"id":"msg_01XFDUDYJgAACzvnptvVoYEL","type":"message",)"
                  R"("role":"assistant","content":[],"model":{},"stop_reason":null,"stop_sequence":null,)"
                  R"("usage":{{"input_tokens":{},"cache_creation_input_tokens":{},"cache_read_input_tokens":{},)"
                  R"("output_tokens":{}}}}}}})",
                  jsonText(model), input, cacheWrite, cacheRead, output));
}

FakeAnthropicStream& FakeAnthropicStream::ping() { return event("ping", R"({"type": "ping"})"); }

FakeAnthropicStream& FakeAnthropicStream::comment(std::string_view text) {
  // A line that begins with a colon is a comment in the event stream format, which readers skip.
  // It still takes up an entry of its own in events().
  events_.push_back(fmt::format(": {}\n\n", text));
  return *this;
}

FakeAnthropicStream& FakeAnthropicStream::blockStart(int index, std::string_view contentBlockJSON) {
  // The block is spliced in as it stands, so it must already be a complete JSON value; plain text
  // has to go through jsonText first.
  return event("content_block_start", fmt::format(R"({{"type":"content_block_start","index":{},"content_block":{}}})",
                                                  index, contentBlockJSON));
}

FakeAnthropicStream& FakeAnthropicStream::delta(int index, std::string_view deltaJSON) {
  return event("content_block_delta",
               fmt::format(R"({{"type":"content_block_delta","index":{},"delta":{}}})", index, deltaJSON));
}

FakeAnthropicStream& FakeAnthropicStream::blockStop(int index) {
  return event("content_block_stop", fmt::format(R"({{"type":"content_block_stop","index":{}}})", index));
}

FakeAnthropicStream& FakeAnthropicStream::textBlock(int index, const std::vector<std::string>& pieces,
                                                    std::string_view initial) {
  // A reader has to add the deltas to the text of the start event: initial "He" with pieces
  // {"llo"} gives a start, one delta and a stop that together read "Hello".
  blockStart(index, fmt::format(R"({{"type":"text","text":{}}})", jsonText(initial)));
  for (const auto& piece : pieces) delta(index, fmt::format(R"({{"type":"text_delta","text":{}}})", jsonText(piece)));
  return blockStop(index);
}

FakeAnthropicStream& FakeAnthropicStream::thinkingBlock(int index, const std::vector<std::string>& pieces,
                                                        std::optional<std::string_view> signature) {
  blockStart(index, R"({"type":"thinking","thinking":""})");
  for (const auto& piece : pieces) {
    delta(index, fmt::format(R"({{"type":"thinking_delta","thinking":{}}})", jsonText(piece)));
  }
  // nullopt sends no signature event at all, while an empty string still sends one with an empty
  // signature.
  if (signature) delta(index, fmt::format(R"({{"type":"signature_delta","signature":{}}})", jsonText(*signature)));
  return blockStop(index);
}

FakeAnthropicStream& FakeAnthropicStream::redactedBlock(int index, std::string_view data) {
  // The data comes whole in the start event, so this block has no deltas.
  blockStart(index, fmt::format(R"({{"type":"redacted_thinking","data":{}}})", jsonText(data)));
  return blockStop(index);
}

FakeAnthropicStream& FakeAnthropicStream::toolUseBlock(int index, std::string_view id, std::string_view name,
                                                       const std::vector<std::string>& jsonPieces) {
  // The input starts as an empty object and its real value follows as fragments of JSON text. They
  // are escaped as strings, so a piece need not be valid JSON by itself: {"a": and 1} join to
  // {"a":1}.
  blockStart(index,
             fmt::format(R"({{"type":"tool_use","id":{},"name":{},"input":{{}}}})", jsonText(id), jsonText(name)));
  for (const auto& piece : jsonPieces) {
    delta(index, fmt::format(R"({{"type":"input_json_delta","partial_json":{}}})", jsonText(piece)));
  }
  return blockStop(index);
}

FakeAnthropicStream& FakeAnthropicStream::messageDelta(std::optional<std::string_view> stopReason,
                                                       std::int64_t outputTokens) {
  // Without a stop reason the field becomes a bare null, not the quoted word.
  return event("message_delta",
               fmt::format(R"({{"type":"message_delta","delta":{{"stop_reason":{},"stop_sequence":null}},)"
                           R"("usage":{{"output_tokens":{}}}}})",
                           stopReason ? jsonText(*stopReason) : "null", outputTokens));
}

FakeAnthropicStream& FakeAnthropicStream::messageStop() { return event("message_stop", R"({"type":"message_stop"})"); }

FakeAnthropicStream& FakeAnthropicStream::error(std::string_view type, std::string_view message) {
  return event("error", fmt::format(R"({{"type":"error","error":{{"type":{},"message":{}}}}})", jsonText(type),
                                    jsonText(message)));
}

std::string FakeAnthropicStream::text() const {
  std::string all;
  for (const auto& e : events_) all += e;
  return all;
}

Response FakeAnthropicStream::response(fake_stream::Ending ending, std::chrono::milliseconds gap) const {
  return fake_stream::answer(events_, "text/event-stream; charset=utf-8", ending, gap);
}

}  // namespace quv::test
