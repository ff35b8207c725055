// A fake Ollama /api/chat stream: one JSON object a line, as the server writes them, ending with a line
// whose "done" is true and which carries the reason and the token counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_model_stream.h"

namespace quv::test {

class FakeOllamaStream {
 public:
  explicit FakeOllamaStream(std::string model = "llama-test") : model_(std::move(model)) {}

  FakeOllamaStream& content(std::string_view text);
  FakeOllamaStream& thinking(std::string_view text);
  // One line whose message carries these tool calls (a JSON array text).
  FakeOllamaStream& toolCalls(std::string_view callsJSON);
  FakeOllamaStream& done(std::string_view reason, std::int64_t promptEvalCount, std::int64_t evalCount);
  FakeOllamaStream& error(std::string_view message);
  FakeOllamaStream& raw(std::string_view line);  // one line as given

  const std::vector<std::string>& lines() const { return lines_; }
  std::string text() const;
  Response response(fake_stream::Ending ending = fake_stream::Ending::complete,
                    std::chrono::milliseconds gap = 0ms) const;

 private:
  FakeOllamaStream& message(std::string_view messageJSON);
  std::string model_;
  std::vector<std::string> lines_;
};

}  // namespace quv::test
