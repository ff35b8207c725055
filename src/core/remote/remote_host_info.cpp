/*
 * Finds the host's port and token by checking host.json by its path, then its folder, then the
 * opened file, and only then parsing the text. The first failed check returns, so a Problem names
 * the earliest one. From the open onwards every failure is reported as unreadable.
 */
#include "core/remote/remote_host_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/files.h"
#include "engine/json/json_value.h"

namespace quv {

std::string RemoteHostInfo::defaultDir(std::string_view home) { return std::string(home) + "/.quv/remote"; }

std::expected<RemoteHostInfo, RemoteHostInfo::Problem> RemoteHostInfo::read(std::string_view dir) {
  const std::string path = std::string(dir) + "/host.json";
  const uid_t me = ::getuid();
  struct stat file{};
  // lstat looks at a link itself, so a symlinked host.json ends as notRegular below. Any lstat
  // failure, not just an absent file, counts as missing.
  if (::lstat(path.c_str(), &file) != 0) return std::unexpected(Problem::missing);
  if (!S_ISREG(file.st_mode)) return std::unexpected(Problem::notRegular);
  // No group or other bit may be set: 0600 passes, while 0640 & 077 leaves 040 and is refused.
  if ((file.st_mode & 077) != 0) return std::unexpected(Problem::notPrivate);
  if (file.st_uid != me) return std::unexpected(Problem::notMine);
  struct stat folder{};
  // For the folder only the write bits count, since write access there is what lets others replace
  // the file: 0755 passes, 0775 does not.
  if (::lstat(std::string(dir).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || (folder.st_mode & 022) != 0 ||
      folder.st_uid != me) {
    return std::unexpected(Problem::folderNotPrivate);
  }

  // What is opened must be the file just checked: no link is followed, a FIFO does not block the open,
  // and the open file's own status is checked again.
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened{};
  if (!fd || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != file.st_dev ||
      opened.st_ino != file.st_ino || (opened.st_mode & 077) != 0 || opened.st_uid != me) {
    return std::unexpected(Problem::unreadable);
  }
  std::string text;
  char chunk[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(Problem::unreadable);
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    // Checked after each chunk, so at most 8,192 bytes beyond the limit are held; a file of
    // exactly 65,536 bytes still passes.
    if (text.size() > maxFileBytes) return std::unexpected(Problem::unreadable);
  }

  auto json = JSONValue::parse(text);
  if (!json || !json->isObject()) return std::unexpected(Problem::unreadable);
  RemoteHostInfo info;
  const JSONValue* port = json->find("port");
  const auto portNumber = port ? port->intValue() : std::nullopt;
  if (!portNumber || *portNumber <= 0 || *portNumber >= 65536) return std::unexpected(Problem::unreadable);
  info.port = static_cast<int>(*portNumber);
  const JSONValue* token = json->find("token");
  if (!token || !token->asString() || token->asString()->empty()) return std::unexpected(Problem::unreadable);
  info.token = *token->asString();
  // Unlike port and token, a pid that is absent or has no integer value does not fail the read.
  if (const JSONValue* pid = json->find("pid")) info.pid = pid->intValue().value_or(0);
  return info;
}

}  // namespace quv
