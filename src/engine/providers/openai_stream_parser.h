// OpenAIStreamParser: turns the server-sent-event lines of one chat-completions answer into provider
// events: reasoning and answer deltas and usage as they come; at the end one thinking block, one text
// block, the tool calls gathered from their fragments (by index) and the finish reason.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/agent/stream_pump.h"

namespace quv {

class OpenAIStreamParser final : public StreamLineParser {
 public:
  struct PendingCall {
    std::string id;
    std::string name;
    std::string arguments;  // the fragments joined, parsed only at the end
  };

  std::expected<std::vector<ProviderEvent>, ModelError> consume(std::string_view line) override;
  std::vector<ProviderEvent> finish() override;
  bool hasOutput() const override { return !text_.empty() || !reasoning_.empty() || !calls_.empty(); }
  bool done() const override { return done_; }
  bool complete() const override { return done_ || stopReason_.has_value(); }
  // Without a finish reason, a tool call whose arguments stop inside their JSON makes the output unusable.
  bool cut() const override;

 private:
  PendingCall& callFor(std::optional<std::int64_t> index, const std::optional<std::string>& id);

  std::map<std::int64_t, PendingCall> calls_;
  std::string text_;
  std::string reasoning_;
  std::optional<std::string> stopReason_;
  bool done_ = false;
  // Where fragments without an index go: 0 at first, a new entry when such a fragment names a new id.
  std::int64_t unindexedKey_ = 0;
};

}  // namespace quv
