// A fake Anthropic Messages API stream: server-sent events as the service writes them ("event:" and
// "data:" lines, a blank line after each event, pings and comments), built step by step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_model_stream.h"

namespace quv::test {

class FakeAnthropicStream {
 public:
  FakeAnthropicStream& messageStart(std::int64_t input, std::int64_t output = 1, std::int64_t cacheWrite = 0,
                                    std::int64_t cacheRead = 0, std::string_view model = "claude-test");
  FakeAnthropicStream& ping();
  FakeAnthropicStream& comment(std::string_view text);
  // A whole text block: start (with `initial` text), one delta per piece, stop.
  FakeAnthropicStream& textBlock(int index, const std::vector<std::string>& pieces, std::string_view initial = "");
  // The service sends the whole signature in one "signature_delta" after the thinking text.
  FakeAnthropicStream& thinkingBlock(int index, const std::vector<std::string>& pieces,
                                     std::optional<std::string_view> signature);
  FakeAnthropicStream& redactedBlock(int index, std::string_view data);
  FakeAnthropicStream& toolUseBlock(int index, std::string_view id, std::string_view name,
                                    const std::vector<std::string>& jsonPieces);
  // Single steps, for blocks left open or interleaved.
  FakeAnthropicStream& blockStart(int index, std::string_view contentBlockJSON);
  FakeAnthropicStream& delta(int index, std::string_view deltaJSON);
  FakeAnthropicStream& blockStop(int index);
  FakeAnthropicStream& messageDelta(std::optional<std::string_view> stopReason, std::int64_t outputTokens);
  FakeAnthropicStream& messageStop();
  FakeAnthropicStream& error(std::string_view type, std::string_view message);
  // One raw event with this type and data text.
  FakeAnthropicStream& event(std::string_view type, std::string_view data);

  const std::vector<std::string>& events() const { return events_; }
  std::string text() const;
  Response response(fake_stream::Ending ending = fake_stream::Ending::complete,
                    std::chrono::milliseconds gap = 0ms) const;

 private:
  std::vector<std::string> events_;
};

}  // namespace quv::test
