/*
 * Puts a seal's two files into `.agent-workflow` as one unit; create and replace only choose the
 * arguments for write, which works in a fixed order. The targets are checked first, then both
 * files are written under temporary names and proven, and then they go into place, the binding
 * before the lock. Undo records each step once it has succeeded, and after the folder is open a
 * failure in write goes through rollBack, which reads that record.
 */
#include "engine/workflow/init/bootstrap_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "engine/base/files.h"
#include "engine/base/ids.h"
#include "engine/foundation/protected_files.h"
#include "engine/workflow/init/bootstrap_files.h"
#include "engine/workflow/init/bootstrap_pending.h"

namespace quv::workflow::WorkflowBootstrap {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFolder = protected_files::workflow::packFolder;
constexpr std::string_view kTempPrefix = ".quv-bootstrap-";
constexpr std::string_view kRestorePrefix = ".quv-bootstrap-restore-";
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

// The references point at write's own arguments, so an Entry must not outlive that call. The order
// of the array built from it matters: index 0 is the binding and index 1 the lock, matching
// undo.temporaries and readBack.
struct Entry {
  std::string_view relative;  // ".agent-workflow/project.yaml"
  std::string name;           // "project.yaml"
  const std::string& bytes;
  const std::optional<std::string>& previous;
};

std::unexpected<WriteFailure> fail(std::string text) { return std::unexpected(WriteFailure{std::move(text)}); }

bool defaultRename(int folder, const std::string& from, const std::string& to) {
  return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

// What the rollback has to undo.
struct Undo {
  int folder = -1;
  std::vector<std::string> temporaries;
  std::vector<std::pair<std::string, std::string>> replaced;  // target name and its previous bytes
  std::vector<std::string> created;
  bool pending = false;  // the lock waits under pendingName
};

// The previous bytes back at `name`: through a restore file renamed into place, else written directly.
std::optional<std::string> restore(int folder, const std::string& name, const std::string& previous) {
  // The restore file keeps the target whole until the rename. Only a failure to create it leads to
  // the direct write below; once it exists, a failed rename is reported and the extra file
  // removed.
  const std::string restoreName = std::string(kRestorePrefix) + ids::uuidUpper();
  if (createFileAt(folder, restoreName, previous, kFileMode) == 0) {
    if (::renameat(folder, restoreName.c_str(), folder, name.c_str()) == 0) return std::nullopt;
    ::unlinkat(folder, restoreName.c_str(), 0);
    return "바꾸지 못했다";
  }
  // Truncates the target in place, and O_NOFOLLOW refuses a link at that name. fchmod is needed
  // because the mode given to openat is subject to the umask and ignored for an existing file. The
  // descriptor is released into close so that an error from close counts too.
  files::UniqueFd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (fd && ::fchmod(fd.get(), kFileMode) == 0 && files::writeAll(fd.get(), previous) && ::fsync(fd.get()) == 0 &&
      ::close(fd.release()) == 0) {
    return std::nullopt;
  }
  return "쓰지 못했다";
}

std::unexpected<WriteFailure> rollBack(const Undo& undo, std::string message, const fs::path& folderPath,
                                       bool folderExisted) {
  // Newest first, so the lock goes back before the binding. A failed restore does not stop the
  // loop: its name and reason are added to the message, and the remaining steps still run.
  for (auto target = undo.replaced.rbegin(); target != undo.replaced.rend(); ++target) {
    if (const auto failed = restore(undo.folder, target->first, target->second)) {
      message += "; 되돌리기도 실패했다(" + target->first + "): " + *failed;
    }
  }
  for (const std::string& name : undo.created) ::unlinkat(undo.folder, name.c_str(), 0);
  // After the created files: a waiting lock without its half is no seal.
  if (undo.pending) ::unlinkat(undo.folder, std::string(pendingName).c_str(), 0);
  for (const std::string& name : undo.temporaries) ::unlinkat(undo.folder, name.c_str(), 0);
  ::fsync(undo.folder);
  // Only an empty folder goes, and never what a link in its place points to.
  if (!folderExisted) ::rmdir(folderPath.c_str());
  return fail(std::move(message));
}

// Phase 0: nothing changed yet.
std::optional<std::string> refusal(const fs::path& dir, const Entry& entry, bool replace) {
  const bool exists = lstat(dir / entry.relative).has_value();
  const std::string path(entry.relative);
  if (!replace) {
    if (exists) return path + ": 봉인 파일이 이미 있다(덮어쓰지 않는다)";
    return std::nullopt;
  }
  if (entry.previous) {
    if (!exists) return path + ": 확인 뒤 파일이 생기거나 없어졌다. 쓰지 않았다";
    // Compared byte for byte, stricter than the digests: a file that was only re-indented since
    // the gate read it counts as changed and is refused.
    const std::optional<std::string> current = readSealFile(dir, entry.relative);
    if (!current || *current != *entry.previous) return path + ": 확인 뒤 파일이 바뀌었다. 쓰지 않았다";
    return std::nullopt;
  }
  if (exists) return path + ": 확인 뒤 파일이 생기거나 없어졌다. 쓰지 않았다";
  return std::nullopt;
}

}  // namespace

FileOps::FileOps() : rename(defaultRename), install(installAt) {}

std::expected<void, WriteFailure> write(const fs::path& dir, const Seal& seal, const Inputs& inputs,
                                        const std::optional<std::string>& prevBinding,
                                        const std::optional<std::string>& prevLock, bool replace,
                                        const FileOps& ops) {
  const fs::path folderPath = dir / kFolder;
  const std::string notFolder = ".agent-workflow가 폴더가 아니다(심볼릭 링크를 따라 쓰지 않는다)";
  const auto folderType = lstat(folderPath);
  // A link is reported as a link, not as the folder it points to, so it is refused here before
  // takeBack touches anything.
  if (folderType && *folderType != fs::file_type::directory) return fail(notFolder);
  // A first seal cut short before: the folder as it was before it, as the gate read it.
  takeBack(dir);
  const Entry entries[] = {
      {bindingPath, "project.yaml", seal.binding, prevBinding},
      {lockPath, "lock.yaml", seal.lock, prevLock},
  };
  // Both targets are looked at before either is written, so a refusal over lock.yaml leaves
  // project.yaml untouched.
  for (const Entry& entry : entries) {
    if (auto refused = refusal(dir, entry, replace)) return fail(std::move(*refused));
  }
  // Asked again because takeBack has run since folderType was read. The answer decides whether
  // rollBack may remove the folder.
  const bool folderExisted = lstat(folderPath).has_value();
  if (!folderExisted) {
    if (auto made = files::ensureFolder(folderPath, kFolderMode); !made) return fail(made.error().describe());
  }
  const files::UniqueFd folder = openFolderAt(AT_FDCWD, folderPath);
  if (!folder) return fail(notFolder);

  Undo undo;
  undo.folder = folder.get();
  const auto failWith = [&](std::string message) { return rollBack(undo, std::move(message), folderPath, folderExisted); };

  // Proof: the new bytes written, read back and checked as a found pair would be.
  std::vector<std::string> readBack;
  for (const Entry& entry : entries) {
    const std::string name = std::string(kTempPrefix) + ids::uuidUpper();
    if (createFileAt(folder.get(), name, entry.bytes, kFileMode) != 0) return failWith("임시 파일을 만들지 못했다");
    undo.temporaries.push_back(name);
    std::string bytes;
    if (files::readRegularFileAt(folder.get(), name.c_str(), bytes, kSealFileMax) != 0) {
      return failWith("임시 파일을 읽지 못했다");
    }
    readBack.push_back(std::move(bytes));
  }
  // Comparing bytes shows that the disk holds what was meant; check below then shows that this
  // content agrees with the inputs. Neither covers the other.
  if (readBack[0] != seal.binding || readBack[1] != seal.lock) {
    return failWith("임시 파일을 다시 읽은 내용이 다르다. 쓰지 않았다");
  }
  if (const auto findings = check(inputs, readBack[0], readBack[1]); !findings.empty()) {
    return failWith("cross-check 실패(" + findings.front().code + ") — 파일을 만들지 않았다");
  }

  // Installation, project.yaml first. When both files are new, the lock waits under pendingName from before
  // project.yaml goes in place until it becomes lock.yaml, so that a cut between the two is seen as no seal.
  std::string lockSource = undo.temporaries[1];
  // Example: replace with both previous values absent takes this branch just as create does. With
  // an old project.yaml but no old lock.yaml it is skipped, and the lock is installed straight
  // from its temporary.
  if (!(replace && (prevBinding || prevLock))) {
    const std::string pending(pendingName);
    if (const int error = ops.install(folder.get(), lockSource, pending); error != 0) {
      return failWith(std::string(lockPath) + "를 만들지 못했다(errno " + std::to_string(error) + ")");
    }
    undo.pending = true;
    lockSource = pending;
  }
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    const Entry& entry = entries[i];
    const std::string& temporary = i == 1 ? lockSource : undo.temporaries[i];
    const std::string path(entry.relative);
    if (replace && entry.previous) {
      if (!ops.rename(folder.get(), temporary, entry.name)) return failWith(path + "를 바꾸지 못했다");
      undo.replaced.emplace_back(entry.name, *entry.previous);
      continue;
    }
    if (const int error = ops.install(folder.get(), temporary, entry.name); error != 0) {
      // Reached when a file appeared after refusal looked; install leaves that file alone, and as
      // it is not in undo.created the rollback does not delete it.
      if (error == EEXIST) return failWith(path + ": 봉인 파일이 이미 있다(덮어쓰지 않는다)");
      return failWith(path + "를 만들지 못했다(errno " + std::to_string(error) + ")");
    }
    undo.created.push_back(entry.name);
    if (i == 1) undo.pending = false;
  }
  // Names that a rename has already moved away are simply not found, and the result is ignored.
  for (const std::string& name : undo.temporaries) ::unlinkat(folder.get(), name.c_str(), 0);
  ::fsync(folder.get());
  // A new folder is an entry in its parent, so the parent is synced as well for that entry to
  // survive a crash.
  if (!folderExisted) {
    if (files::UniqueFd parent(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); parent) ::fsync(parent.get());
  }
  return {};
}

std::expected<void, WriteFailure> create(const fs::path& dir, const Seal& seal, const Inputs& inputs,
                                         const FileOps& ops) {
  return write(dir, seal, inputs, std::nullopt, std::nullopt, false, ops);
}

std::expected<void, WriteFailure> replace(const fs::path& dir, const Seal& seal, const Inputs& inputs,
                                          const std::optional<std::string>& prevBinding,
                                          const std::optional<std::string>& prevLock, const FileOps& ops) {
  return write(dir, seal, inputs, prevBinding, prevLock, true, ops);
}

}  // namespace quv::workflow::WorkflowBootstrap
