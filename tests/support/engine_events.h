// Reading what a run emitted: every event of a stream, their kind names, the result at the end.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "engine/agent/agent.h"

namespace quv::test {

using Kinds = std::vector<std::string>;

inline Kinds kindsOf(const std::vector<EngineEvent>& events) {
  Kinds out;
  for (const auto& e : events) out.emplace_back(e.kindName());
  return out;
}

inline const RunResult& resultOf(const std::vector<EngineEvent>& events) {
  return std::get<EngineEvent::Result>(events.back().value).result();
}

// Everything the stream delivers until it ends, or until nothing comes for `patience`.
inline std::vector<EngineEvent> drain(EngineStream& stream, std::chrono::seconds patience = std::chrono::seconds(20)) {
  std::vector<EngineEvent> events;
  while (auto e = stream.popFor(patience)) events.push_back(std::move(*e.value));
  return events;
}

}  // namespace quv::test
