/*
 * Installs a downloaded release: it proves the checksum list and the archive, unpacks into a new
 * folder beside the installed versions, and then switches links to it. verifiedInstall() runs the
 * steps in order under the install lock. A HashingReader feeds the archive library and the digest
 * from the same bytes, Extraction turns entries into calls on a VersionTree, and Incoming owns the
 * unfinished folder until swapIn() has renamed it. Neither `current` nor an installed version is
 * touched before the digest has matched twice and the tree has passed complete().
 */
#include "core/update/install/verified_install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "core/settings/quv_strings.h"
#include "core/update/install/archive_library.h"
#include "core/update/check/release_sign.h"
#include "core/update/check/update_files.h"
#include "core/update/install/running_version.h"
#include "core/update/install/version_tree.h"
#include "engine/base/files.h"
#include "engine/base/ids.h"
#include "engine/base/text.h"

namespace quv {
namespace {

using files::UniqueFd;

// With O_NOFOLLOW a symbolic link in the folder's own place is refused, not entered.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t readBytes = 1 << 20;

UpdateError failure(std::string_view key, const std::map<std::string, std::string>& values = {}) {
  return UpdateError{QuvStrings::t(key, values, "ko")};
}

UpdateError systemFailure(std::string_view what, int code) {
  return UpdateError{std::string(what) + ": " + files::errorText(code)};
}

UpdateError refused(std::string_view entry) {
  return failure("desktop.update.err.entryRefused", {{"entry", text::ellipsized(text::repairUTF8(entry), 120)}});
}

// The archive's bytes as libarchive reads them, each one hashed once, in order.
struct HashingReader {
  // Borrowed: the caller keeps the file open and closes it. Reading goes on from the descriptor's
  // current position.
  int fd = -1;
  StreamDigest& hash;
  std::unique_ptr<char[]> buffer = std::make_unique<char[]>(readBytes);
  // The errno of a failed read, kept because later calls may change errno before the caller
  // reports it.
  int error = 0;

  // The read callback given to libarchive, with the reader itself as client data. The block points
  // into the one buffer, so it holds only until the next read.
  static la_ssize_t read(struct archive*, void* self, const void** block) {
    auto* reader = static_cast<HashingReader*>(self);
    *block = reader->buffer.get();
    return reader->next();
  }
  // Gives the number of bytes read, 0 at the end of the file and -1 on an error, which is what
  // libarchive expects of its callback. An interrupted read is tried again and is no error.
  la_ssize_t next() {
    for (;;) {
      const ssize_t got = ::read(fd, buffer.get(), readBytes);
      if (got >= 0) {
        hash.update(buffer.get(), static_cast<std::size_t>(got));
        return got;
      }
      if (errno != EINTR) {
        error = errno;
        return -1;
      }
    }
  }
  // The rest of the file after the archive's end, so that the digest covers every byte.
  bool drain() {
    // Picks up where libarchive stopped reading. Without it, bytes after the end of the archive
    // would be missing from the digest and a good file would not match its sum.
    la_ssize_t got = 0;
    while ((got = next()) > 0) {
    }
    return got == 0;
  }
};

// Frees through the same loaded library that made the archive handle.
struct ArchiveFree {
  const ArchiveLibrary* l;
  void operator()(struct archive* a) const { l->readFree(a); }
};

// Writes the archive's entries into the tree one after another. It keeps references to the
// library, the tree and the hooks, so all three must outlive it.
class Extraction {
 public:
  Extraction(const ArchiveLibrary& l, VersionTree& tree, std::stop_token stop, const InstallHooks& hooks,
             std::filesystem::path incoming)
      : l_(l), tree_(tree), stop_(std::move(stop)), hooks_(hooks), incoming_(std::move(incoming)) {}

  // Every entry written; a failure stops at the entry it names.
  std::expected<void, UpdateError> run(struct archive* a) {
    struct archive_entry* entry = nullptr;
    for (;;) {
      const int status = l_.nextHeader(a, &entry);
      if (status == ARCHIVE_EOF) return {};
      // libarchive's codes fall as they get worse: a warning (-20) still gives a usable entry and
      // passes, while a failed (-25) or fatal (-30) one ends the run.
      if (status < ARCHIVE_WARN) return std::unexpected(UpdateError{archiveText(l_, a)});
      // A stop is noticed between entries, so a file being written is finished first.
      if (stop_.stop_requested()) return std::unexpected(systemFailure("install", ECANCELED));
      const char* raw = l_.pathname(entry);
      const std::string name = raw != nullptr ? raw : "";
      if (auto written = write(a, entry, name); !written) return written;
      if (hooks_.afterEntry) hooks_.afterEntry(name, incoming_);
    }
  }

