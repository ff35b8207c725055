/*
 * Writes bytes to a file along one of two paths: in place on a descriptor checked against an
 * earlier examination, or by atomic replacement when there is no such target. The in-place path
 * runs in a fixed order: open, verify type and identity, copy the old bytes, reserve space, write,
 * cut to length, sync. Steps before the first write back out through refuse, later ones through
 * restore, which puts the copy back and then calls refuse. The changing calls go through
 * SafeWriteOps, while opening, checking and truncating use the system directly.
 */
#include "engine/tools/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "engine/base/files.h"

namespace quv {

namespace {

std::string errorText(int code) { return std::strerror(code); }

std::unexpected<SafeWriteError> moved(std::string cause = {}) {
  return std::unexpected(SafeWriteError{SafeWriteError::Kind::moved, std::move(cause)});
}
std::unexpected<SafeWriteError> failed(int code) {
  return std::unexpected(SafeWriteError{SafeWriteError::Kind::failed, errorText(code)});
}
std::unexpected<SafeWriteError> failed(std::string message) {
  return std::unexpected(SafeWriteError{SafeWriteError::Kind::failed, std::move(message)});
}

// The path without its last component; the parent of a top-level entry and of the root is the root.
std::string parentOf(const std::string& path) {
  // "/a/b" gives "/a", "/a" gives "/", and "a" gives an empty string; the last two results are
  // what end the walk in sameUnlinked.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::expected<void, SafeWriteError> makeParents(const std::filesystem::path& file) {
  std::error_code ec;
  const std::filesystem::path parent = file.parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (ec) return failed(ec.message());
  return {};
}

bool writeAll(const SafeWriteOps& ops, int fd, std::string_view data, int& error) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ops.pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    // A write that makes no progress is reported as EIO, since repeating it could loop forever.
    if (n == 0) {
      error = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> readBack(int fd, std::uint64_t size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // Reaching the end of the file before `size` bytes gives nothing rather than a short copy,
    // because restoring from a short copy would lose the tail.
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

// Removes the file this write created, unless the path has meanwhile come to name another file.
void removeCreated(int fd, const std::string& path) {
  struct stat opened {}, atPath {};
  if (::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &atPath) == 0 && opened.st_dev == atPath.st_dev &&
      opened.st_ino == atPath.st_ino) {
    ::unlink(path.c_str());
  }
}

struct OpenedTarget {
  files::UniqueFd fd;
  bool created = false;
  bool readable = true;
};

std::expected<OpenedTarget, SafeWriteError> openTarget(const std::string& path) {
  constexpr int common = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  // The exclusive create comes first because its success proves that this call made the file,
  // which is what later permits removing it. EEXIST is the one error that leads on to opening an
  // existing file. O_NONBLOCK keeps the open from hanging on a FIFO before the type check can
  // refuse it.
  files::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | common, 0644));
  if (fd) return OpenedTarget{std::move(fd), true, true};
  if (errno != EEXIST) return failed(errno);
  fd.reset(::open(path.c_str(), O_RDWR | common));
  if (fd) return OpenedTarget{std::move(fd), false, true};
  if (errno != EACCES) return failed(errno);
  // A file we may write but not read: written without a copy of the old bytes.
  fd.reset(::open(path.c_str(), O_WRONLY | common));
  if (!fd) return failed(errno);
  return OpenedTarget{std::move(fd), false, false};
}

std::expected<void, SafeWriteError> writeInPlace(std::string_view data, const WriteTarget& target,
                                                 const SafeWriteOps& ops) {
  auto opened = openTarget(target.path);
  if (!opened) return std::unexpected(opened.error());
  const int fd = opened->fd.get();

  // Every refusal after opening goes through here, so a file created by this call does not stay
  // behind empty when the write is given up. A file that existed before is left in place.
  auto refuse = [&](std::unexpected<SafeWriteError> error) {
    if (opened->created) removeCreated(fd, target.path);
    return error;
  };

  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse(failed(errno));
  if (!S_ISREG(st.st_mode)) return refuse(failed("not a regular file"));
  // A recorded link count of 0 is raised to 1, the count a newly created file has; otherwise
  // sameUnlinked would refuse every new file.
  if (auto same = safe_write::sameUnlinked(fd, target.path, target.links == 0 ? 1 : target.links); !same) {
    return refuse(std::unexpected(same.error()));
  }

  const auto oldSize = static_cast<std::uint64_t>(st.st_size);
  std::optional<std::string> backup;
  // A write-only or oversized file goes on without a copy, and restore then cannot bring its old
  // bytes back. A new file gets an empty copy, which still counts as one.
  if (opened->readable && oldSize <= safe_write::backupLimit) {
    backup = readBack(fd, oldSize);
    if (!backup) return refuse(failed(errno ? errno : EIO));
  }

  // Reserve the new size first, so a full disk or a size limit stops the write before any old byte changes.
  if (!data.empty()) {
    const int rc = ops.fallocate(fd, 0, static_cast<off_t>(data.size()));
    // The two tolerated codes mean that reservation is not supported here, so the write goes on
    // without it. On other errors the file may already have grown, so it is cut back to its old
    // size; no old byte has been overwritten at this point.
    if (rc != 0 && rc != EOPNOTSUPP && rc != ENOSYS) {
      struct stat now {};
      if (::fstat(fd, &now) == 0 && static_cast<std::uint64_t>(now.st_size) != oldSize) {
        (void)!::ftruncate(fd, static_cast<off_t>(oldSize));
      }
      return refuse(failed(rc));
    }
  }

  // Writes the old bytes from offset 0, then truncates, so a longer new text leaves no tail. The
  // result of each step is ignored and the caller gets `code`, the error that started the restore,
  // not one met while restoring.
  auto restore = [&](int code) {
    if (backup) {
      int ignored = 0;
      writeAll(ops, fd, *backup, ignored);
      (void)!::ftruncate(fd, static_cast<off_t>(oldSize));
      ops.fsync(fd);
    }
    return refuse(failed(code));
  };

  int error = 0;
  if (!writeAll(ops, fd, data, error)) return restore(error);
  // Needed when the new content is shorter: with 10 old bytes and 4 new ones, the reservation and
  // the write leave the size at 10, and this cut drops the 6 stale bytes.
  if (::ftruncate(fd, static_cast<off_t>(data.size())) != 0) return restore(errno);
  if (ops.fsync(fd) != 0) return restore(errno);
  return {};
}

mode_t modeForReplacing(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows a link, so the mode comes from the file the link leads to. The mask keeps the
  // set-id and sticky bits along with the permissions; a missing or non-regular file gives 0644.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0644;
}

}  // namespace

