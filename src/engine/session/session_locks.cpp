#include "engine/session/session_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "engine/session/session_id.h"
#include "engine/session/session_store.h"

namespace quv {

SessionLocks::SessionLocks(const SessionStore& store) : root_(store.root()), trusted_(store.trustedFolder()) {}

SessionLocks::SessionLocks(std::filesystem::path storeRoot) : root_(std::move(storeRoot)), trusted_(root_ / "sessions") {}

SessionLocks::~SessionLocks() {
  std::lock_guard g(lock);
  for (auto& [id, fd] : held_) ::close(fd);
  held_.clear();
}

std::optional<std::filesystem::path> SessionLocks::lockFile(std::string_view id) const {
  auto dir = sessionid::folder(root_ / "sessions", id, trusted_);
  if (!dir) return std::nullopt;
  return *dir / "lock";
}

bool SessionLocks::acquire(std::string_view id) {
  std::lock_guard g(lock);
  if (held_.contains(id)) return true;
  // A name that could leave the sessions folder has no lock file; like a missing folder it holds nothing.
  const auto file = lockFile(id);
  if (!file) return true;
  int fd = ::open(file->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    return err != EWOULDBLOCK;
  }
  held_.emplace(std::string(id), fd);
  return true;
}

void SessionLocks::release(std::string_view id) {
  std::lock_guard g(lock);
  auto it = held_.find(id);
  if (it == held_.end()) return;
  ::close(it->second);
  held_.erase(it);
}

bool SessionLocks::isHeld(std::string_view id) const {
  std::lock_guard g(lock);
  return held_.contains(id);
}

bool SessionLocks::inUseElsewhere(std::string_view id) const {
  {
    // A second descriptor of our own would be refused by our own lock and report our session as busy.
    std::lock_guard g(lock);
    if (held_.contains(id)) return false;
  }
  const auto file = lockFile(id);
  if (!file) return false;
  int fd = ::open(file->c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool busy = false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    busy = errno == EWOULDBLOCK;
  } else {
    ::flock(fd, LOCK_UN);
  }
  ::close(fd);
  return busy;
}

}  // namespace quv
