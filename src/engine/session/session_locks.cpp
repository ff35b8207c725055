/*
 * Marks sessions as in use across processes with an flock on a "lock" file in each session's
 * folder. A lock lasts as long as its open descriptor, which held_ keeps by session id, and `lock`
 * guards that map. acquire() and release() add and drop entries, while inUseElsewhere() probes one
 * session by trying its lock. For a whole listing, the kernel's lock table first rules out most of
 * the work, and the probe decides on what remains.
 */
#include "engine/session/session_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "engine/base/files.h"

#include "engine/session/session_id.h"
#include "engine/session/session_store.h"

namespace quv {

SessionLocks::SessionLocks(const SessionStore& store) : root_(store.root()), trusted_(store.trustedFolder()) {}

// trusted_ is built from root_, since storeRoot has been moved from by then; root_ must therefore
// stay declared before trusted_.
SessionLocks::SessionLocks(std::filesystem::path storeRoot) : root_(std::move(storeRoot)), trusted_(root_ / "sessions") {}

SessionLocks::~SessionLocks() {
  std::lock_guard g(lock);
  // Closing the descriptor gives up its flock; the lock file itself stays on disk.
  for (auto& [id, fd] : held_) ::close(fd);
  held_.clear();
}

std::optional<std::filesystem::path> SessionLocks::lockFile(std::string_view id) const {
  auto dir = sessionid::folder(root_ / "sessions", id, trusted_);
  if (!dir) return std::nullopt;
  return *dir / "lock";
}

// False means only that someone else holds the lock. True does not prove that this object holds
// it, because a lock file that cannot be opened also gives true; isHeld() tells the two apart.
bool SessionLocks::acquire(std::string_view id) {
  std::lock_guard g(lock);
  if (held_.contains(id)) return true;
  // A name that could leave the sessions folder has no lock file; like a missing folder it holds nothing.
  const auto file = lockFile(id);
  if (!file) return true;
  // O_CREAT makes the file but not its folder, so a session without a folder ends in the next
  // line. O_CLOEXEC matters because a program started from here would otherwise inherit the
  // descriptor and keep the lock alive after release().
  int fd = ::open(file->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, as close() may overwrite errno.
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
  // No O_CREAT: asking about a session must not leave a lock file behind, and a session without
  // one is not in use.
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

// The inodes of the files with an flock held on them. Nothing means the table could not be read,
// which callers must keep apart from an empty set, meaning no flock is held.
SessionLocks::Flocked SessionLocks::flockedFiles() {
  // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF" for each lock held; "1: -> FLOCK ..." for each waiting
  // one. A file in /proc tells no size, so it is read to its end.
  const files::UniqueFd fd(::open("/proc/locks", O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string table;
  for (char chunk[16384];;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    table.append(chunk, static_cast<std::size_t>(got));
  }
  std::unordered_set<ino_t> inodes;
  std::string_view rest = table;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::string_view fields[6];
    std::size_t n = 0;
    while (n < 6) {
      const std::size_t start = line.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      const std::size_t stop = line.find(' ');
      fields[n++] = line.substr(0, stop);
      line = stop == std::string_view::npos ? std::string_view() : line.substr(stop);
    }
    // In the sample above, field 1 is "FLOCK" and field 5 is "08:01:5678", which yields inode
    // 5678. A waiting line has "->" as field 1 and drops out here.
    if (n < 6 || fields[1] != "FLOCK") continue;
    const std::size_t colon = fields[5].rfind(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view number = fields[5].substr(colon + 1);
    ino_t inode = 0;
    if (std::from_chars(number.data(), number.data() + number.size(), inode).ec == std::errc()) inodes.insert(inode);
  }
  return inodes;
}

std::set<std::string, std::less<>> SessionLocks::inUseElsewhereAmong(std::span<const SessionMeta> sessions) const {
  return inUseElsewhereAmong(sessions, flockedFiles());
}

// Without a table every session is probed, with an empty one none is, and otherwise only those
// whose lock file's inode is in it.
std::set<std::string, std::less<>> SessionLocks::inUseElsewhereAmong(std::span<const SessionMeta> sessions,
                                                                     const Flocked& flocked) const {
  std::set<std::string, std::less<>> inUse;
  if (flocked && flocked->empty()) return inUse;
  // The lock files of the store's own sessions folder are looked at from that folder, opened once.
  const std::filesystem::path sessionsFolder = root_ / "sessions";
  // When this stays closed, by choice or because the open failed, the loop falls back to the full
  // path from lockFile().
  const files::UniqueFd folder(flocked && sessionsFolder.native() == trusted_.native()
                                   ? ::open(sessionsFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                   : -1);
  std::string relative;
  for (const SessionMeta& meta : sessions) {
    if (flocked) {
      struct stat st {};
      bool found = false;
      if (folder) {
        relative.assign(meta.id).append("/lock");
        found = sessionid::usable(meta.id) && ::fstatat(folder.get(), relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      } else if (const auto file = lockFile(meta.id)) {
        found = ::lstat(file->c_str(), &st) == 0;
      }
      // Inode numbers repeat across file systems and the device is not compared, so a match is
      // only a hint. The table also lists this object's own locks, which the probe below reports
      // as not in use elsewhere.
      if (!found || !flocked->contains(st.st_ino)) continue;
    }
    if (inUseElsewhere(meta.id)) inUse.insert(meta.id);
  }
  return inUse;
}

}  // namespace quv
