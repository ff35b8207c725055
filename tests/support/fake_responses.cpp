/*
 * Builds the text of a streamed model response, one server-sent event at a time. Each builder call
 * appends to events_ and returns the stream itself, so calls chain in the order the client is to
 * see them. Finished items also go into output_, whose size numbers the next item and whose
 * contents the closing response object repeats. That is why completed() belongs after the last
 * item: it renders what output_ holds at that moment. The typed events share one running sequence
 * number, while event() appends a raw event without touching it.
 */
#include "support/fake_responses.h"

#include <fmt/format.h>

namespace quv::test {

using fake_stream::jsonText;

namespace {

// A fixed creation time keeps the output identical from run to run, so tests can compare whole
// texts.
constexpr std::int64_t kCreatedAt = 1741476542;

// No items give an empty string, so the response object's "output" becomes "[]"; two give "a,b"
// with no trailing comma, which JSON would reject.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += items[i];
  }
  return out;
}

}  // namespace

FakeResponsesStream::FakeResponsesStream(std::string model, std::string id) : model_(std::move(model)), id_(std::move(id)) {}

// Both arguments go in unescaped. `data` must be a single line, since a raw line break would end
// the "data:" field early.
FakeResponsesStream& FakeResponsesStream::event(std::string_view type, std::string_view data) {
  events_.push_back(fmt::format("event: {}\ndata: {}\n\n", type, data));
  return *this;
}

// `members` must not be empty, because the format puts a comma before it. The first call gets
// sequence number 0, the next 1.
FakeResponsesStream& FakeResponsesStream::typed(std::string_view type, std::string_view members) {
  const int sequence = sequence_++;
  return event(type, fmt::format(R"({{"type":{},"sequence_number":{},{}}})", jsonText(type), sequence, members));
}

// `status` is quoted here, but `usage` is inserted as JSON text, so callers pass either "null" or
// a whole object. Doubled braces are fmt's escape for a literal brace.
std::string FakeResponsesStream::responseObject(std::string_view status, std::string_view usage) const {
  return fmt::format(
      R"({{"id":{},"object":"response","created_at":{},"status":{},"background":false,"error":null,)"
      R"("incomplete_details":null,"instructions":null,"max_output_tokens":null,"model":{},"output":[{}],)"
      R"("parallel_tool_calls":true,"previous_response_id":null,"reasoning":{{"effort":null,"summary":null}},)"
      R"("store":false,"temperature":1.0,"text":{{"format":{{"type":"text"}}}},"tool_choice":"auto","tools":[],)"
      R"("top_p":1.0,"truncation":"disabled","usage":{},"user":null,"metadata":{{}}}})",
      jsonText(id_), kCreatedAt, jsonText(status), jsonText(model_), joined(output_), usage);
}

FakeResponsesStream& FakeResponsesStream::created() {
  return typed("response.created", fmt::format(R"("response":{})", responseObject("in_progress", "null")));
}

