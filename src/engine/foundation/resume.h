// Rebuilding the conversation that the next model request continues from out of a session transcript:
// only what a provider can take back, honouring compaction, and closing tool calls that never got results.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "engine/foundation/message.h"

namespace quv::resume {

// The content of every result made up for a tool call that never got one.
inline constexpr std::string_view interruptedResult = "interrupted before completion";

// The blocks a request may carry: all but thinking blocks without a signature.
std::vector<Block> requestBlocks(std::span<const Block> blocks);

// Fed with the transcript's events in file order (user and assistant turns and compactions; every other
// kind of event is simply not fed), gives the messages to send.
class Rebuilder {
 public:
  // A user or assistant event's blocks.
  void turn(Role role, std::span<const Block> blocks);
  // A compact event: its messages replace everything so far.
  void compact(const std::vector<Message>& messages);
  // The messages, with results added for the tool calls of a trailing assistant message.
  std::vector<Message> finish() &&;

 private:
  std::vector<Message> messages_;
};

}  // namespace quv::resume
