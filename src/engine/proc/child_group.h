// A child process in a process group of its own, so one signal reaches it and everything it started,
// and the process-wide registry of live groups that the app kills as a whole at quit. A child that leads
// a session of its own (a shell on a pseudo-terminal) may have put jobs into further groups of that
// session: ending it ends every process of the session.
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
  bool leadsSession() const { return leadsSession_; }

  // Sends a signal to the whole group when owned, else to the pid alone; nothing for pid <= 0.
  void signal(int signo) const;
  // SIGKILL to the whole group; nothing unless owned.
  void killGroup() const;
  // SIGKILL to every process of the session the child leads, in any group of it (found in /proc), also
  // after the child itself has ended; nothing unless it leads a session other than ours.
  void killSession() const;

 private:
  pid_t pid_;
  bool ownsGroup_ = false;
  bool leadsSession_ = false;
};

class ChildGroups final {
 public:
  // The process-wide registry, created on first use.
  static ChildGroups& shared();

  void add(const std::shared_ptr<ChildGroup>& group);
  void remove(const ChildGroup* group);
  // SIGKILL to every registered group (the pid alone when not owned) and to the rest of every session a
  // registered child leads; the signals go out after the lock is released. Entries stay registered.
  void killAll();

  std::vector<std::shared_ptr<ChildGroup>> snapshot() const;
  bool contains(const ChildGroup* group) const;

 private:
  mutable std::mutex lock;
  std::map<const ChildGroup*, std::shared_ptr<ChildGroup>> live_;
};

}  // namespace quv
