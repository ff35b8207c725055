// Hooks for agent tests: records every firing with its payload and answers through a settable function.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/agent/agent_seams.h"

namespace quv::test {

inline HookOutcome hookOutcome(bool blocked, std::string reason, std::string context) {
  HookOutcome o;
  o.blocked = blocked;
  o.reason = std::move(reason);
  o.context = std::move(context);
  return o;
}

class RecordingHooks final : public HookFiring {
 public:
  std::function<HookOutcome(HookEvent)> answer = [](HookEvent) { return HookOutcome{}; };
  std::vector<std::pair<HookEvent, JSONValue>> fired;
  HookOutcome fire(HookEvent event, std::string_view, const JSONValue& payload, std::stop_token) override {
    fired.emplace_back(event, payload);
    return answer(event);
  }
};

}  // namespace quv::test
