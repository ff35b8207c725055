// Helpers for the side calls to the shown session's model (recaps and suggestions): the session set to the
// offered model, a conversation of user turns in the shown transcript, a provider step that reports usage and
// then stalls, and the shown notice rows.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "send_rig.h"

namespace quv::test {

// The session's saved model becomes the offered "m1".
inline void useOfferedModel(SendRig& r) {
  ASSERT_TRUE(r.f.s().workspace->update(r.id, "m1", std::nullopt));
  r.model().reloadSessions();
}

// `turns` user prompts, each answered, in the shown transcript.
inline void converse(SendRig& r, int turns) {
  const WallTime now = r.f.t->clock->now();
  r.f.s().transcript.modify([&](ChatTranscript& transcript) {
    for (int n = 1; n <= turns; ++n) {
      transcript.addPrompt("question " + std::to_string(n), {}, {});
      transcript.apply(assistant("answer " + std::to_string(n)), now);
    }
  });
}

// Usage first, then nothing until the call is given up.
inline Script usageThenStall() { return {ProviderEvent::usage(Usage{10, 5}), ScriptStep::Stall{}}; }

// Gives the worker time to read what the provider sent before the stall.
inline void letTheCallRead() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

inline std::vector<std::string> notices(const ChatTranscript& transcript) {
  std::vector<std::string> got;
  for (const ChatItem& item : transcript.items()) {
    if (const auto* notice = std::get_if<ChatItem::Notice>(&item.kind)) got.push_back(notice->text);
  }
  return got;
}

}  // namespace quv::test
