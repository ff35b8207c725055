/*
 * Calls are matched by id across separate events: a start opens an entry, a wait or a reported end
 * adjusts its times, and the finish removes it and gives it back. Announced numbers wait in queues
 * of their own until the owning trace takes one and passes it to apply with the start.
 */
#include "engine/telemetry/tool_book.h"

namespace quv {

void ToolBook::started(const std::string& id, Open call) { open_.insert_or_assign(id, std::move(call)); }

void ToolBook::waited(const std::string& id, double seconds, WallTime now) {
  auto it = open_.find(id);
  if (it == open_.end()) return;
  // Moving the start keeps approval time out of the call's duration. A call started at 10 s and
  // approved at 14 s runs from 14, with 4 in waited.
  it->second.start = now;
  it->second.waited = seconds;
}

void ToolBook::ended(const std::string& id, double secondsAgo, WallTime now) {
  ends_.insert_or_assign(id, now - durationFromSeconds(secondsAgo));
}

std::optional<ToolBook::Finished> ToolBook::finished(const std::string& id, WallTime now) {
  auto open = open_.find(id);
  auto end = ends_.find(id);
  std::optional<WallTime> reported;
  if (end != ends_.end()) {
    reported = end->second;
    // The end is removed even if no call is open, so it can't attach to a later call that reuses
    // the id.
    ends_.erase(end);
  }
  if (open == open_.end()) return std::nullopt;
  Finished done{id, std::move(open->second), reported.value_or(now)};
  open_.erase(open);
  // With a start at 14 s and a reported end of 13.9 s, the end becomes 14, giving zero length
  // instead of a negative one.
  if (done.end < done.call.start) done.end = done.call.start;
  return done;
}

std::optional<ToolBook::Finished> ToolBook::apply(const EngineEvent& event, WallTime now, std::uint64_t occurrence) {
  if (const auto* e = std::get_if<EngineEvent::ToolStarted>(&event.value)) {
    started(e->id, Open{e->name, now, e->input, 0, occurrence});
  } else if (const auto* e = std::get_if<EngineEvent::PermissionWaited>(&event.value)) {
    waited(e->id, e->seconds, now);
  } else if (const auto* e = std::get_if<EngineEvent::ToolEnded>(&event.value)) {
    ended(e->id, e->secondsAgo, now);
  } else if (const auto* e = std::get_if<EngineEvent::ToolFinished>(&event.value)) {
    return finished(e->id, now);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> ToolBook::openOccurrence(const std::string& id) const {
  auto it = open_.find(id);
  if (it == open_.end()) return std::nullopt;
  return it->second.occurrence;
}

void ToolBook::announce(const std::string& id, std::uint64_t occurrence) { announced_[id].push_back(occurrence); }

std::optional<std::uint64_t> ToolBook::takeAnnounced(const std::string& id) {
  auto it = announced_.find(id);
  if (it == announced_.end()) return std::nullopt;
  // Queues are created with an element and erased once empty, so front() has a value. Numbers
  // announced as 1 and 2 come out in that order.
  const std::uint64_t occurrence = it->second.front();
  it->second.pop_front();
  if (it->second.empty()) announced_.erase(it);
  return occurrence;
}

}  // namespace quv
