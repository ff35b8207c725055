/*
 * Checks the names and the folder, opens the folder once and does the lookups, the trade and the
 * sync through that one descriptor, so a folder renamed meanwhile cannot divert a later step.
 */
#include "core/update/helper/folder_exchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/base/files.h"

namespace quv::folder_exchange {
namespace {

bool oneEntry(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

int refuse(int errors, const std::string& why) {
  const std::string line = "quv-update-helper: exchange: " + why + "\n";
  (void)files::writeAll(errors, line);
  return 1;
}

}  // namespace

int exchange(const std::filesystem::path& folder, std::string_view first, std::string_view second, int errors) {
  if (!oneEntry(first) || !oneEntry(second) || first == second) {
    return refuse(errors, "two different names of entries in the folder are needed");
  }
  if (!folder.is_absolute()) return refuse(errors, folder.string() + ": the folder must be an absolute path");
  // O_NOFOLLOW refuses a symbolic link as the last component of the folder's path.
  files::UniqueFd at(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!at) return refuse(errors, folder.string() + ": " + files::errorText(errno));
  const std::string a(first);
  const std::string b(second);
  for (const std::string& name : {a, b}) {
    struct stat there {};
    // Looking first lets the message name the entry that is absent. A symbolic link counts as an
    // entry itself, even when its target is gone.
    if (::fstatat(at.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
      return refuse(errors, (folder / name).string() + ": " + files::errorText(errno));
    }
  }
  if (::renameat2(at.get(), a.c_str(), at.get(), b.c_str(), RENAME_EXCHANGE) != 0) {
    return refuse(errors, a + " and " + b + ": " + files::errorText(errno));
  }
  // On the disk soon; the trade itself is done whatever this says.
  (void)::fsync(at.get());
  return 0;
}

}  // namespace quv::folder_exchange
