/*
 * Replays stored events through a resume::Rebuilder to get the conversation a run starts from;
 * kinds without a case of their own, such as the init and result records, add nothing to it.
 */
#include "engine/agent/session_messages.h"

#include "engine/foundation/resume.h"

namespace quv {

std::vector<Message> resumedMessages(const std::vector<SessionEvent>& events) {
  resume::Rebuilder rebuilder;
  for (const SessionEvent& e : events) {
    switch (e.type) {
      case SessionEvent::Kind::user:
      case SessionEvent::Kind::assistant:
        if (e.blocks) rebuilder.turn(e.type == SessionEvent::Kind::user ? Role::user : Role::assistant, *e.blocks);
        break;
      case SessionEvent::Kind::compact:
        if (e.compactMessages) rebuilder.compact(*e.compactMessages);
        break;
      default:
        break;
    }
  }
  return std::move(rebuilder).finish();
}

}  // namespace quv
