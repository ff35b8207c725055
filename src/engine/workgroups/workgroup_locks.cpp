/*
 * Guards a folder by holding an flock on a file named after the folder's key, and keeps a marker
 * file for solo sessions. acquire keeps the open descriptor in held_, and that descriptor is the
 * lock: closing it, in release or in the destructor, gives the lock up. The mutex covers held_
 * between threads, while flock works between processes. The workgroup_solo functions share only
 * the key naming and take no lock.
 */
#include "engine/workgroups/workgroup_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/system_log.h"
#include "engine/workgroups/workgroup_folder.h"

namespace quv {

namespace {

// O_CLOEXEC matters for the lock's life: a started program that inherited the descriptor would
// keep the flock after this process closed its own. O_NOFOLLOW makes the open fail when the last
// path component is a symbolic link.
int openLockFile(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

std::filesystem::path workgroupFolder(const std::filesystem::path& home) { return home / ".quv" / "workgroup"; }

// Runs of spaces give no empty words: "a  b" yields "a" and "b".
std::vector<std::string> spaceWords(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

WorkgroupFolderLocks::WorkgroupFolderLocks(std::filesystem::path home, std::string prefix, bool heldAgain,
                                           Opener opener)
    : home_(std::move(home)), prefix_(std::move(prefix)), heldAgain_(heldAgain), opener_(std::move(opener)) {}

// Takes no mutex, so no other thread may still be using the object.
WorkgroupFolderLocks::~WorkgroupFolderLocks() {
  for (const auto& [path, fd] : held_) ::close(fd);
}

std::filesystem::path WorkgroupFolderLocks::path(std::string_view folder) const {
  return workgroupFolder(home_) / (prefix_ + "-" + workgroup_folder::key(folder) + ".lock");
}

// False means that the folder is taken. True does not prove that a lock is held, since failures to
// open or lock also answer true and leave nothing in held_.
bool WorkgroupFolderLocks::acquire(std::string_view folder) {
  const std::filesystem::path file = path(folder);
  std::lock_guard hold(lock);
  // Must come before the open: flock belongs to the open file, so a second descriptor on the same
  // file would be refused by this object's own lock.
  if (held_.contains(file.string())) return heldAgain_;
  (void)files::ensureFolder(file.parent_path(), 0700);
  const int fd = opener_ ? opener_(file) : openLockFile(file);
  if (fd < 0) {
    systemLog().info("workgroup: " + prefix_ + " lock not taken, going on without it: open " + file.string() + ": " +
                     files::errorText(errno));
    return true;
  }
  // LOCK_NB makes a taken lock fail at once with EWOULDBLOCK; without it the call would block here
  // with the mutex held.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    held_[file.string()] = fd;
    return true;
  }
  // Saved first because close may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return false;
  systemLog().info("workgroup: " + prefix_ + " lock not taken, going on without it: flock " + file.string() + ": " +
                   files::errorText(error));
  return true;
}

// Does nothing for a folder that acquire let through without a lock. The file itself stays on
// disk: if it were unlinked, one process could hold the old file while another locked a new one
// under the same name.
void WorkgroupFolderLocks::release(std::string_view folder) {
  const std::filesystem::path file = path(folder);
  std::lock_guard hold(lock);
  auto it = held_.find(file.string());
  if (it == held_.end()) return;
  ::close(it->second);
  held_.erase(it);
}

std::size_t WorkgroupFolderLocks::heldCount() const {
  std::lock_guard hold(lock);
  return held_.size();
}

std::string WorkgroupMemberLock::runningText(const std::vector<std::string>& folders) {
  std::string out = "다른 quv 담당이 이미 ";
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (i > 0) out += ", ";
    out += folders[i];
  }
  out += "의 폴더에서 돌고 있습니다 — 둘째는 시작하지 않았습니다. 그 quv(또는 그 오케스트레이터의 /workgroup end)를 "
         "끝낸 뒤 /workgroup add로 다시 넣으세요";
  return out;
}

namespace workgroup_solo {

namespace {
constexpr std::string_view kMarker = "{\"solo\":true}\n";
}

std::string runningText(std::string_view folder) {
  return "quv workgroup create --solo: 이 폴더에서 이미 단일 오케스트레이터가 돌고 있습니다 (" + std::string(folder) +
         ") — 그 quv를 쓰거나 먼저 끝내 주세요";
}

bool isSoloCommand(std::string_view text) {
  for (const std::string& word : spaceWords(text)) {
    if (word == "--solo") return true;
  }
  return false;
}

// Returns what is left after the two known options, in order: "--solo x --yes" leaves "x".
std::vector<std::string> extraWords(std::string_view text) {
  std::vector<std::string> out;
  for (std::string& word : spaceWords(text)) {
    if (word != "--solo" && word != "--yes") out.push_back(std::move(word));
  }
  return out;
}

// Named by the folder key: two folders with the same last component are different folders.
std::filesystem::path markerPath(const std::filesystem::path& dir, std::string_view folder) {
  return dir / ("solo-" + workgroup_folder::key(folder) + ".json");
}

// The folder is made first because the write needs it to exist; unlike the lock path, a failure
// here is passed to the caller.
std::expected<void, files::FileError> save(const std::filesystem::path& dir, std::string_view folder) {
  if (folder.empty()) return {};
  if (auto made = files::ensureFolder(dir, 0700); !made) return std::unexpected(made.error());
  return files::writeAtomically(markerPath(dir, folder), kMarker, 0600);
}

// Only the marker's existence counts; its content is not read. A failed stat of any kind answers
// false, and so does a directory of that name.
bool isSolo(const std::filesystem::path& dir, std::string_view folder) {
  if (folder.empty()) return false;
  struct stat st {};
  return ::stat(markerPath(dir, folder).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void remove(const std::filesystem::path& dir, std::string_view folder) {
  if (folder.empty()) return;
  (void)files::removeFile(markerPath(dir, folder));
}

}  // namespace workgroup_solo

}  // namespace quv
