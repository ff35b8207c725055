/*
 * Moves an item into a trash folder by a rename, leaving beside it a small text record of its old
 * path and the deletion time. The record is created first and is what claims a name; only once it
 * is fully written and closed does the item move. A failure after the claim removes the record
 * again, then either tries the next numbered name or returns the error. The only state is the
 * trash's root path, so calls coordinate through the file system alone.
 */
#include "engine/session/trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

namespace quv {
namespace {

files::FileError failure(int code, const std::filesystem::path& path, std::string_view op) {
  return files::FileError{code, path, fmt::format("{}: {}", op, std::strerror(code))};
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// The n-th candidate name: the item's own name first, then "<name>.2", "<name>.3", …
std::string candidate(const std::string& name, int n) {
  return n == 1 ? name : fmt::format("{}.{}", name, n);
}

}  // namespace

Trash Trash::home() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return Trash(std::filesystem::path(data) / "Trash");
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home && home[0] == '/' ? std::filesystem::path(home) : std::filesystem::path("/");
  return Trash(base / ".local" / "share" / "Trash");
}

std::function<std::expected<void, files::FileError>(const std::filesystem::path&)> Trash::discarder() const {
  // The lambda holds its own copy of the trash, so it stays usable after this object is gone.
  return [trash = *this](const std::filesystem::path& item) -> std::expected<void, files::FileError> {
    auto moved = trash.put(item);
    if (!moved) return std::unexpected(moved.error());
    return {};
  };
}

std::string Trash::encodePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  // Bytes are taken as unsigned so that those above 0x7F format as two hex digits: "/a é" in UTF-8
  // becomes "/a%20%C3%A9". A line feed becomes %0A, which keeps the Path entry on one line.
  for (unsigned char c : path) {
    if (unreserved(c) || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::string Trash::deletionDate(WallTime t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&secs, &local);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
}

std::expected<std::filesystem::path, files::FileError> Trash::put(const std::filesystem::path& item,
                                                                  WallTime now) const {
  std::error_code ec;
  std::filesystem::path source = std::filesystem::absolute(item, ec).lexically_normal();
  // A trailing slash leaves the filename empty: "/tmp/x/" becomes "/tmp/x" here. The root "/" is
  // its own parent, so its name stays empty and is refused below.
  if (!source.has_filename()) source = source.parent_path();
  std::string name = source.filename().string();
  if (ec || name.empty() || name == "." || name == "..") {
    return std::unexpected(failure(EINVAL, item, "trash"));
  }
  struct stat st {};
  // A missing item fails here, before any folder is made or name claimed; a dangling link still
  // counts as present.
  if (::lstat(source.c_str(), &st) != 0) return std::unexpected(failure(errno, source, "lstat"));

  std::filesystem::path filesDir = root_ / "files";
  std::filesystem::path infoDir = root_ / "info";
  for (const auto& dir : {filesDir, infoDir}) {
    if (auto made = files::ensureFolder(dir, 0700); !made) return std::unexpected(made.error());
  }

  std::string info = fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", encodePath(source.string()),
                                 deletionDate(now));
  // The info file is claimed first with O_EXCL: it reserves the name against other trashers.
  for (int n = 1; n < 10000; ++n) {
    std::string trashed = candidate(name, n);
    std::filesystem::path infoPath = infoDir / (trashed + ".trashinfo");
    std::filesystem::path target = filesDir / trashed;
    auto claimed = files::openNoFollow(infoPath, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (!claimed) {
      if (claimed.error().code == EEXIST) continue;
      return std::unexpected(claimed.error());
    }
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {
      // A stray item without its info file still owns the name.
      ::unlink(infoPath.c_str());
      continue;
    }
    std::string_view rest = info;
    while (!rest.empty()) {
      ssize_t wrote = ::write(claimed->get(), rest.data(), rest.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        // The code is saved before the unlink, which may overwrite errno. A write that took
        // nothing sets no errno, so it is reported as EIO.
        int err = wrote < 0 ? errno : EIO;
        ::unlink(infoPath.c_str());
        return std::unexpected(failure(err, infoPath, "write"));
      }
      rest.remove_prefix(static_cast<std::size_t>(wrote));
    }
    claimed->reset();
    // The kernel refuses to replace a target that appeared after the check above; that EEXIST
    // drops the claim and moves on to the next number.
    int moved = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && errno == EINVAL) moved = ::rename(source.c_str(), target.c_str());  // no NOREPLACE here
    if (moved != 0) {
      int err = errno;
      ::unlink(infoPath.c_str());
      if (err == EEXIST) continue;
      return std::unexpected(failure(err, source, "rename"));
    }
    return target;
  }
  // Reached when all 9999 candidates, from the plain name to "<name>.9999", were taken.
  return std::unexpected(failure(EEXIST, filesDir / name, "trash"));
}

}  // namespace quv
