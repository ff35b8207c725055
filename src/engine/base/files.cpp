/*
 * Does file work directly on POSIX descriptors and hands failures back as FileError values that
 * pair an errno with the operation and path. Both atomic writes run through one body, which works
 * relative to an open folder descriptor so that its steps stay in one folder. Both readers share
 * one loop, which reports a step and a number that each reader turns into its own kind of result.
 * The private temporary folder is made on first use and recorded in two globals, from which the
 * exit handlers know what to remove and which process may do it.
 */
#include "engine/base/files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/base/ids.h"

namespace quv::files {

namespace fs = std::filesystem;

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take fewer bytes than offered: of 10 bytes with 4 taken, the next pass offers
    // the other 6.
    data.remove_prefix(std::size_t(n));
  }
  return true;
}

namespace {

FileError failure(std::string_view operation, int code, const fs::path& path) {
  return FileError{code, path, std::string(operation) + ": " + errorText(code)};
}

// The default `code` is errno as it stands at the call, so a caller that does other system calls
// first must save the number and pass it.
std::unexpected<FileError> fail(std::string_view operation, const fs::path& path, int code = errno) {
  return std::unexpected(failure(operation, code, path));
}

// `mode` matters only when `flags` creates a file; the callers that open folders or read files by
// name pass 0.
int retryOpenAt(int dirFd, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(dirFd, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Creates a file that did not exist, with a random name `prefix` + 16 hex digits, in the folder `dirFd`.
std::expected<std::pair<UniqueFd, std::string>, FileError> createUniqueAt(int dirFd, const fs::path& folder,
                                                                          std::string_view prefix, int flags,
                                                                          mode_t mode) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = std::string(prefix) + ids::randomHex(8);
    const int fd = retryOpenAt(dirFd, name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return std::pair{UniqueFd(fd), std::move(name)};
    // Only a name already taken is worth another random one. O_EXCL makes the creation itself the
    // test, so no other process can slip in between a check and the open.
    if (errno != EEXIST) return fail("open", folder / name);
  }
  return fail("open", folder, EEXIST);
}

// A bare name such as "a.txt" has an empty parent, which cannot be opened, so "." stands for it.
fs::path folderOf(const fs::path& path) {
  fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

}  // namespace


std::string errorText(int code) {
  if (const char* text = ::strerrordesc_np(code)) return text;
  return "Unknown error " + std::to_string(code);
}

std::string FileError::describe() const {
  if (path.empty()) return message;
  return message + " (" + path.string() + ")";
}

// Closes the descriptor held so far before taking the new one, so `fd` must not be the one already
// held.
void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace {

// The body of both atomic writes: the temporary file is `chosenTemp` when given, else a random name.
std::expected<void, FileError> replaceAtomically(const fs::path& path, std::string_view data, mode_t mode,
                                                 std::optional<std::string_view> chosenTemp, WriteSync sync) {
  // A path with a trailing slash, such as "a/b/", has an empty file name and is refused as a
  // folder.
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return fail("write", path, EISDIR);

  struct stat st{};
  // lstat looks at a link itself rather than its target. ENOENT is the ordinary case of a first
  // write.
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return fail("write", path, ELOOP);
    if (S_ISDIR(st.st_mode)) return fail("write", path, EISDIR);
  } else if (errno != ENOENT) {
    return fail("lstat", path);
  }

  const fs::path folder = folderOf(path);
  // This descriptor serves the creation, the rename, the cleanup and the last fsync, so they all
  // act on the same folder even if its path is renamed meanwhile.
  UniqueFd dir(retryOpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!dir) return fail("open", folder);

  std::pair<UniqueFd, std::string> made;
  if (chosenTemp) {
    // A slash would let the name lead out of the folder, and a NUL would cut it short when passed
    // as a C string.
    if (chosenTemp->empty() || chosenTemp->find('/') != std::string_view::npos ||
        chosenTemp->find('\0') != std::string_view::npos) {
      return fail("open", folder / std::string(*chosenTemp), EINVAL);
    }
    made.second = std::string(*chosenTemp);
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    made.first.reset(retryOpenAt(dir.get(), made.second.c_str(), flags, mode & 07777));
    if (!made.first) return fail("open", folder / made.second);
  } else {
    // The temporary name must fit in NAME_MAX (255) even when the file's own name nearly fills it.
    const std::string tempPrefix = "." + name.substr(0, 200) + ".tmp-";
    // The longest name is 1 + 200 + 5 + 16 = 222 bytes, counting the hex digits still to be added.
    auto created = createUniqueAt(dir.get(), folder, tempPrefix, O_WRONLY, mode & 07777);
    if (!created) return std::unexpected(created.error());
    made = std::move(*created);
  }
  auto& [file, tempName] = made;
  // Cleanup for failures between the creation and the rename. `code` is passed in because the
  // close and the unlink here can change errno.
  auto discard = [&](std::string_view operation, const fs::path& where, int code) {
    file.reset();
    ::unlinkat(dir.get(), tempName.c_str(), 0);
    return fail(operation, where, code);
  };

  // The exact mode, whatever the process's umask.
  if (::fchmod(file.get(), mode & 07777) != 0) return discard("chmod", folder / tempName, errno);
  if (!writeAll(file.get(), data)) return discard("write", folder / tempName, errno);
  const bool durable = sync == WriteSync::durable;
  if (durable && ::fsync(file.get()) != 0) return discard("fsync", folder / tempName, errno);
  // release() gives up the descriptor before the close, so that `discard` does not close the same
  // number again if this fails. The result counts, since some file systems report a write error
  // only here.
  if (::close(file.release()) != 0) return discard("close", folder / tempName, errno);
  if (::renameat(dir.get(), tempName.c_str(), dir.get(), name.c_str()) != 0) return discard("rename", path, errno);
  // The temporary name is gone after the rename, so there is nothing to discard. An error here
  // comes with the new content already in place, only not known to be on disk.
  if (durable && ::fsync(dir.get()) != 0) return fail("fsync", folder);
  return {};
}

}  // namespace

std::expected<void, FileError> writeAtomically(const fs::path& path, std::string_view data, mode_t mode) {
  return replaceAtomically(path, data, mode, std::nullopt, WriteSync::durable);
}

std::expected<void, FileError> writeAtomicallyVia(const fs::path& path, std::string_view tempName,
                                                  std::string_view data, mode_t mode, WriteSync sync) {
  return replaceAtomically(path, data, mode, tempName, sync);
}

std::expected<void, FileError> ensureFolder(const fs::path& path, mode_t mode) {
  if (path.empty()) return fail("mkdir", path, ENOENT);
  mode &= 07777;
  // Walk down from the first missing ancestor; missing parents get the same mode as the folder.
  fs::path normal = path;
  while (normal.has_relative_path() && normal.filename().empty()) normal = normal.parent_path();  // "a/b/"
  std::vector<fs::path> missing;
  // Collects from the deepest folder upwards: for /a/b/c with only /a present, `missing` holds
  // /a/b/c and /a/b, and the loop below makes them in reverse. A relative path ends at its first
  // component.
  for (fs::path p = normal;; p = p.parent_path()) {
    struct stat st{};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return fail("mkdir", p, ENOTDIR);
      break;
    }
    if (errno != ENOENT) return fail("stat", p);
    missing.push_back(p);
    if (!p.has_relative_path() || p.parent_path() == p || p.parent_path().empty()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because another process may have made the folder since the stat above.
    if (::mkdir(it->c_str(), mode) != 0 && errno != EEXIST) return fail("mkdir", *it);
  }

  // The folder itself: never through a symbolic link, and with exactly `mode`.
  UniqueFd fd(retryOpenAt(AT_FDCWD, normal.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!fd) {
    // O_DIRECTORY|O_NOFOLLOW reports a symbolic link as "not a folder"; say what it is.
    struct stat link{};
    // Saved before the lstat below can overwrite it.
    const int code = errno;
    if (code == ENOTDIR && ::lstat(normal.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return fail("open", normal, ELOOP);
    }
    return fail("open", normal, code);
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return fail("stat", normal);
  // The umask can take bits from what mkdir was given, so even a new folder may need this. Using
  // the descriptor changes the folder that was opened, whatever the path names by now.
  if ((st.st_mode & 07777) != mode && ::fchmod(fd.get(), mode) != 0) return fail("chmod", normal);
  return {};
}

std::expected<bool, FileError> removeFile(const fs::path& path) {
  if (::unlink(path.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  return fail("unlink", path);
}

// The lock belongs to this object's own open of the folder and ends when `fd_` is closed. A second
// waiting FolderLock on the same folder, made while the first is held, blocks even within one
// process.
FolderLock::FolderLock(const fs::path& folder, Wait wait)
    : fd_(retryOpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)) {
  if (!fd_) return;
  const int how = wait == Wait::tryOnly ? LOCK_EX | LOCK_NB : LOCK_EX;
  while (::flock(fd_.get(), how) != 0) {
    if (errno != EINTR) {
      // Read before the reset, whose close can change errno. Failures other than contention leave
      // both `busy()` and `held()` false.
      busy_ = errno == EWOULDBLOCK;
      fd_.reset();
      return;
    }
  }
}

std::expected<UniqueFd, FileError> openNoFollow(const fs::path& path, int flags, mode_t mode) {
  const int fd = retryOpenAt(AT_FDCWD, path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return fail("open", path);
  return UniqueFd(fd);
}

namespace {

// Which step of reading a file failed, and the error number.
struct ReadFailure {
  enum class Step { stat, notRegular, read } step;
  int code;
};

// Reads the regular file open at `fd` into `out`, replacing what it held and reading straight into its buffer.
std::optional<ReadFailure> readOpened(int fd, std::string& out, std::size_t maxBytes) {
  using Step = ReadFailure::Step;
  struct stat st{};
  if (::fstat(fd, &st) != 0) return ReadFailure{Step::stat, errno};
  if (S_ISDIR(st.st_mode)) return ReadFailure{Step::read, EISDIR};
  if (!S_ISREG(st.st_mode)) return ReadFailure{Step::notRegular, EINVAL};
  // Checked before the buffer is sized, so a file already too large costs no allocation.
  if (std::size_t(st.st_size) > maxBytes) return ReadFailure{Step::read, EFBIG};

  // Room for one byte more than fstat saw, so the read that finds the end is the second one; the file may have grown
  // since fstat, and then the room doubles.
  std::size_t used = 0;
  out.resize(std::size_t(st.st_size) + 1);
  for (;;) {
    if (used == out.size()) {
      if (used > maxBytes) return ReadFailure{Step::read, EFBIG};
      // The cap leaves one byte beyond the limit, enough to notice an oversized file. With a limit
      // of 150 and 100 bytes seen by fstat, the buffer goes from 101 to 151, and a 151st byte read
      // gives EFBIG.
      out.resize(std::min(2 * used, maxBytes + 1));
    }
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadFailure{Step::read, errno};
    }
    if (n == 0) break;
    used += std::size_t(n);
    if (used > maxBytes) return ReadFailure{Step::read, EFBIG};
  }
  // Cuts off the unused room. The failure returns skip this, so `out` is meaningful only after
  // success.
  out.resize(used);
  return std::nullopt;
}

}  // namespace

std::expected<std::string, FileError> readRegularFile(const fs::path& path, std::size_t maxBytes) {
  // O_NONBLOCK keeps the open itself from hanging on a FIFO with no writer.
  auto opened = openNoFollow(path, O_RDONLY | O_NONBLOCK);
  if (!opened) return std::unexpected(opened.error());
  std::string out;
  const std::optional<ReadFailure> failed = readOpened(opened->get(), out, maxBytes);
  if (!failed) return out;
  switch (failed->step) {
    case ReadFailure::Step::stat:
      return fail("stat", path, failed->code);
    case ReadFailure::Step::notRegular:
      // Built by hand because `fail` would give the general text for EINVAL, which does not
      // mention the kind of file.
      return std::unexpected(FileError{EINVAL, path, "read: Not a regular file"});
    case ReadFailure::Step::read:
      break;
  }
  return fail("read", path, failed->code);
}

int readRegularFileAt(int folderFd, const char* name, std::string& out, std::size_t maxBytes) {
  const UniqueFd fd(retryOpenAt(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!fd) return errno;
  const std::optional<ReadFailure> failed = readOpened(fd.get(), out, maxBytes);
  return failed ? failed->code : 0;
}

namespace {

// Both are set before the exit handlers are registered, and a forked child inherits the values,
// which is why the process id is compared.
pid_t gTempOwner = 0;
const fs::path* gTempFolder = nullptr;

void removeTempFolder() {
  // A forked child that exits must not take its parent's folder with it.
  if (gTempFolder == nullptr || ::getpid() != gTempOwner) return;
  // With an error code, remove_all reports a failed removal without throwing out of an exit
  // handler.
  std::error_code ignored;
  fs::remove_all(*gTempFolder, ignored);
}

std::optional<fs::path> makeTempUnder(const fs::path& base, std::string_view prefix) {
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return fs::path(pattern);
}

// $XDG_RUNTIME_DIR/quv/run-XXXXXX, when the runtime folder is ours and usable.
std::optional<fs::path> makeInRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] != '/') return std::nullopt;
  struct stat st{};
  // Any permission for group or others rules the folder out: 0750 & 077 leaves 050.
  if (::lstat(runtime, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    return std::nullopt;
  }
  const fs::path base = fs::path(runtime) / "quv";
  if (!ensureFolder(base, 0700)) return std::nullopt;
  // ensureFolder settles the mode and refuses a link but does not look at the owner, so that is
  // checked here.
  if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
  return makeTempUnder(base, "run-");
}

fs::path makePrivateTempFolder() {
  if (auto made = makeInRuntimeFolder()) return *made;
  const char* tmpdir = std::getenv("TMPDIR");
  // An unset or relative TMPDIR is passed over, and a failure under it still falls through to
  // /tmp.
  if (tmpdir != nullptr && tmpdir[0] == '/') {
    if (auto made = makeTempUnder(tmpdir, "quv-")) return *made;
  }
  if (auto made = makeTempUnder("/tmp", "quv-")) return *made;
  throw std::system_error(errno, std::generic_category(), "cannot create a private temporary folder");
}

}  // namespace

// The static's initialiser runs once even when threads race to it. If it throws, the next call
// tries again.
const fs::path& privateTempFolder() {
  // Kept alive on purpose until the exit handler has removed the folder.
  static const fs::path* folder = [] {
    auto* made = new fs::path(makePrivateTempFolder());
    ::chmod(made->c_str(), 0700);
    gTempOwner = ::getpid();
    gTempFolder = made;
    // The app ends with quick_exit, which runs only its own handlers: the folder goes either way.
    std::atexit(removeTempFolder);
    std::at_quick_exit(removeTempFolder);
    return made;
  }();
  return *folder;
}

std::expected<std::pair<UniqueFd, fs::path>, FileError> createPrivateTempFile(std::string_view prefix) {
  // This call can throw, unlike the later steps, which return their failures as a FileError.
  const fs::path& folder = privateTempFolder();
  if (prefix.find('/') != std::string_view::npos || prefix.find('\0') != std::string_view::npos) {
    return fail("open", folder / std::string(prefix), EINVAL);
  }
  UniqueFd dir(retryOpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!dir) return fail("open", folder);
  auto created = createUniqueAt(dir.get(), folder, prefix, O_RDWR, 0600);
  if (!created) return std::unexpected(created.error());
  if (::fchmod(created->first.get(), 0600) != 0) return fail("chmod", folder / created->second);
  return std::pair{std::move(created->first), folder / created->second};
}

}  // namespace quv::files
