// A fake OpenAI-compatible chat-completions stream: "data:" chunks as the service writes them (a blank
// line after each), usage in a last chunk with empty choices, tool calls in fragments by index, and the
// closing "data: [DONE]".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_model_stream.h"

namespace quv::test {

class FakeOpenAIStream {
 public:
  explicit FakeOpenAIStream(std::string model = "gpt-test") : model_(std::move(model)) {}

  FakeOpenAIStream& role();  // the first chunk: role "assistant", empty content
  FakeOpenAIStream& content(std::string_view text);
  FakeOpenAIStream& reasoning(std::string_view text);
  // The first fragment of a tool call (id, name, empty arguments) and its further argument pieces.
  FakeOpenAIStream& toolCallStart(int index, std::string_view id, std::string_view name);
  FakeOpenAIStream& toolCallArguments(int index, std::string_view piece);
  FakeOpenAIStream& finish(std::string_view reason);
  FakeOpenAIStream& usage(std::int64_t prompt, std::int64_t completion, std::int64_t cached = 0);
  FakeOpenAIStream& done();
  FakeOpenAIStream& error(std::string_view message);
  // One chunk whose "delta" is the given JSON text (for fragments a server shapes its own way).
  FakeOpenAIStream& delta(std::string_view deltaJSON, std::string_view finishReasonJSON = "null");
  FakeOpenAIStream& raw(std::string_view line);  // one line as given, then a blank line

  const std::vector<std::string>& events() const { return events_; }
  std::string text() const;
  Response response(fake_stream::Ending ending = fake_stream::Ending::complete,
                    std::chrono::milliseconds gap = 0ms) const;

 private:
  std::string chunk(std::string_view choices, std::string_view usage) const;
  std::string model_;
  std::vector<std::string> events_;
};

}  // namespace quv::test
