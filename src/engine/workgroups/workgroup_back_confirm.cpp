// Confirming a waiting plan: new projects made, folders trusted and excluded, members started and bound.
#include <cmath>

#include "engine/base/korean_particles.h"
#include "engine/base/async.h"
#include "engine/workgroups/back_run_texts.h"
#include "engine/workgroups/back_texts.h"
#include "engine/workgroups/workgroup_back_project.h"
#include "engine/workgroups/workgroup_back_run.h"
#include "engine/workgroups/workgroup_locks.h"

namespace quv {

namespace {

std::string prefixed(std::string_view text) { return std::string(back_texts::prefix) + std::string(text); }

}  // namespace

// Carries out the plan waiting for this session in a fixed order: make the new projects, trust
// every member folder, exclude the folders from the parent repository, start the members, then
// hand them to bind. Each outcome is told to the session through say, as there is no return value.
void WorkgroupBackRun::confirm(const Session& session, std::stop_token stop) {
  std::optional<Plan> taken;
  {
    std::lock_guard hold(lock);
    // Taking and erasing under one hold of the lock lets just one of two simultaneous confirms get
    // the plan, and the slow work below runs without the lock. The plan is used up whatever
    // follows: after a failure further down, another confirm finds nothing waiting.
    if (auto it = plans_.find(session); it != plans_.end()) {
      taken = std::move(it->second);
      plans_.erase(it);
    }
  }
  if (!taken) {
    say(session, back_run_texts::noPlan);
    return;
  }
  const Plan& plan = *taken;
  if (!deps_.dispatchReady()) {
    say(session, back_run_texts::dispatchGone);
    return;
  }

  if (!plan.news.empty()) {
    const std::string n = std::to_string(plan.news.size());
    say(session, std::string(back_run_texts::newProjects) + n + std::string(back_run_texts::newProjectsEnd));
    std::vector<std::string> made;
    for (std::size_t i = 0; i < plan.news.size(); ++i) {
      const auto& project = plan.news[i];
      const std::string position = std::to_string(i + 1) + "/" + n;
      say(session, std::string(back_run_texts::newProjects) + position + " " + project.shown +
                       std::string(back_run_texts::making) + project.role + "…");
      std::optional<std::string> reason;
      if (!deps_.makeProject) {
        reason = std::string(back_texts::noPack);
      } else {
        // The deadline covers one project, not the loop, so three projects may take up to three
        // times projectTimeout.
        reason = within(
            deps_.projectTimeout,
            [&](std::stop_token token) { return deps_.makeProject(plan.cwd, project, std::move(token)); }, stop,
            *deps_.clock);
      }
      if (reason) {
        std::string notice = prefixed(project.role) + "의 " + project.shown +
                             std::string(back_run_texts::makeProjectFailed) + *reason +
                             std::string(back_run_texts::notStarted);
        // Projects made earlier stay where they are. If the third of three fails, the notice names
        // the first two, and no member has been started yet.
        if (!made.empty()) notice += std::string(back_run_texts::alreadyMade) + workgroup_back::joined(made, ", ");
        say(session, notice);
        return;
      }
      made.push_back(project.shown);
      say(session, prefixed(korean::withParticle(project.shown, korean::Particle::object)) +
                       std::string(back_run_texts::madeProject) + position + ")");
    }
    say(session, std::string(back_run_texts::allMade) + workgroup_back::joined(made, ", "));
  }
  // Catches a stop that arrives after the last project is done. One that cuts a project short
  // comes back from within as that project's failure reason.
  if (stop.stop_requested()) {
    say(session, back_run_texts::confirmStopped);
    return;
  }

  for (const auto& member : plan.members) {
    // All folders are trusted before the first start, so a refusal leaves no running member to
    // end.
    if (!deps_.trust(member.dir)) {
      say(session, prefixed(korean::withParticle(member.dir, korean::Particle::topic)) + std::string(back_run_texts::untrustable));
      return;
    }
  }

  std::vector<std::string> notes;
  if (!plan.skipped.empty()) notes.push_back(workgroup_back::leftOutText(plan.skipped));
  std::vector<std::string> dirs;
  for (const auto& member : plan.members) dirs.push_back(member.dir);
  const std::vector<std::string> entries = deps_.exclude ? deps_.exclude(plan.cwd, dirs, stop)
                                                         : workgroup_back::excludeFromParent(plan.cwd, dirs, stop);
  if (!entries.empty()) {
    notes.push_back(std::string(back_run_texts::excluded) +
                    korean::withParticle(workgroup_back::joined(entries, " "), korean::Particle::object) +
                    std::string(back_run_texts::excludedEnd));
  }
  if (stop.stop_requested()) {
    say(session, back_run_texts::confirmStopped);
    return;
  }

  std::vector<Started> added;
  std::vector<std::string> busy;
  for (const auto& member : plan.members) {
    auto made = deps_.makeMember(member);
    if (made) {
      added.push_back({member, *made});
    } else if (made.error().folderRunning) {
      busy.push_back(member.role + " (" + member.dir + ")");
    } else {
      for (const Started& one : added) deps_.endMember(one.sessionID);
      say(session, prefixed(member.role) + std::string(back_run_texts::startFailed) + made.error().text);
      return;
    }
  }
  if (!busy.empty()) {
    const std::string line = std::string(back_run_texts::busyHead) + WorkgroupMemberLock::runningText(busy);
    if (added.empty()) {
      say(session, prefixed(line));
      return;
    }
    notes.push_back(line);
  }
  {
    // Recorded before bind begins its wait, so that stop, stopAll and rotated reach these members
    // while they are still registering. Members from earlier commands stay in the list.
    std::lock_guard hold(lock);
    auto& list = started_[session];
    list.insert(list.end(), added.begin(), added.end());
  }
  keep(session);
  say(session, std::string(back_run_texts::starting) + std::to_string(added.size()) +
                   std::string(back_run_texts::startingEnd));
  bind(session, added, notes, plan.addTo, std::move(stop));
}

// Gives nullopt when the body finished without a complaint, otherwise a reason: the body's own,
// the timeout text with its length, or the stopped text.
std::optional<std::string> WorkgroupBackRun::within(
    double seconds, const std::function<std::optional<std::string>(std::stop_token)>& body, std::stop_token stop,
    Clock& clock) {
  auto raced = raceDeadline([&](std::stop_token token) { return body(std::move(token)); },
                            durationFromSeconds(seconds), std::move(stop), clock);
  if (raced) return *raced;
  if (raced.error() == RaceEnd::timedOut) return duration(seconds) + std::string(back_run_texts::timedOut);
  return std::string(back_run_texts::stopped);
}

// Whole minutes are shown as minutes, all else as rounded seconds: 120 gives 2 minutes, 90 gives
// 90 seconds.
std::string WorkgroupBackRun::duration(double seconds) {
  if (seconds >= 60 && std::fmod(seconds, 60) == 0) {
    return std::to_string(static_cast<long long>(seconds / 60)) + std::string(back_run_texts::minutes);
  }
  return std::to_string(std::llround(seconds)) + std::string(back_run_texts::seconds);
}

}  // namespace quv
