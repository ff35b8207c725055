// The focus, timer and result state of away recaps: when an automatic recap starts, and whether a
// finished one is shown at once, kept for the user's return or dropped. Two generation counters make
// late timers and late model answers harmless. A plain value owned by the app model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/base/clock.h"

namespace quv {

struct AwayRecapState {
  // What `focus` and `result` ask the app to do.
  struct Shown {
    enum class Kind { show, failed, nothing };
    Kind kind = Kind::nothing;
    std::string text;  // for `show`
    static Shown show(std::string text) { return {Kind::show, std::move(text)}; }
    static Shown failed() { return {Kind::failed, {}}; }
    static Shown nothing() { return {Kind::nothing, {}}; }
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  std::optional<WallTime> blurAt;
  std::int64_t blurGen = 0;
  std::int64_t recapGen = 0;
  bool inFlight = false;
  std::optional<std::pair<std::string, std::int64_t>> ready;  // recap text and the user turns it covers
  std::int64_t shownTurns = 0;
  bool onArrive = false;

  // The app lost focus: answers the focus generation for the away timer when recaps are on.
  std::optional<std::int64_t> blur(WallTime now, bool on);
  // The away timer of generation `gen` fired: whether an automatic recap starts now. Changes nothing.
  bool awayTimerStarts(std::int64_t gen, bool on, bool running, std::int64_t turns) const;
  // A recap call begins; answers its generation.
  std::int64_t start();
  // Forgets any pending or running recap.
  void drop();
  // The app regained focus.
  Shown focus(WallTime now, std::int64_t turns);
  // A recap call of generation `gen` finished with `text` (cleaned; empty when it failed).
  Shown result(std::int64_t gen, const std::string& text, std::int64_t turns, bool manual);

  friend bool operator==(const AwayRecapState&, const AwayRecapState&) = default;
};

}  // namespace quv
