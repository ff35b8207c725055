// OllamaStreamParser: turns the one-JSON-object-a-line answer of Ollama's chat API into provider events:
// thinking and text deltas as they come; at the end the thinking and text blocks, the tool calls, the
// usage and the stop reason. For a reader that asked for deltas only, the text block closes empty and marked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/json/json_dom.h"
#include "engine/stream/gathered_text.h"
#include "engine/stream/stream_pump.h"

namespace quv {

class OllamaStreamParser final : public StreamLineParser {
 public:
  explicit OllamaStreamParser(BlockText use = BlockText::whole) : text_(use) {}
  std::expected<std::vector<ProviderEvent>, ModelError> consume(std::string_view line) override {
    return consumeThroughInto(line);
  }
  std::expected<void, ModelError> consumeInto(std::string_view line, std::vector<ProviderEvent>& out) override;
  std::vector<ProviderEvent> finish() override;
  bool hasOutput() const override { return !text_.empty() || !thinking_.empty() || !calls_.empty(); }
  bool done() const override { return done_; }
  bool complete() const override { return done_; }
  bool cut() const override { return false; }
  // The bytes of answer text held for the closing text block.
  std::size_t textHeld() const { return text_.held(); }

 private:
  void addCall(const json::DOMView& element);
  // A line's thinking and text pieces, each added and handed on when it is not empty.
  void addPieces(std::string_view thinking, std::string_view content, std::vector<ProviderEvent>& events);

  json::DOMParser parser_;
  std::string contentScratch_, thinkingScratch_;  // a line's pieces with their escapes decoded

  GatheredText text_;
  std::string thinking_;
  std::vector<ToolUseBlock> calls_;
  std::optional<Usage> usage_;
  std::optional<std::string> stopReason_;
  bool finished_ = false;
  bool done_ = false;
  bool sawMessage_ = false;  // a line carried the answer's message
};

}  // namespace quv
