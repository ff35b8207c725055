// A child process in a process group of its own, so one signal reaches it and everything it started,
// and the process-wide registry of live groups that the app kills as a whole at quit.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace quv {

class ChildGroup final {
 public:
  // For a freshly started child: moves it into a group led by itself unless it already leads one
  // (children spawned here are put in their own group at spawn time), and records whether group
  // signals are safe: the child leads its own group and that group is not ours.
  explicit ChildGroup(pid_t pid);

  pid_t pid() const { return pid_; }
  bool ownsGroup() const { return ownsGroup_; }

  // Sends a signal to the whole group when owned, else to the pid alone; nothing for pid <= 0.
  void signal(int signo) const;
  // SIGKILL to the whole group; nothing unless owned.
  void killGroup() const;

 private:
  pid_t pid_;
  bool ownsGroup_ = false;
};

class ChildGroups final {
 public:
  // The process-wide registry, created on first use.
  static ChildGroups& shared();

  void add(const std::shared_ptr<ChildGroup>& group);
  void remove(const ChildGroup* group);
  // SIGKILL to every registered group (the pid alone when not owned); the signals go out after the
  // lock is released. Entries stay registered.
  void killAll();

  std::vector<std::shared_ptr<ChildGroup>> snapshot() const;
  bool contains(const ChildGroup* group) const;

 private:
  mutable std::mutex lock;
  std::map<const ChildGroup*, std::shared_ptr<ChildGroup>> live_;
};

}  // namespace quv