std::string SafeWriteError::describe() const {
  if (kind == Kind::failed) return text;
  std::string out =
      "the path changed after it was checked (a folder on it became a link, or the file is linked elsewhere) \u2014 "
      "nothing was written; check the path and try again";
  if (!text.empty()) out += " (" + text + ")";
  return out;
}

const SafeWriteOps& SafeWriteOps::system() {
  static const SafeWriteOps ops{
      [](int fd, const void* data, std::size_t size, off_t offset) { return ::pwrite(fd, data, size, offset); },
      [](int fd, off_t offset, off_t length) { return ::posix_fallocate(fd, offset, length); },
      [](int fd) { return ::fsync(fd); },
  };
  return ops;
}

namespace safe_write {

std::expected<void, SafeWriteError> write(std::string_view data, const std::filesystem::path& path,
                                          const std::optional<WriteTarget>& target, bool mkdir,
                                          const SafeWriteOps& ops) {
  if (target) {
    if (mkdir) {
      if (auto made = makeParents(target->path); !made) return made;
    }
    return writeInPlace(data, *target, ops);
  }
  if (mkdir) {
    if (auto made = makeParents(path); !made) return made;
  }
  // The existing mode is looked up and passed along, because replacement puts a new file under the
  // name and the old permissions would otherwise not carry over.
  auto written = files::writeAtomically(path, data, modeForReplacing(path));
  if (!written) return failed(written.error().code);
  return {};
}

std::expected<void, SafeWriteError> sameUnlinked(int fd, const std::string& path, std::uint64_t links) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return moved(errorText(errno));
  std::string current = path;
  // Climbs from the file to the root and stops at the first link. For "/a/b" it looks at "/a/b",
  // "/a" and "/". O_NOFOLLOW at opening covers the last component alone, so links among the
  // folders have to be found here.
  while (!S_ISLNK(entry.st_mode)) {
    const std::string parent = parentOf(current);
    if (parent.empty() || parent == current) break;
    if (::lstat(parent.c_str(), &entry) != 0) return moved(errorText(errno));
    current = parent;
  }
  if (S_ISLNK(entry.st_mode)) return moved();

  struct stat atPath {}, opened {};
  if (::lstat(path.c_str(), &atPath) != 0) return moved(errorText(errno));
  if (::fstat(fd, &opened) != 0) return failed(errno);
  // Device and inode together identify a file. The path is looked up again after the climb, so the
  // comparison uses its latest state. With `links` at 1, a second hard link made since the
  // examination raises the count to 2 and is refused.
  if (atPath.st_dev != opened.st_dev || atPath.st_ino != opened.st_ino ||
      static_cast<std::uint64_t>(opened.st_nlink) > links) {
    return moved();
  }
  return {};
}

}  // namespace safe_write
}  // namespace quv
