/*
 * Signals child processes together with what they started. A ChildGroup settles at construction
 * whether the child leads its own process group and session, and its kill methods act on those two
 * answers; ChildGroups keeps the live ones under a lock, so that killAll() can reach them all.
 */
#include "engine/proc/child_group.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/files.h"

namespace quv {

namespace {

// The session of a process, from the fields after the command in /proc/<pid>/stat.
std::optional<pid_t> sessionOf(std::string_view pid) {
  // Plain reads: the process may go away while it is read.
  const std::string path = "/proc/" + std::string(pid) + "/stat";
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  char buffer[1024];
  const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
  if (got <= 0) return std::nullopt;
  std::string_view stat(buffer, static_cast<std::size_t>(got));
  // The command stands in parentheses and may itself contain spaces or ")", so the fields are
  // counted from the last one.
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // After the command: state, parent, group, session.
  stat.remove_prefix(close + 1);
  // From " S 1 40 38 0" the passes take "S", "1" and "40", and the fourth returns 38.
  for (int field = 0; field < 4; ++field) {
    const std::size_t start = stat.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    stat.remove_prefix(start);
    const std::size_t end = std::min(stat.find(' '), stat.size());
    if (field == 3) {
      pid_t session = 0;
      const auto [at, ec] = std::from_chars(stat.data(), stat.data() + end, session);
      if (ec != std::errc{} || at != stat.data() + end) return std::nullopt;
      return session;
    }
    stat.remove_prefix(end);
  }
  return std::nullopt;
}

}  // namespace

ChildGroup::ChildGroup(pid_t pid) : pid_(pid) {
  if (pid <= 0) return;
  pid_t group = ::getpgid(pid);
  // A child that already leads its group is left alone, and the process never moves itself.
  if (group != pid && pid != ::getpid()) {
    // Fails once the child has exec'd; then the group stays as it was and is not ours to signal.
    ::setpgid(pid, pid);
    group = ::getpgid(pid);
  }
  // The group is owned only if the child leads it and it is not the caller's own; otherwise a
  // group signal would hit this process too.
  ownsGroup_ = group == pid && group != ::getpgrp();
  leadsSession_ = ::getsid(pid) == pid && pid != ::getsid(0);
}

void ChildGroup::signal(int signo) const {
  // Needed because kill() gives 0 and -1 a wide meaning: the caller's whole group, or every
  // process it may signal.
  if (pid_ <= 0) return;
  ::kill(ownsGroup_ ? -pid_ : pid_, signo);
}

void ChildGroup::killGroup() const {
  if (!ownsGroup_) return;
  ::kill(-pid_, SIGKILL);
}

void ChildGroup::killSession() const {
  if (!leadsSession_) return;
  ::kill(-pid_, SIGKILL);
  // Processes in the session may have moved to other groups, which the group signal above does not
  // reach, so each numbered /proc entry is checked for its session.
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (ec != std::errc{} || end != name.data() + name.size()) continue;
    if (sessionOf(name) == pid_) ::kill(pid, SIGKILL);
  }
  ::closedir(dir);
}

ChildGroups& ChildGroups::shared() {
  static ChildGroups* registry = new ChildGroups();  // lives for the whole process, also during exit
  return *registry;
}

void ChildGroups::add(const std::shared_ptr<ChildGroup>& group) {
  if (!group) return;
  std::lock_guard guard(lock);
  // The registry shares ownership, so a group stays alive until remove() even if its creator lets
  // go of it. Adding it again changes nothing.
  live_[group.get()] = group;
}

void ChildGroups::remove(const ChildGroup* group) {
  std::lock_guard guard(lock);
  live_.erase(group);
}

void ChildGroups::killAll() {
  // Works on a copy, so the lock is not held during the signals and the /proc scans, and other
  // threads can add or remove groups meanwhile.
  for (const auto& group : snapshot()) {
    group->signal(SIGKILL);
    group->killSession();
  }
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
