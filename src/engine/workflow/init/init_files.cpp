/*
 * Reads and writes repository files for init without following symbolic links below the repository
 * folder. A path is first cut into pieces and refused if it could climb out; openParent then walks
 * to the last folder by descriptor, and the final step works on a name inside that folder. New
 * content goes into a temporary file beside the target and is then moved into place, so the target
 * does not hold half a file. write drives this for a whole plan, choosing create or replace for
 * each item that writes.
 */
#include "engine/workflow/init/init_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/ids.h"
#include "engine/workflow/init/bootstrap_files.h"

namespace quv::workflow::WorkflowInit {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kFolderMode = 0755;
constexpr std::string_view kTempPrefix = ".quv-init-";

// Makes owned strings, because the system calls need each piece NUL-terminated, which a view into
// the path is not.
std::vector<std::string> split(std::string_view path) {
  std::vector<std::string> pieces;
  for (std::string_view piece : pathPieces(path)) pieces.emplace_back(piece);
  return pieces;
}

std::string joined(const std::vector<std::string>& pieces, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out += pieces[i];
  }
  return out;
}

std::expected<std::vector<std::string>, PlanError> pieces(std::string_view path) {
  const PlanError bad{"bad_path", "저장소 안 상대 경로가 아니다"};
  if (path.empty() || path.starts_with('/') || path.find('\\') != std::string_view::npos) return std::unexpected(bad);
  std::vector<std::string> parts = split(path);
  for (const std::string& part : parts) {
    // The empty piece covers "a//b" and "a/"; ".." would climb towards or past the repository's
    // top.
    if (part.empty() || part == "." || part == "..") return std::unexpected(bad);
  }
  return parts;
}

PlanError symlinkIn(const std::vector<std::string>& parts, std::size_t count) {
  return symlinkRefusal(joined(parts, count));
}
PlanError notFolder(const std::vector<std::string>& parts, std::size_t count) {
  return {"not_a_directory", joined(parts, count) + "가 폴더가 아니다"};
}

files::FileError systemError(std::string_view operation, const fs::path& path) {
  // Copied at once, since building the message may change errno.
  const int code = errno;
  return {code, path, std::string(operation) + ": " + files::errorText(code)};
}

// The folder that holds the path's last piece, reached piece by piece without following a link; with `make`
// the missing folders are made 0755. No descriptor (and no error) when a folder is missing and not made.
std::expected<files::UniqueFd, WriteError> openParent(const fs::path& dir, const std::vector<std::string>& parts,
                                                      bool make) {
  files::UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return std::unexpected(systemError("open", dir));
  // The last piece is left to the caller: "a/b/c.txt" opens a and then b, and a path of one piece
  // returns the descriptor of dir itself.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    files::UniqueFd next = WorkflowBootstrap::openFolderAt(folder.get(), parts[i]);
    if (!next && errno == ENOENT) {
      if (!make) return files::UniqueFd();
      // EEXIST means the folder appeared in the meantime. It is opened like the others, so a link
      // put there is still refused.
      if (::mkdirat(folder.get(), parts[i].c_str(), kFolderMode) != 0 && errno != EEXIST) {
        return std::unexpected(systemError("mkdir", dir / joined(parts, i + 1)));
      }
      next = WorkflowBootstrap::openFolderAt(folder.get(), parts[i]);
      // The umask cuts the mode given to mkdirat, so 0755 under umask 077 would end as 0700;
      // fchmod sets it outright.
      if (next && ::fchmod(next.get(), kFolderMode) != 0) return std::unexpected(systemError("chmod", dir / joined(parts, i + 1)));
    }
    if (!next) {
      // A link opened as a folder without following it gives ELOOP or ENOTDIR, as does a file.
      if (errno == ELOOP || errno == ENOTDIR) {
        struct stat st{};
        // Looks at the name itself and not at its target, to tell a link from a plain file in the
        // refusal.
        const bool link = ::fstatat(folder.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        return std::unexpected(link ? symlinkIn(parts, i + 1) : notFolder(parts, i + 1));
      }
      return std::unexpected(systemError("open", dir / joined(parts, i + 1)));
    }
    folder = std::move(next);
  }
  return folder;
}

std::expected<void, WriteError> createIn(int folder, const std::string& name, std::string_view bytes, mode_t mode,
                                         const WorkflowBootstrap::FileOps& ops) {
  // The random name keeps parallel runs from meeting on one temporary file, and using the target's
  // folder keeps the later move within one file system.
  const std::string temporary = std::string(kTempPrefix) + ids::uuidUpper();
  if (const int error = WorkflowBootstrap::createFileAt(folder, temporary, bytes, mode); error != 0) {
    return std::unexpected(PlanError{"write_failed", "쓰지 못했다(errno " + std::to_string(error) + ")"});
  }
  const int error = ops.install(folder, temporary, name);
  if (error != 0) {
    ::unlinkat(folder, temporary.c_str(), 0);
    // The name was taken after planning, so the newcomer stays and only the temporary file is
    // removed.
    if (error == EEXIST) return std::unexpected(PlanError{"changed", "미리보기 뒤 파일이 생겼다. 덮어쓰지 않았다"});
    return std::unexpected(PlanError{"write_failed", "쓰지 못했다(errno " + std::to_string(error) + ")"});
  }
  ::fsync(folder);
  return {};
}

}  // namespace

// A path without a slash, even the empty one, gives one piece, so the result is never empty and
// back() may be used on it.
std::vector<std::string_view> pathPieces(std::string_view path) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t slash = path.find('/');
    pieces.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return pieces;
}

