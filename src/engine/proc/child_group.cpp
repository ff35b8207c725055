#include "engine/proc/child_group.h"

#include <signal.h>
#include <unistd.h>

namespace quv {

ChildGroup::ChildGroup(pid_t pid) : pid_(pid) {
  if (pid <= 0) return;
  pid_t group = ::getpgid(pid);
  if (group != pid && pid != ::getpid()) {
    // Fails once the child has exec'd; then the group stays as it was and is not ours to signal.
    ::setpgid(pid, pid);
    group = ::getpgid(pid);
  }
  ownsGroup_ = group == pid && group != ::getpgrp();
}

void ChildGroup::signal(int signo) const {
  if (pid_ <= 0) return;
  ::kill(ownsGroup_ ? -pid_ : pid_, signo);
}

void ChildGroup::killGroup() const {
  if (!ownsGroup_) return;
  ::kill(-pid_, SIGKILL);
}

ChildGroups& ChildGroups::shared() {
  static ChildGroups* registry = new ChildGroups();  // lives for the whole process, also during exit
  return *registry;
}

void ChildGroups::add(const std::shared_ptr<ChildGroup>& group) {
  if (!group) return;
  std::lock_guard guard(lock);
  live_[group.get()] = group;
}

void ChildGroups::remove(const ChildGroup* group) {
  std::lock_guard guard(lock);
  live_.erase(group);
}

void ChildGroups::killAll() {
  for (const auto& group : snapshot()) group->signal(SIGKILL);
}

std::vector<std::shared_ptr<ChildGroup>> ChildGroups::snapshot() const {
  std::lock_guard guard(lock);
  std::vector<std::shared_ptr<ChildGroup>> groups;
  groups.reserve(live_.size());
  for (const auto& [key, group] : live_) groups.push_back(group);
  return groups;
}

bool ChildGroups::contains(const ChildGroup* group) const {
  std::lock_guard guard(lock);
  return live_.contains(group);
}

}  // namespace quv