  static std::string archiveText(const ArchiveLibrary& l, struct archive* a) {
    const char* text = l.errorString(a);
    // The library's message may hold bytes from the archive that are not UTF-8, so it is repaired
    // before it is shown. Without a message the text is that of EIO.
    return text != nullptr ? text::repairUTF8(text) : files::errorText(EIO);
  }

 private:
  std::expected<void, UpdateError> outcome(int error, std::string_view name) {
    if (error == 0) return {};
    // These codes mean that the entry does not fit the tree, for example a path leading through a
    // link or a name already taken, so the entry is named as refused. Others, such as ENOSPC, are
    // the system's and keep their own text.
    if (error == EPERM || error == ELOOP || error == ENOTDIR || error == EISDIR || error == EEXIST) {
      return std::unexpected(refused(name));
    }
    return std::unexpected(systemFailure(text::repairUTF8(name), error));
  }

  std::expected<void, UpdateError> write(struct archive* a, struct archive_entry* entry, const std::string& name) {
    // Only a folder entry may have an empty list of components; links and files need a name of
    // their own and are refused without one.
    auto at = VersionTree::components(name);
    if (!at) return std::unexpected(refused(name));
    // Asked before the type, so an entry with a hard link name is linked whatever type it states,
    // and its content is not read. Both ends go through the same path check.
    if (const char* existing = l_.hardlink(entry)) {
      auto from = VersionTree::components(existing);
      if (!from || from->empty() || at->empty()) return std::unexpected(refused(name));
      return outcome(tree_.hardLink(*at, *from), name);
    }
    switch (l_.filetype(entry)) {
      case AE_IFDIR:
        return outcome(tree_.folder(*at), name);
      case AE_IFLNK: {
        const char* target = l_.symlink(entry);
        if (at->empty() || target == nullptr) return std::unexpected(refused(name));
        return outcome(tree_.link(*at, target), name);
      }
      case AE_IFREG: {
        if (at->empty()) return std::unexpected(refused(name));
        // Only whether the file is executable is taken from the archive. A mode of 0700 or 04755
        // becomes 0755 and 0600 becomes 0644, so set-user-ID bits are not carried over.
        const mode_t mode = (l_.perm(entry) & 0111) != 0 ? 0755 : 0644;
        UniqueFd out;
        if (auto made = outcome(tree_.file(*at, mode, out), name); !made) return made;
        return content(a, out.get(), name);
      }
      // Devices, pipes, sockets and other types have no place in a version folder and stop the
      // install.
      default:
        return std::unexpected(refused(name));
    }
  }

  // Writes each block at the offset the archive gives for it, so the holes of a sparse file stay
  // holes and read as zeros.
  std::expected<void, UpdateError> content(struct archive* a, int fd, const std::string& name) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t written = 0;
    for (;;) {
      const int status = l_.dataBlock(a, &block, &size, &offset);
      if (status == ARCHIVE_EOF) break;
      if (status < ARCHIVE_WARN) return std::unexpected(UpdateError{archiveText(l_, a)});
      // A block that starts past the end leaves a hole: after 4,096 bytes, one at offset 8,192
      // first grows the file to 8,192.
      if (offset > written && ftruncate(fd, offset) != 0) return std::unexpected(systemFailure(name, errno));
      const char* bytes = static_cast<const char*>(block);
      std::size_t done = 0;
      while (done < size) {
        // Short writes move `done` on, and the position is worked out anew from the block's offset
        // each time, so the descriptor's own position plays no part.
        const ssize_t put = pwrite(fd, bytes + done, size - done, offset + static_cast<la_int64_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return std::unexpected(systemFailure(name, errno));
        done += static_cast<std::size_t>(put);
      }
      written = offset + static_cast<la_int64_t>(size);
    }
    // A sparse file's hole at its end.
    struct stat info {};
    if (fstat(fd, &info) != 0 || (info.st_size < written && ftruncate(fd, written) != 0)) {
      return std::unexpected(systemFailure(name, errno));
    }
    // The content reaches the disk here; the folders that name it are synced once all entries are
    // written.
    if (fsync(fd) != 0) return std::unexpected(systemFailure(name, errno));
    return {};
  }

