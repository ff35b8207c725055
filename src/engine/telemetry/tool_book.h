// ToolBook: the tool calls of one trace (a run's or a subagent's) that have started and not finished,
// and the ends reported for them, turned into finished calls when their output arrives. Not locked: the
// trace that owns it guards it with its own lock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "engine/base/clock.h"
#include "engine/json/json_value.h"
#include "engine/session/engine_event.h"

namespace quv {

class ToolBook {
 public:
  struct Open {
    std::string name;
    WallTime start{};
    JSONValue input;
    double waited = 0;             // seconds spent waiting for the user's approval
    std::uint64_t occurrence = 0;  // how many calls with this id had started in the trace, this one included
  };
  struct Finished {
    std::string id;
    Open call;
    WallTime end{};  // never before the call's start
  };

  // A call started; replaces an open call with the same id.
  void started(const std::string& id, Open call);
  // The call waited `seconds` for approval and starts its work now.
  void waited(const std::string& id, double seconds, WallTime now);
  // The call's work ended `secondsAgo` before now; kept until its output arrives.
  void ended(const std::string& id, double secondsAgo, WallTime now);
  // The call's output arrived: the finished call, ending at its reported end or now; nothing when no
  // call with this id is open (a reported end is dropped then too).
  std::optional<Finished> finished(const std::string& id, WallTime now);
  // Applies one event of a run: a started call (numbered `occurrence`), an approval wait, a reported end
  // or a finished call, which it gives back. Every other event is ignored.
  std::optional<Finished> apply(const EngineEvent& event, WallTime now, std::uint64_t occurrence);
  // The occurrence of the open call with this id, if there is one.
  std::optional<std::uint64_t> openOccurrence(const std::string& id) const;

  // A call the model's answer named, numbered ahead of its start.
  void announce(const std::string& id, std::uint64_t occurrence);
  // The oldest announced occurrence of this id not started yet, taken out.
  std::optional<std::uint64_t> takeAnnounced(const std::string& id);

 private:
  std::map<std::string, Open> open_;
  std::map<std::string, WallTime> ends_;
  std::map<std::string, std::deque<std::uint64_t>> announced_;
};

}  // namespace quv
