// The running side of WorkgroupBackRun: binding started members into a group, keeping them for restarts,
// following rotated sessions, putting dropped members back, and ending them.
#include <algorithm>
#include <set>

#include "engine/base/korean_particles.h"
#include "engine/workgroups/back_run_texts.h"
#include "engine/workgroups/back_texts.h"
#include "engine/workgroups/workgroup_back_run.h"

namespace quv {

void WorkgroupBackRun::pause(double seconds, std::stop_token stop) const {
  if (deps_.sleep) {
    deps_.sleep(seconds, std::move(stop));
  } else {
    deps_.clock->sleepFor(durationFromSeconds(seconds), std::move(stop));
  }
}

// Does nothing without a members folder. saveKept dereferences that setting unchecked, so other
// callers must test it first, as rotated does.
void WorkgroupBackRun::keep(const Session& session) {
  if (!deps_.membersDir) return;
  saveKept(session);
}

// Writes the session's whole list each time. A failed save is only reported; the caller carries on
// and the members keep running.
void WorkgroupBackRun::saveKept(const Session& session) {
  if (auto saved = workgroup_back::saveMembers(*deps_.membersDir, session, kept(session)); !saved) {
    say(session, std::string(back_run_texts::keepFailed) + saved.error().describe());
  }
}

// Waits for the started members to show up as active under their alias, then puts those found into
// a new group, or into addTo when given. Members that never show up are named in the notice but
// not ended here.
void WorkgroupBackRun::bind(const Session& session, const std::vector<Started>& added,
                            const std::vector<std::string>& notes, const std::optional<std::string>& addTo,
                            std::stop_token stop) {
  auto isNew = [&](const std::string& agent) {
    return std::any_of(added.begin(), added.end(), [&](const Started& one) { return one.member.name == agent; });
  };
  // Filled across polls and never emptied: a member seen once counts even if a later listing lacks
  // it, and a newer listing replaces its entry.
  std::map<std::string, Active> seen;
  double waited = 0;
  bool alive = true;
  while (true) {
    if (auto listed = deps_.active(session)) {
      for (const Active& one : *listed) {
        if (isNew(one.agent)) seen[one.agent] = one;
      }
    }
    alive = deps_.alive() && !stop.stop_requested();
    // The listing comes before this test, so there is one look even with a registerWait of 0. Only
    // pauses are counted: with a limit of 5 and a poll of 2, the looks come at 0, 2, 4 and 6.
    if (seen.size() >= added.size() || waited >= deps_.registerWait || !alive) break;
    if (running(session).empty()) break;
    pause(deps_.poll, stop);
    waited += deps_.poll;
  }
  // Read again after the wait, so members that ended meanwhile drop out and are neither grouped
  // nor reported as missing. If none is left, or a stop came, bind returns without a notice.
  const std::vector<std::string> still = running(session);
  std::vector<Started> left;
  for (const Started& one : added) {
    if (std::find(still.begin(), still.end(), one.sessionID) != still.end()) left.push_back(one);
  }
  if (!deps_.alive() || stop.stop_requested() || left.empty()) return;

  std::vector<Active> found;
  std::vector<std::string> missing;
  for (const Started& one : left) {
    if (auto it = seen.find(one.member.name); it != seen.end()) {
      found.push_back(it->second);
    } else {
      missing.push_back(one.member.role + std::string(back_run_texts::notSeen));
    }
  }
  // One member found is enough for a group; only when nobody was seen is none made.
  if (found.empty()) {
    say(session, std::string(back_run_texts::nobodySeen) + workgroup_back::joined(missing, "; "));
    return;
  }
  const std::string count = std::to_string(found.size());
  std::string notice;
  if (addTo) {
    auto label = deps_.addGroup(session, *addTo, found);
    if (!label) {
      say(session, std::string(back_run_texts::addFailed) + text(label.error()));
      return;
    }
    notice = std::string(back_texts::prefix) + *label + std::string(back_run_texts::added) + count +
             std::string(back_run_texts::addedEnd);
  } else {
    auto label = deps_.makeGroup(session, found);
    if (!label) {
      say(session, std::string(back_run_texts::makeFailed) + text(label.error()));
      return;
    }
    notice = std::string(back_texts::prefix) + korean::withParticle(*label, korean::Particle::object) +
             std::string(back_run_texts::made) + count +
             std::string(back_run_texts::madeEnd);
  }
  notice += back_run_texts::bindTail;
  if (!missing.empty()) notice += "\n  " + std::string(back_run_texts::notInGroup) + workgroup_back::joined(missing, "; ");
  for (const std::string& note : notes) notice += "\n  " + note;
  keep(session);
  say(session, notice);
}

// Takes over members read from a saved list, with the resume value as their session ID. It appends
// without looking for duplicates, so a list should be adopted once.
void WorkgroupBackRun::adopt(const Session& session, const std::vector<workgroup_back::Kept>& list) {
  if (list.empty()) return;
  {
    std::lock_guard hold(lock);
    auto& members = started_[session];
    for (const auto& one : list) members.push_back({one.member, one.resume});
  }
  keep(session);
}

// Follows a session whose ID changed. The old ID may belong to an orchestrator, whose list moves
// to the new key, or to a member, whose entry is rewritten in place. Returns the orchestrators
// whose lists changed.
std::vector<WorkgroupBackRun::Session> WorkgroupBackRun::rotated(const Session& from, const Session& to) {
  if (from.empty() || to.empty() || from == to) return {};
  std::set<Session> touched;
  bool movedOrchestrator = false;
  {
    std::lock_guard hold(lock);
    if (auto it = started_.find(from); it != started_.end()) {
      std::vector<Started> moved = std::move(it->second);
      started_.erase(it);
      // The new key may already have a list, so the moved members are added to it rather than
      // replacing it.
      auto& target = started_[to];
      target.insert(target.end(), moved.begin(), moved.end());
      touched.insert(to);
      movedOrchestrator = true;
    }
    for (auto& [orchestrator, members] : started_) {
      for (Started& one : members) {
        if (one.sessionID == from) {
          one.sessionID = to;
          touched.insert(orchestrator);
        }
      }
    }
  }
  if (deps_.membersDir) {
    // A moved orchestrator's file under the old ID is removed, then the list is saved under the
    // new one. A rotated member only needs its orchestrator's list written again.
    if (movedOrchestrator) (void)workgroup_back::removeMembers(*deps_.membersDir, from);
    for (const Session& orchestrator : touched) saveKept(orchestrator);
  }
  return {touched.begin(), touched.end()};
}

// Puts started members that are active but in no group back into one, and returns their roles.
// When a listing fails, the target is unclear or the adding fails, it returns nothing and says
// nothing.
std::vector<std::string> WorkgroupBackRun::rejoin(const Session& session) {
  const std::vector<Started> members = started(session);
  if (members.empty() || !deps_.dispatchReady()) return {};
  auto listed = deps_.active(session);
  if (!listed) return {};
  std::map<std::string, Active> seen;
  for (const Active& one : *listed) {
    if (std::any_of(members.begin(), members.end(), [&](const Started& m) { return m.member.name == one.agent; })) {
      seen[one.agent] = one;
    }
  }
  if (seen.empty()) return {};
  auto groups = deps_.groups(session);
  if (!groups) return {};
  std::map<std::string, std::string> groupOf;
  for (const Workgroup& group : *groups) {
    for (const WorkgroupMember& member : group.members) groupOf[member.sessionID] = group.id;
  }
  std::string target;
  // A sole group is the target even if none of the members is in it. With several, the members
  // still grouped decide, and they must agree: one in g1 and one in none gives g1, but one in g1
  // and one in g2 gives no target.
  if (groups->size() == 1 && !groups->front().id.empty()) {
    target = groups->front().id;
  } else {
    std::set<std::string> ids;
    for (const auto& [agent, one] : seen) {
      if (auto it = groupOf.find(one.sessionID); it != groupOf.end()) ids.insert(it->second);
    }
    if (ids.size() != 1) return {};
    target = *ids.begin();
  }
  std::vector<Active> sessions;
  std::vector<std::string> roles;
  for (const Started& member : members) {
    auto it = seen.find(member.member.name);
    if (it != seen.end() && !groupOf.contains(it->second.sessionID)) {
      sessions.push_back(it->second);
      roles.push_back(member.member.role);
    }
  }
  if (sessions.empty()) return {};
  if (!deps_.addGroup(session, target, sessions)) return {};
  say(session, rejoined(roles));
  return roles;
}

// Drops the waiting plan and ends the members, returning how many there were. The list is taken
// out under the lock and endMember is called after its release. The saved file stays; removing it
// is left to end.
int WorkgroupBackRun::stop(const Session& session) {
  std::vector<Started> removed;
  {
    std::lock_guard hold(lock);
    plans_.erase(session);
    if (auto it = started_.find(session); it != started_.end()) {
      removed = std::move(it->second);
      started_.erase(it);
    }
  }
  for (const Started& one : removed) deps_.endMember(one.sessionID);
  return static_cast<int>(removed.size());
}

// Unlike stop, this also removes the saved list, even when no member was running, so that it
// cannot be adopted again later.
void WorkgroupBackRun::end(const Session& session) {
  const int count = stop(session);
  if (deps_.membersDir) (void)workgroup_back::removeMembers(*deps_.membersDir, session);
  if (count > 0) {
    say(session, std::string(back_run_texts::ended) + std::to_string(count) + std::string(back_run_texts::endedEnd));
  } else {
    say(session, back_run_texts::noneToEnd);
  }
}

// Ends the members of every session without a notice and leaves the saved lists in place.
void WorkgroupBackRun::stopAll() {
  std::map<Session, std::vector<Started>> removed;
  {
    std::lock_guard hold(lock);
    for (auto& [session, members] : started_) removed[session] = std::move(members);
    started_.clear();
    plans_.clear();
  }
  for (const auto& [session, members] : removed) {
    for (const Started& one : members) deps_.endMember(one.sessionID);
  }
}

}  // namespace quv
