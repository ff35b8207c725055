// Helpers of the provider tests: draining an event stream, and a transport that records requests and
// answers each with scripted lines, so request building and the resend can be checked without sockets.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/model_provider.h"
#include "engine/net/line_transport.h"

namespace quv::test {

struct Drained {
  std::vector<ProviderEvent> events;
  std::optional<ModelError> error;
};

// A stream line and what reading it gives: its events, or nothing when the line is an error.
struct LineCase {
  std::string line;
  std::optional<std::vector<ProviderEvent>> events;
};

// The same JSON line with a blank after its first brace, which a parser's short reading of its usual lines
// never takes: the full parse reads it.
inline std::string fullParseForm(std::string line) {
  line.insert(1, " ");
  return line;
}

inline Drained drain(ProviderStream stream) {
  Drained out;
  while (auto next = stream.pop()) out.events.push_back(std::move(*next.value));
  out.error = stream.error();
  return out;
}

// Answers each request with the next script: some lines, then a close or an error.
class ScriptedLineTransport final : public LineTransport {
 public:
  struct Answer {
    std::vector<std::string> lines;
    std::optional<ModelError> error;
  };
  void add(Answer answer) {
    std::lock_guard g(lock);
    answers_.push_back(std::move(answer));
  }
  LineStream lines(HTTPRequest request) const override {
    auto [sink, stream] = makeLineStream();
    Answer answer;
    {
      std::lock_guard g(lock);
      requests_.push_back(std::move(request));
      if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
      }
    }
    for (auto& line : answer.lines) sink.push(std::move(line));
    if (answer.error) {
      sink.fail(std::move(*answer.error));
    } else {
      sink.close();
    }
    return std::move(stream);
  }
  std::vector<HTTPRequest> requests() const {
    std::lock_guard g(lock);
    return requests_;
  }

 private:
  mutable std::mutex lock;
  mutable std::deque<Answer> answers_;
  mutable std::vector<HTTPRequest> requests_;
};

}  // namespace quv::test
