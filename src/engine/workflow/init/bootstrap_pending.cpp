#include "engine/workflow/init/bootstrap_pending.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "engine/workflow/init/bootstrap_files.h"
#include "engine/workflow/init/bootstrap_seal.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow::WorkflowBootstrap {
namespace {

// The binding_digest the waiting lock names; empty when there is none to read.
std::string waitingFor(const std::filesystem::path& dir) {
  const std::optional<std::string> bytes = readSealFile(dir, pendingPath);
  if (!bytes) return {};
  const auto decoded = JSONV::decode(*bytes);
  if (!decoded || decoded->object() == nullptr) return {};
  const JV* named = (*decoded->object())["binding_digest"];
  return named != nullptr && named->string() != nullptr ? *named->string() : std::string();
}

}  // namespace

bool cutShort(const std::filesystem::path& dir, std::string_view binding) {
  const std::string named = waitingFor(dir);
  if (named.empty() || lstat(dir / lockPath)) return false;
  const auto decoded = JSONV::decode(binding);
  if (!decoded || decoded->object() == nullptr) return false;
  return digest(*decoded) == named;
}

void takeBack(const std::filesystem::path& dir) {
  const files::UniqueFd folder = openFolderAt(AT_FDCWD, dir / protected_files::workflow::packFolder);
  if (!folder) return;
  const std::string pending(pendingName);
  struct stat there {};
  if (::fstatat(folder.get(), pending.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return;
  // The half first: a kill between the two removals leaves a waiting lock alone, which is no seal at all.
  if (const std::optional<std::string> binding = readSealFile(dir, bindingPath); binding && cutShort(dir, *binding)) {
    const std::string name = std::filesystem::path(bindingPath).filename().string();
    ::unlinkat(folder.get(), name.c_str(), 0);
  }
  ::unlinkat(folder.get(), pending.c_str(), 0);
  ::fsync(folder.get());
}

}  // namespace quv::workflow::WorkflowBootstrap
