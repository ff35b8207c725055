// The texts of sub-agents: task lines of the transcript, the notice that finished tasks' results reached
// the model, and the rows of the panel of running sub-agents.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/goals/subagent_runner.h"
#include "engine/session/session_event.h"

namespace quv::subagent_text {

// The most running sub-agents the panel lists as rows.
inline constexpr std::size_t liveMax = 4;

struct Line {
  std::string text;
  bool failed = false;
  friend bool operator==(const Line&, const Line&) = default;
};

// The line of a task started or task updated record; nothing for any other record.
std::optional<Line> line(const SessionEvent& event);
// The notice for a task notification handed to the model; nothing unless the text begins with the
// notification prefix.
std::optional<std::string> delivered(std::string_view text);
// "● name (백그라운드) · description · tool · tokens · time".
std::string liveRow(const goals::LiveRun& run, WallTime now);
// "45초", "1분 15초", "1시간 2분".
std::string elapsed(double seconds);
// The first non-empty line, cut at `max` characters.
std::string firstLine(std::string_view text, std::size_t max);

}  // namespace quv::subagent_text