  const ArchiveLibrary& l_;
  VersionTree& tree_;
  std::stop_token stop_;
  const InstallHooks& hooks_;
  std::filesystem::path incoming_;
};

// Whether `name` is still the very folder seen before, by device and inode. A link, or another
// folder put under the same name, does not count.
bool sameNode(int folder, const std::string& name, const struct stat& expected) {
  struct stat now {};
  return fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(now.st_mode) &&
         now.st_dev == expected.st_dev && now.st_ino == expected.st_ino;
}

// Replaces the link `name` in `folder` by one to `target`, through a fresh name renamed over it.
int swapLink(int folder, const std::string& name, const std::string& target, const InstallHooks& hooks) {
  // symlinkat() cannot replace an existing name, so the new link is made under a unique one. The
  // rename then replaces the old link in one step, and a reader finds either the old or the new
  // target.
  const std::string fresh = name + std::string(InstallLocation::freshLinkInfix) + ids::uuidLower();
  if (symlinkat(target.c_str(), folder, fresh.c_str()) != 0) return errno;
  if (hooks.step) hooks.step("link made");
  if (renameat(folder, fresh.c_str(), folder, name.c_str()) != 0) {
    // Saved first, because the unlink that tidies up may change errno.
    const int error = errno;
    unlinkat(folder, fresh.c_str(), 0);
    return error;
  }
  // The rename is a change to the folder, so the folder is what must be synced.
  return fsync(folder) == 0 ? 0 : errno;
}

std::string linkText(int folder, const char* name) {
  char buffer[4096];
  const ssize_t size = readlinkat(folder, name, buffer, sizeof buffer);
  // readlinkat() adds no end mark and cuts long texts silently. A result that fills all 4,096
  // bytes may have been cut and gives an empty string, as does a missing name or one that is no
  // link.
  return size > 0 && static_cast<std::size_t>(size) < sizeof buffer ? std::string(buffer, static_cast<std::size_t>(size))
                                                                     : std::string();
}

// The checks of a complete tree: the program is an executable file, VERSION names the version.
std::expected<void, UpdateError> complete(int folder, const AppVersion& version) {
  struct stat program {};
  const std::string programPath(InstallLocation::programPath);
  // Opened as a folder of its own, so that neither `bin` nor the program in it can be a symbolic
  // link to somewhere else.
  UniqueFd bin(openat(folder, "bin", folderFlags));
  if (!bin || fstatat(bin.get(), "quv", &program, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(program.st_mode) ||
      (program.st_mode & S_IXUSR) == 0) {
    return std::unexpected(failure("desktop.mac.update.err.noApp"));
  }
  std::string text;
  const std::string versionFile(InstallLocation::versionFileName);
  const int read = files::readRegularFileAt(folder, versionFile.c_str(), text, 256);
  // A VERSION that cannot be read is compared as empty text. Blanks and a newline around the
  // version do not matter.
  const std::string found = read == 0 ? std::string(text::trim(text, text::TrimSet::whitespacesAndNewlines)) : "";
  if (found != version.description()) {
    return std::unexpected(failure("desktop.update.err.versionMismatch",
                                   {{"found", text::ellipsized(text::repairUTF8(found), 40)},
                                    {"v", version.description()}}));
  }
  return {};
}

// The folder a release is unpacked into. Until kept() is called the destructor removes it with all
// its contents, so a failed or stopped install leaves no half-written tree.
class Incoming {
 public:
  Incoming(int versions, std::filesystem::path versionsPath) : versions_(versions), path_(std::move(versionsPath)) {}
  ~Incoming() { discard(); }

  int make() {
    name_ = std::string(InstallLocation::incomingPrefix) + ids::uuidLower();
    if (mkdirat(versions_, name_.c_str(), 0755) != 0) return errno;
    // The descriptor and the node are taken right after the folder is made; intact() later
    // compares against this node, and the extraction works through the descriptor and not through
    // the path.
    fd_.reset(openat(versions_, name_.c_str(), folderFlags));
    if (!fd_ || fstat(fd_.get(), &node_) != 0) return errno;
    made_ = true;
    return 0;
  }
  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  std::filesystem::path path() const { return path_ / name_; }
  // Still the folder made here, under its name.
  bool intact() const { return sameNode(versions_, name_, node_); }
  // To be called once the folder has been renamed. After an exchange the incoming name belongs to
  // the old copy of the version, which must not be deleted here without asking whether it is in
  // use.
  void kept() { made_ = false; }

 private:
  void discard() {
    // Removal goes by path, so it happens only while that path still leads to the folder made
    // here.
    if (!made_ || !intact()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path(), ignored);
  }

  int versions_;
  std::filesystem::path path_;
  std::string name_;
  UniqueFd fd_;
  struct stat node_ {};
  bool made_ = false;
};

// Moves the verified tree into place: versions/<v> (an older copy of that version goes), then `current`, then
// `previous` to what `current` named before.
std::expected<std::filesystem::path, UpdateError> swapIn(const InstallLocation& location, int root, int versions,
                                                         Incoming& incoming, const AppVersion& version,
                                                         const InstallHooks& hooks) {
  if (hooks.step) hooks.step("extracted");
  const std::string target = version.description();
  // The rename below goes by name while the checks went by descriptor, so the name must still lead
  // to the checked folder.
  if (!incoming.intact()) return std::unexpected(systemFailure(incoming.path().string(), ESTALE));
  // A copy of the version already there trades places with the new tree in one step, so `current` never names
  // a missing folder; the old copy is left under the incoming name and goes at the end unless a running quv
  // still holds it or runs from it (the next start's clean-up takes it then).
  std::optional<std::filesystem::path> replaced;
  struct stat there {};
  if (fstatat(versions, target.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
    if (renameat2(versions, incoming.name().c_str(), versions, target.c_str(), RENAME_EXCHANGE) != 0) {
      return std::unexpected(systemFailure(target, errno));
    }
    replaced = incoming.path();
  } else if (renameat(versions, incoming.name().c_str(), versions, target.c_str()) != 0) {
    return std::unexpected(systemFailure(target, errno));
  }
  incoming.kept();
  // The new folder's name is made durable before `current` is switched to it; otherwise a crash
  // could leave `current` pointing to a name that is not on the disk.
  if (fsync(versions) != 0) return std::unexpected(systemFailure(location.versions().string(), errno));
  if (hooks.step) hooks.step("renamed");
  const std::string currentName(InstallLocation::currentName);
  // Read before the swap, since afterwards the old target is gone from the link.
  const std::string before = linkText(root, currentName.c_str());
  // The link text is relative to the root, as in `versions/<v>`, so it does not depend on where
  // the root lies.
  const std::string now = std::string(InstallLocation::versionsName) + "/" + target;
  if (int error = swapLink(root, currentName, now, hooks); error != 0) {
    return std::unexpected(systemFailure(location.current().string(), error));
  }
  if (hooks.step) hooks.step("swapped");
  // When the same version is installed again, `before` equals `now` and `previous` keeps its
  // target instead of becoming a second name for the current version. Failing to set `previous`
  // does not fail the install, as `current` is already switched.
  if (!before.empty() && before != now) {
    (void)swapLink(root, std::string(InstallLocation::previousName), before, InstallHooks{});
  }
  // Comes last, and its result is not needed: the new version is in place whether or not the old
  // copy could go.
  if (replaced) (void)running_version::removeUnlessUsed(location.versions(), replaced->filename().string());
  return location.versions() / target;
}

}  // namespace

std::expected<std::filesystem::path, UpdateError> verifiedInstall(const InstallLocation& location,
                                                                  const DownloadedRelease& release,
                                                                  const std::vector<std::string>& keys,
                                                                  std::stop_token stop, const InstallHooks& hooks) {
  // The list is proven again here from the texts handed in, before a digest is taken from it.
  // Everything after this rests on that digest.
  if (!ReleaseSign::verifySums(release.sums, release.signature, keys)) {
    return std::unexpected(failure("desktop.mac.update.err.sigInvalid"));
  }
  const auto listed = UpdateFiles::digest(release.sums, release.archiveName);
  if (!listed) return std::unexpected(failure("desktop.mac.update.err.noDmgSum", {{"name", release.archiveName}}));
  if (hooks.verified) hooks.verified();

  const ArchiveLibrary* l = ArchiveLibrary::get();
  if (l == nullptr) return std::unexpected(systemFailure(ArchiveLibrary::fileName, ELIBACC));
  UniqueFd root(open(location.root.c_str(), folderFlags));
  if (!root) return std::unexpected(systemFailure(location.root.string(), errno));
  const std::string lockName(InstallLocation::lockName);
  // The lock file stays in the root; what counts is the lock on it, which ends when the descriptor
  // closes on return. One install at a time thus works on the versions and the links.
  UniqueFd lock(openat(root.get(), lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock) return std::unexpected(systemFailure((location.root / lockName).string(), errno));
  // Waits until another install is done. A signal that interrupts the wait only starts it again.
  while (flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(systemFailure((location.root / lockName).string(), errno));
  }
  const std::string versionsName(InstallLocation::versionsName);
  UniqueFd versions(openat(root.get(), versionsName.c_str(), folderFlags));
  if (!versions) return std::unexpected(systemFailure(location.versions().string(), errno));

  // O_NONBLOCK keeps the open from hanging when the name turns out to be a pipe. Once the file is
  // known to be a regular one, the flag is cleared again.
  UniqueFd archiveFd(open(release.archive.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat archiveInfo {};
  if (!archiveFd || fstat(archiveFd.get(), &archiveInfo) != 0) {
    return std::unexpected(UpdateError{std::string(UpdateFiles::cannotRead) + release.archive.filename().string()});
  }
  if (!S_ISREG(archiveInfo.st_mode)) {
    return std::unexpected(UpdateError{std::string(UpdateFiles::cannotRead) + release.archive.filename().string()});
  }
  (void)fcntl(archiveFd.get(), F_SETFL, 0);

  // The bytes are proven before one of them is unpacked, so that nothing unsigned (a decompression bomb from a
  // tampered server) reaches the disk; the unpacking hashes them again as it reads them, so that what it
  // writes is what was proven, even if the file changed in between.
  {
    auto first = StreamDigest::start();
    if (!first) return std::unexpected(first.error());
    HashingReader before{archiveFd.get(), *first};
    if (!before.drain()) return std::unexpected(systemFailure(release.archive.filename().string(), before.error));
    if (first->finish() != *listed) return std::unexpected(failure("desktop.update.err.hashMismatch"));
    // Both passes share one descriptor, and the first leaves it at the end of the file. Without
    // the rewind the second would read nothing.
    if (lseek(archiveFd.get(), 0, SEEK_SET) != 0) {
      return std::unexpected(systemFailure(release.archive.filename().string(), errno));
    }
  }

  // Declared after the lock and the versions folder, so on a failure it is destroyed before them:
  // the unfinished tree is removed while the lock is still held.
  Incoming incoming(versions.get(), location.versions());
  if (int error = incoming.make(); error != 0) return std::unexpected(systemFailure(incoming.path().string(), error));

  auto digest = StreamDigest::start();
  if (!digest) return std::unexpected(digest.error());
  HashingReader reader{archiveFd.get(), *digest};
  // Declared after the reader, so the archive handle is freed while the reader it was opened with
  // still exists.
  std::unique_ptr<struct archive, ArchiveFree> a(l->readNew(), ArchiveFree{l});
  l->supportGzip(a.get());
  l->supportTar(a.get());
  std::expected<void, UpdateError> extracted;
  // Opening already reads from the file, so these bytes pass through the digest too. A failure is
  // only noted here, because the digest decides below which error is told.
  if (l->readOpen(a.get(), &reader, nullptr, &HashingReader::read, nullptr) != ARCHIVE_OK) {
    extracted = std::unexpected(UpdateError{Extraction::archiveText(*l, a.get())});
  } else {
    VersionTree tree(incoming.fd());
    Extraction extraction(*l, tree, stop, hooks, incoming.path());
    extracted = extraction.run(a.get());
    // The folders are synced after the last entry, when their lists of names are final.
    if (extracted && tree.syncFolders() != 0) extracted = std::unexpected(systemFailure(incoming.path().string(), errno));
  }
  // A stop is reported as canceled before the rest of the file is read and the digest looked at.
  if (stop.stop_requested()) return std::unexpected(systemFailure("install", ECANCELED));
  // Bytes that are not the signed ones are reported as such, whatever else went wrong with them.
  const bool whole = reader.drain();
  if (!whole) return std::unexpected(systemFailure(release.archive.filename().string(), reader.error));
  if (reader.hash.finish() != *listed) return std::unexpected(failure("desktop.update.err.hashMismatch"));
  if (!extracted) return std::unexpected(extracted.error());
  // Checked after the digest, through the incoming folder's descriptor, while the tree can still
  // be thrown away without touching the installed versions.
  if (auto checked = complete(incoming.fd(), release.version); !checked) return std::unexpected(checked.error());
  return swapIn(location, root.get(), versions.get(), incoming, release.version, hooks);
}

}  // namespace quv
