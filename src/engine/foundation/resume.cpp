/*
 * Gathers turns into a message list, which a compaction restarts, and closes open tool calls when
 * finish hands the list over.
 */
#include "engine/foundation/resume.h"

namespace quv::resume {

std::vector<Block> requestBlocks(std::span<const Block> blocks) {
  std::vector<Block> kept;
  kept.reserve(blocks.size());
  for (const Block& block : blocks) {
    if (const auto* thinking = std::get_if<ThinkingBlock>(&block); thinking && !thinking->signature) continue;
    kept.push_back(block);
  }
  return kept;
}

void Rebuilder::turn(Role role, std::span<const Block> blocks) {
  std::vector<Block> kept = requestBlocks(blocks);
  // A turn left with no blocks adds no message, so none is sent empty.
  if (!kept.empty()) messages_.push_back(Message{role, std::move(kept)});
}

void Rebuilder::compact(const std::vector<Message>& messages) {
  messages_.clear();
  // Going through turn gives compacted messages the same filtering.
  for (const Message& message : messages) turn(message.role, message.blocks);
}

std::vector<Message> Rebuilder::finish() && {
  // Calls can only be open here if no later message was kept.
  if (!messages_.empty() && messages_.back().role == Role::assistant) {
    std::vector<Block> results;
    for (const Block& block : messages_.back().blocks) {
      if (const auto* call = std::get_if<ToolUseBlock>(&block)) {
        results.push_back(ToolResultBlock{call->id, std::string(interruptedResult), true});
      }
    }
    if (!results.empty()) messages_.push_back(Message{Role::user, std::move(results)});
  }
  // Empties the rebuilder, which is why finish needs an rvalue.
  return std::move(messages_);
}

}  // namespace quv::resume
