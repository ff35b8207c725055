/*
 * Opens the update log and a pidfd of this process, hands both to the helper it spawns and then
 * closes its own copies. The pidfd lets the helper notice when this process ends.
 */
#include "app/updater/helper_launch.h"

#include <unistd.h>

#include <cerrno>

#include "core/update/helper/helper_command.h"
#include "core/update/helper/update_log.h"
#include "engine/proc/process_fd.h"

namespace quv::app {

std::filesystem::path HelperLaunch::besides(const std::filesystem::path& program) {
  return program.parent_path() / helper_command::programName;
}

std::expected<void, std::string> HelperLaunch::start(const std::vector<std::string>& arguments,
                                                     const std::filesystem::path& log) const {
  const int logFd = update_log::open(log);
  if (logFd < 0) return std::unexpected(log.string() + ": " + LaunchError{errno}.describe());
  const int self = process_fd::open(getpid());
  if (self < 0) {
    // Kept before the close below, which may overwrite errno.
    const int code = errno;
    ::close(logFd);
    return std::unexpected("pidfd_open: " + LaunchError{code}.describe());
  }
  ProcessSpec spec{.argv = {helper.string()}, .stdoutFd = logFd, .stderrFd = logFd, .newSession = true,
                   .inheritedFd = self};
  spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
  // Both descriptors are closed here whether or not the spawn worked; a helper that started has
  // its own copies.
  auto started = spawn ? spawn(spec) : spawnProcess(spec);
  ::close(logFd);
  ::close(self);
  if (!started) return std::unexpected(started.error().describe());
  return {};
}

}  // namespace quv::app
