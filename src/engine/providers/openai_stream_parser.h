// OpenAIStreamParser: turns the server-sent-event lines of one chat-completions answer into provider
// events: reasoning and answer deltas and usage as they come; at the end one thinking block, one text
// block, the tool calls gathered from their fragments (by index) and the finish reason. The end marker before
// any chunk, and a tool-call fragment that continues a call nothing began, break the protocol: the stream
// ends with an invalid response. For a reader that asked for deltas only, the text block closes empty and marked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/json_dom.h"
#include "engine/providers/openai_chunk_line.h"
#include "engine/stream/gathered_text.h"
#include "engine/stream/stream_pump.h"

namespace quv {

class OpenAIStreamParser final : public StreamLineParser {
 public:
  struct PendingCall {
    std::int64_t key = 0;  // the call's "index", or for a call without one the next key after all before it
    std::string id;
    std::string name;
    std::string arguments;  // the fragments joined, parsed only at the end
  };

  // One tool-call fragment of a data line as decoded; its texts point into the line or its parse.
  using Fragment = openai_chunk_line::ToolFragment;

  explicit OpenAIStreamParser(BlockText use = BlockText::whole);
  ~OpenAIStreamParser() override;

  std::expected<std::vector<ProviderEvent>, ModelError> consume(std::string_view line) override {
    return consumeThroughInto(line);
  }
  std::expected<void, ModelError> consumeInto(std::string_view line, std::vector<ProviderEvent>& out) override;
  std::vector<ProviderEvent> finish() override;
  bool hasOutput() const override { return !text_.empty() || !reasoning_.empty() || !calls_.empty(); }
  // The bytes of answer text held for the closing text block.
  std::size_t textHeld() const { return text_.held(); }
  bool done() const override { return done_; }
  bool complete() const override { return done_ || stopReason_.has_value(); }
  // Without a finish reason, a tool call whose arguments stop inside their JSON makes the output unusable.
  bool cut() const override;

 private:
  PendingCall& callFor(std::optional<std::int64_t> index, std::optional<std::string_view> id);
  // The index of a fragment of the line at hand that continues a call under an index nothing began.
  std::optional<std::int64_t> callNeverStarted(const std::vector<Fragment>& fragments) const;
  // Applies a line read whole: its fragments, finish reason and usage, and whether it carried content.
  void apply(const std::vector<Fragment>& fragments, std::optional<std::string_view> finishReason,
             const std::optional<Usage>& usage, bool content, std::vector<ProviderEvent>& events);
  PendingCall& newCall(std::int64_t key);

  // In the order they began. A fragment joins the latest call under its "index" (or the latest call without
  // one) unless it names an id other than that call's: calls with different ids are never merged.
  std::vector<PendingCall> calls_;
  std::map<std::int64_t, std::size_t> latestIndexed_;
  std::optional<std::size_t> latestUnindexed_;
  GatheredText text_;
  std::string reasoning_;
  std::optional<std::string> stopReason_;
  bool done_ = false;
  bool sawChunk_ = false;  // a data chunk was read
  openai_chunk_line::Reader direct_;
  json::DOMParser parser_;
  std::vector<Fragment> fragments_;  // the tool-call fragments of a parsed line, kept for the next line's room
};

}  // namespace quv
