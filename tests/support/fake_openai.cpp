/*
 * Builds a scripted chat-completions stream event by event. Most builder methods shape a delta and
 * pass it through delta() and chunk(), which add the surrounding JSON; done() and error() go
 * through raw() instead, as their events have no choices. Events collect in events_ in call order,
 * and response() sends each as its own piece. Nothing is added at the end, so a test that wants
 * the closing marker calls done().
 */
#include "support/fake_openai.h"

#include <fmt/format.h>

namespace quv::test {

using fake_stream::jsonText;

std::string FakeOpenAIStream::chunk(std::string_view choices, std::string_view usage) const {
  // Both arguments are inserted as JSON text without escaping. The two newlines stand in an
  // ordinary literal because a raw string would write them as backslashes and letters; they end
  // the event.
  return fmt::format(R"(data: {{"id":"chatcmpl-B9MBs8CjcvOU2jLn4n570S5qMJKcT","object":"chat.completion.chunk",)"
                     R"("created":1741569952,"model":{},"system_fingerprint":"fp_fc9f1d7035","choices":{},"usage":{}}})"
                     "\n\n",
                     jsonText(model_), choices, usage);
}

FakeOpenAIStream& FakeOpenAIStream::delta(std::string_view deltaJSON, std::string_view finishReasonJSON) {
  events_.push_back(chunk(
      fmt::format(R"([{{"index":0,"delta":{},"logprobs":null,"finish_reason":{}}}])", deltaJSON, finishReasonJSON),
      "null"));
  return *this;
}

FakeOpenAIStream& FakeOpenAIStream::role() { return delta(R"({"role":"assistant","content":"","refusal":null})"); }

FakeOpenAIStream& FakeOpenAIStream::content(std::string_view text) {
  return delta(fmt::format(R"({{"content":{}}})", jsonText(text)));
}

FakeOpenAIStream& FakeOpenAIStream::reasoning(std::string_view text) {
  return delta(fmt::format(R"({{"reasoning_content":{}}})", jsonText(text)));
}

FakeOpenAIStream& FakeOpenAIStream::toolCallStart(int index, std::string_view id, std::string_view name) {
  // The index ties later argument pieces to this call, since they carry neither id nor name.
  return delta(fmt::format(R"({{"tool_calls":[{{"index":{},"id":{},"type":"function",)"
                           R"("function":{{"name":{},"arguments":""}}}}]}})",
                           index, jsonText(id), jsonText(name)));
}

FakeOpenAIStream& FakeOpenAIStream::toolCallArguments(int index, std::string_view piece) {
  // Each piece is escaped as a JSON string, so it needn't be valid JSON alone: {"a" and then :1}
  // join to {"a":1} in the reader.
  return delta(
      fmt::format(R"({{"tool_calls":[{{"index":{},"function":{{"arguments":{}}}}}]}})", index, jsonText(piece)));
}

// The reason gets its quotes here, because delta() inserts that argument as is and relies on this
// for its unquoted default null.
FakeOpenAIStream& FakeOpenAIStream::finish(std::string_view reason) { return delta("{}", jsonText(reason)); }

FakeOpenAIStream& FakeOpenAIStream::usage(std::int64_t prompt, std::int64_t completion, std::int64_t cached) {
  // Skips delta(), as this chunk must have an empty choices list. With prompt 100, completion 20
  // and cached 40 the total is 120: cached tokens are reported as a detail of the prompt and not
  // added.
  events_.push_back(
      chunk("[]", fmt::format(R"({{"prompt_tokens":{},"completion_tokens":{},"total_tokens":{},)"
                              R"("prompt_tokens_details":{{"cached_tokens":{},"audio_tokens":0}},)"
                              R"("completion_tokens_details":{{"reasoning_tokens":0,"audio_tokens":0}}}})",
                              prompt, completion, prompt + completion, cached)));
  return *this;
}

FakeOpenAIStream& FakeOpenAIStream::done() { return raw("data: [DONE]"); }

FakeOpenAIStream& FakeOpenAIStream::error(std::string_view message) {
  return raw(fmt::format(R"(data: {{"error":{{"message":{},"type":"server_error","param":null,"code":null}}}})",
                         jsonText(message)));
}

FakeOpenAIStream& FakeOpenAIStream::raw(std::string_view line) {
  // The caller supplies the "data: " prefix; only the line end and the blank line are added.
  events_.push_back(fmt::format("{}\n\n", line));
  return *this;
}

std::string FakeOpenAIStream::text() const {
  std::string all;
  for (const auto& e : events_) all += e;
  return all;
}

Response FakeOpenAIStream::response(fake_stream::Ending ending, std::chrono::milliseconds gap) const {
  return fake_stream::answer(events_, "text/event-stream; charset=utf-8", ending, gap);
}

}  // namespace quv::test
