/*
 * Builds a scripted chat stream line by line. The builder methods wrap their arguments in JSON,
 * append a line to lines_ through raw() and return the object, so calls can be chained. response()
 * then passes the lines to fake_stream::answer, which sends each as its own piece. The order of
 * calls is the order on the wire, and the closing line appears only if the test calls done().
 */
#include "support/fake_ollama.h"

#include <fmt/format.h>

namespace quv::test {

using fake_stream::jsonText;

namespace {
constexpr std::string_view createdAt = R"("created_at":"2026-12-16T04:30:12.123456789Z")";
}

FakeOllamaStream& FakeOllamaStream::message(std::string_view messageJSON) {
  // messageJSON goes in unescaped and must already be valid JSON, while the model name is escaped
  // here. Doubled braces in the format string come out as single ones.
  return raw(fmt::format(R"({{"model":{},{},"message":{},"done":false}})", jsonText(model_), createdAt, messageJSON));
}

FakeOllamaStream& FakeOllamaStream::content(std::string_view text) {
  return message(fmt::format(R"({{"role":"assistant","content":{}}})", jsonText(text)));
}

FakeOllamaStream& FakeOllamaStream::thinking(std::string_view text) {
  return message(fmt::format(R"({{"role":"assistant","content":"","thinking":{}}})", jsonText(text)));
}

FakeOllamaStream& FakeOllamaStream::toolCalls(std::string_view callsJSON) {
  return message(fmt::format(R"({{"role":"assistant","content":"","tool_calls":{}}})", callsJSON));
}

FakeOllamaStream& FakeOllamaStream::done(std::string_view reason, std::int64_t promptEvalCount,
                                         std::int64_t evalCount) {
  // The durations are fixed, so equal arguments give identical text on every run.
  return raw(fmt::format(R"({{"model":{},{},"message":{{"role":"assistant","content":""}},"done_reason":{},)"
                         R"("done":true,"total_duration":4883583458,"load_duration":1334875,)"
                         R"("prompt_eval_count":{},"prompt_eval_duration":342546000,"eval_count":{},)"
                         R"("eval_duration":4535599000}})",
                         jsonText(model_), createdAt, jsonText(reason), promptEvalCount, evalCount));
}

FakeOllamaStream& FakeOllamaStream::error(std::string_view message) {
  return raw(fmt::format(R"({{"error":{}}})", jsonText(message)));
}

FakeOllamaStream& FakeOllamaStream::raw(std::string_view line) {
  lines_.push_back(fmt::format("{}\n", line));
  return *this;
}

std::string FakeOllamaStream::text() const {
  std::string all;
  for (const auto& l : lines_) all += l;
  return all;
}

Response FakeOllamaStream::response(fake_stream::Ending ending, std::chrono::milliseconds gap) const {
  return fake_stream::answer(lines_, "application/x-ndjson", ending, gap);
}

}  // namespace quv::test
