/*
 * Turns focus changes, away timers and finished recap calls into a choice to show, keep or drop a
 * recap. A blur hands out a generation the timer must still match; a start hands out another the
 * result must match. An automatic recap that finishes while the user is away waits in `ready` for
 * `focus`.
 */
#include "engine/session/away_recap_state.h"

#include <algorithm>

#include "engine/session/session_recap.h"

namespace quv {

std::optional<std::int64_t> AwayRecapState::blur(WallTime now, bool on) {
  blurAt = now;
  // Advanced even with recaps off, so a timer from an earlier blur no longer matches.
  ++blurGen;
  if (!on) return std::nullopt;
  return blurGen;
}

bool AwayRecapState::awayTimerStarts(std::int64_t gen, bool on, bool running, std::int64_t turns) const {
  return gen == blurGen && blurAt && on && !running && turns >= recap::minTurns && !inFlight && shownTurns < turns;
}

std::int64_t AwayRecapState::start() {
  ++recapGen;
  ready.reset();
  onArrive = false;
  inFlight = true;
  return recapGen;
}

void AwayRecapState::drop() {
  ++recapGen;
  inFlight = false;
  ready.reset();
  onArrive = false;
}

AwayRecapState::Shown AwayRecapState::focus(WallTime now, std::int64_t turns) {
  bool away = blurAt && now - *blurAt >= recap::awayAfter;
  blurAt.reset();
  ++blurGen;
  if (!away) return Shown::nothing();
  // A recap made at 5 turns is not shown at 6.
  if (ready && ready->second == turns) {
    std::string text = std::move(ready->first);
    ready.reset();
    onArrive = false;
    shownTurns = std::max(shownTurns, turns);
    return Shown::show(std::move(text));
  }
  // A call still running on return then has its text shown by `result` instead of stored.
  onArrive = inFlight;
  return Shown::nothing();
}

AwayRecapState::Shown AwayRecapState::result(std::int64_t gen, const std::string& text, std::int64_t turns,
                                             bool manual) {
  if (gen != recapGen) return Shown::nothing();
  inFlight = false;
  if (text.empty()) {
    onArrive = false;
    return manual ? Shown::failed() : Shown::nothing();
  }
  if (!manual && !onArrive) {
    ready = std::pair{text, turns};
    onArrive = false;
    return Shown::nothing();
  }
  ready.reset();
  onArrive = false;
  shownTurns = std::max(shownTurns, turns);
  return Shown::show(text);
}

}  // namespace quv
