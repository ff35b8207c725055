// A fake OpenAI Responses stream, as "POST /v1/responses" answers with "stream": true: server-sent events, each an
// "event:" line with its type and a "data:" line with the JSON event (its "type" and "sequence_number" first), a
// blank line after each. A response is created, its output items are added, streamed and done (an assistant message
// with its text in deltas, or a function call with its call id, name and arguments), and it completes with usage.
//
//   FakeResponsesStream answer;
//   answer.created().message({"Hel", "lo"}).completed(11, 3);
//   server.respond(answer.response());
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/fake_model_stream.h"

namespace quv::test {

class FakeResponsesStream {
 public:
  explicit FakeResponsesStream(std::string model = "gpt-test", std::string id = "resp_67ccd2bed1ec8190b14f964abc0542670bb6a6b452d3795b");

  // "response.created" with the response in progress and no output.
  FakeResponsesStream& created();
  // An assistant message: "response.output_item.added", "response.content_part.added", one
  // "response.output_text.delta" per piece, "response.output_text.done", "response.content_part.done" and
  // "response.output_item.done" with the whole text.
  FakeResponsesStream& message(const std::vector<std::string>& pieces);
  // A function call: "response.output_item.added" (empty arguments), one "response.function_call_arguments.delta"
  // with the arguments, "response.function_call_arguments.done" and "response.output_item.done".
  FakeResponsesStream& functionCall(std::string_view callID, std::string_view name, std::string_view arguments);
  // "response.completed" with the output so far and the usage.
  FakeResponsesStream& completed(std::int64_t inputTokens, std::int64_t outputTokens);
  // One event as given: its type and the JSON text of its data.
  FakeResponsesStream& event(std::string_view type, std::string_view data);

  const std::vector<std::string>& events() const { return events_; }
  std::string text() const;
  Response response(fake_stream::Ending ending = fake_stream::Ending::complete,
                    std::chrono::milliseconds gap = std::chrono::milliseconds(0)) const;

 private:
  // The event's data: {"type": type, "sequence_number": n, ...members}; `members` is the JSON text of the rest,
  // without braces.
  FakeResponsesStream& typed(std::string_view type, std::string_view members);
  std::string responseObject(std::string_view status, std::string_view usage) const;

  std::string model_;
  std::string id_;
  std::vector<std::string> events_;
  std::vector<std::string> output_;  // the JSON texts of the finished output items
  int sequence_ = 0;
};

}  // namespace quv::test
