// Keeps two running instances of the app from driving one session at once: an exclusive flock on
// sessions/<id>/lock, held through an open descriptor for as long as this process works on the session.
// The kernel drops the lock when the descriptor closes or the process dies, so a crash never leaves a
// session locked.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "engine/session/session_meta.h"

namespace quv {

class SessionStore;

class SessionLocks final {
 public:
  // Lock files live in <store root>/sessions/<id>/lock; a session folder that is a link (or lies behind
  // one below the store's trusted folder) has no lock file and holds nothing.
  explicit SessionLocks(const SessionStore& store);
  explicit SessionLocks(std::filesystem::path storeRoot);
  ~SessionLocks();
  SessionLocks(const SessionLocks&) = delete;
  SessionLocks& operator=(const SessionLocks&) = delete;

  // True when this process may work on the session; false only when another open file (another
  // instance) holds its lock. A missing folder or an odd lock error counts as free and holds nothing.
  bool acquire(std::string_view id);
  void release(std::string_view id);
  bool isHeld(std::string_view id) const;
  // Whether another process holds the session's lock; never takes or keeps it.
  bool inUseElsewhere(std::string_view id) const;
  // The ids among the sessions' that inUseElsewhere finds in use. Only the sessions whose lock file is among
  // the files the system's table of file locks (/proc/locks) shows as flocked are tried; without that table,
  // every one is.
  std::set<std::string, std::less<>> inUseElsewhereAmong(std::span<const SessionMeta> sessions) const;
  // The inode numbers of the files some process holds a flock on; nothing when the table cannot be read.
  // Reading the table waits for the kernel to quiesce its readers (often 5 to 25 ms), so a listing that can
  // read it early, on a thread of its own, does and hands it to the overload below.
  using Flocked = std::optional<std::unordered_set<ino_t>>;
  static Flocked flockedFiles();
  // The same with the table as flockedFiles() read it.
  std::set<std::string, std::less<>> inUseElsewhereAmong(std::span<const SessionMeta> sessions,
                                                         const Flocked& flocked) const;

 private:
  std::optional<std::filesystem::path> lockFile(std::string_view id) const;

  std::filesystem::path root_;
  std::filesystem::path trusted_;
  mutable std::mutex lock;
  std::map<std::string, int, std::less<>> held_;
};

}  // namespace quv