FakeResponsesStream& FakeResponsesStream::message(const std::vector<std::string>& pieces) {
  // The item joins output_ only at the end of this method, so the index holds for all its events:
  // a message followed by a function call get 0 and 1.
  const int index = static_cast<int>(output_.size());
  // The two-digit index makes the id unique within the response: item 0 ends in "00", item 3 in
  // "03".
  const std::string itemID = fmt::format("msg_67ccd2bf17f0819081ff3bb2cf6508e6{:02d}", index);
  std::string whole;
  for (const auto& piece : pieces) whole += piece;

  typed("response.output_item.added",
        fmt::format(R"("output_index":{},"item":{{"id":{},"type":"message","status":"in_progress",)"
                    R"("content":[],"role":"assistant"}})",
                    index, jsonText(itemID)));
  typed("response.content_part.added",
        fmt::format(R"("item_id":{},"output_index":{},"content_index":0,)"
                    R"("part":{{"type":"output_text","annotations":[],"logprobs":[],"text":""}})",
                    jsonText(itemID), index));
  // {"Hel", "lo"} gives two deltas here and "Hello" in the done events. An empty list gives no
  // delta, and the done events carry an empty text.
  for (const auto& piece : pieces) {
    typed("response.output_text.delta",
          fmt::format(R"("item_id":{},"output_index":{},"content_index":0,"delta":{},"logprobs":[])",
                      jsonText(itemID), index, jsonText(piece)));
  }
  typed("response.output_text.done",
        fmt::format(R"("item_id":{},"output_index":{},"content_index":0,"text":{},"logprobs":[])", jsonText(itemID),
                    index, jsonText(whole)));
  // The same part text goes into the content part's done event and into the finished item, so the
  // two can't disagree.
  const std::string part =
      fmt::format(R"({{"type":"output_text","annotations":[],"logprobs":[],"text":{}}})", jsonText(whole));
  typed("response.content_part.done",
        fmt::format(R"("item_id":{},"output_index":{},"content_index":0,"part":{})", jsonText(itemID), index, part));
  const std::string item = fmt::format(R"({{"id":{},"type":"message","status":"completed","content":[{}],)"
                                       R"("role":"assistant"}})",
                                       jsonText(itemID), part);
  typed("response.output_item.done", fmt::format(R"("output_index":{},"item":{})", index, item));
  output_.push_back(item);
  return *this;
}

FakeResponsesStream& FakeResponsesStream::functionCall(std::string_view callID, std::string_view name,
                                                       std::string_view arguments) {
  const int index = static_cast<int>(output_.size());
  const std::string itemID = fmt::format("fc_67ccd2bf6b8c8190a0a3c04c8d2a49d2{:02d}", index);
  // Renders the item for both its added and its done event, so id, call id and name match and just
  // status and arguments differ. The arguments are JSON text carried as a JSON string, hence the
  // second round of quoting.
  auto item = [&](std::string_view status, std::string_view args) {
    return fmt::format(R"({{"id":{},"type":"function_call","status":{},"arguments":{},"call_id":{},"name":{}}})",
                       jsonText(itemID), jsonText(status), jsonText(args), jsonText(callID), jsonText(name));
  };
  typed("response.output_item.added", fmt::format(R"("output_index":{},"item":{})", index, item("in_progress", "")));
  typed("response.function_call_arguments.delta",
        fmt::format(R"("item_id":{},"output_index":{},"delta":{})", jsonText(itemID), index, jsonText(arguments)));
  typed("response.function_call_arguments.done",
        fmt::format(R"("item_id":{},"output_index":{},"arguments":{})", jsonText(itemID), index, jsonText(arguments)));
  const std::string done = item("completed", arguments);
  typed("response.output_item.done", fmt::format(R"("output_index":{},"item":{})", index, done));
  // Stored only now, with its final status and arguments, for the response object that completed()
  // writes.
  output_.push_back(done);
  return *this;
}

FakeResponsesStream& FakeResponsesStream::completed(std::int64_t inputTokens, std::int64_t outputTokens) {
  // The total is derived, so it always agrees with its parts: 11 input and 3 output tokens give
  // 14.
  const std::string usage = fmt::format(
      R"({{"input_tokens":{},"input_tokens_details":{{"cached_tokens":0}},"output_tokens":{},)"
      R"("output_tokens_details":{{"reasoning_tokens":0}},"total_tokens":{}}})",
      inputTokens, outputTokens, inputTokens + outputTokens);
  return typed("response.completed", fmt::format(R"("response":{})", responseObject("completed", usage)));
}

std::string FakeResponsesStream::text() const {
  std::string all;
  for (const auto& e : events_) all += e;
  return all;
}

Response FakeResponsesStream::response(fake_stream::Ending ending, std::chrono::milliseconds gap) const {
  return fake_stream::answer(events_, "text/event-stream; charset=utf-8", ending, gap);
}

}  // namespace quv::test