PlanError symlinkRefusal(std::string_view walked) {
  return {"symlink_in_path", std::string(walked) + "가 심볼릭 링크다(링크를 따라 쓰지 않는다)"};
}

std::string describe(const WriteError& error) {
  if (const PlanError* refusal = std::get_if<PlanError>(&error)) return refusal->message;
  return std::get<files::FileError>(error).describe();
}

std::expected<void, PlanError> checkPath(const fs::path& dir, std::string_view path) {
  auto parts = pieces(path);
  if (!parts) return std::unexpected(parts.error());
  fs::path walked = dir;
  for (std::size_t i = 0; i < parts->size(); ++i) {
    walked /= (*parts)[i];
    const auto type = WorkflowBootstrap::lstat(walked);
    // Nothing can exist below a missing piece, so the walk ends here and a path still to be
    // created passes.
    if (!type) return {};
    // Links are refused before the type checks, also as the last piece; after that the last piece
    // must be a regular file and those before it folders.
    if (*type == fs::file_type::symlink) return std::unexpected(symlinkIn(*parts, i + 1));
    const bool last = i + 1 == parts->size();
    if (last && *type != fs::file_type::regular) return std::unexpected(PlanError{"not_a_regular_file", "파일이 아니다(폴더 등)"});
    if (!last && *type != fs::file_type::directory) return std::unexpected(notFolder(*parts, i + 1));
  }
  return {};
}

std::expected<ReadFile, PlanError> readFile(const fs::path& dir, std::string_view path) {
  if (auto checked = checkPath(dir, path); !checked) return std::unexpected(checked.error());
  // An absent file is a result without bytes, while an empty file has bytes that hold an empty
  // string.
  if (!WorkflowBootstrap::lstat(dir / path)) return ReadFile{};
  const PlanError unreadable{"unreadable", "읽지 못했다"};
  const std::vector<std::string> parts = split(path);
  auto parent = openParent(dir, parts, false);
  // An empty descriptor means a folder vanished after checkPath, which counts as unreadable and
  // not as absent.
  if (!parent || !*parent) return std::unexpected(unreadable);
  ReadFile read;
  read.bytes.emplace();
  if (files::readRegularFileAt(parent->get(), parts.back().c_str(), *read.bytes) != 0) return std::unexpected(unreadable);
  struct stat st{};
  read.mode = ::fstatat(parent->get(), parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? (st.st_mode & 0777) : 0644;
  return read;
}

std::expected<void, WriteError> create(const fs::path& dir, std::string_view path, std::string_view bytes, mode_t mode,
                                       const WorkflowBootstrap::FileOps& ops) {
  auto parts = pieces(path);
  if (!parts) return std::unexpected(parts.error());
  auto parent = openParent(dir, *parts, true);
  if (!parent) return std::unexpected(parent.error());
  return createIn(parent->get(), parts->back(), bytes, mode, ops);
}

std::expected<void, WriteError> replace(const fs::path& dir, std::string_view path,
                                        const std::optional<std::string>& expected, std::string_view bytes, mode_t mode,
                                        const WorkflowBootstrap::FileOps& ops) {
  auto parts = pieces(path);
  if (!parts) return std::unexpected(parts.error());
  auto parent = openParent(dir, *parts, false);
  if (!parent) return std::unexpected(parent.error());
  std::string current;
  const bool read = *parent && files::readRegularFileAt(parent->get(), parts->back().c_str(), current) == 0;
  // With nothing expected, a failed read is taken as absence. create still answers "changed" if
  // the name is taken, so an existing but unreadable file is not overwritten.
  if (!read) {
    if (expected) return std::unexpected(PlanError{"changed", "읽지 못했다"});
    return create(dir, path, bytes, mode, ops);
  }
  // The full bytes are compared, so an edit made since the preview is kept. A file that exists
  // although none was expected is refused too.
  if (!expected || *expected != current) {
    return std::unexpected(PlanError{"changed", "미리보기 뒤 파일이 바뀌었다. 쓰지 않았다"});
  }
  const int folder = parent->get();
  const std::string temporary = std::string(kTempPrefix) + ids::uuidUpper();
  // Mode 0 is what readFile gives for an absent file; used as it is, it would leave a file without
  // any permissions.
  if (WorkflowBootstrap::createFileAt(folder, temporary, bytes, mode == 0 ? 0644 : mode) != 0) {
    return std::unexpected(PlanError{"write_failed", "임시 파일을 만들지 못했다"});
  }
  if (!ops.rename(folder, temporary, parts->back())) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return std::unexpected(PlanError{"write_failed", "바꾸지 못했다"});
  }
  ::fsync(folder);
  return {};
}

Written write(const Plan& plan, const WorkflowBootstrap::FileOps& ops) {
  Written out;
  for (const Item& item : plan.items) {
    if (!writes(item.action)) continue;
    std::expected<void, WriteError> done;
    // Checked again because the tree may have changed since planning, and before create can make
    // any folder.
    if (auto checked = checkPath(plan.dir, item.path); !checked) {
      done = std::unexpected(WriteError(checked.error()));
    } else {
      const std::string_view content = item.after ? std::string_view(*item.after) : std::string_view();
      // replace is given item.whole, the full bytes read while planning; item.before will not do,
      // as planFile leaves it unset for an append.
      done = item.action == Action::create ? create(plan.dir, item.path, content, item.mode, ops)
                                           : replace(plan.dir, item.path, item.whole, content, item.mode, ops);
    }
    if (!done) {
      out.error = item.path + ": " + describe(done.error());
      return out;
    }
    out.written.push_back(item.path);
  }
  return out;
}

}  // namespace quv::workflow::WorkflowInit
