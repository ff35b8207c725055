// Starting quv-update-helper as the app goes: detached in a session of its own (outside the app's child
// groups, so the quit's kill of them spares it), with this process's descriptor as its descriptor 3 and both
// its outputs appended to the update log.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/proc/process_spawn.h"

namespace quv::app {

using Spawner = std::function<std::expected<pid_t, LaunchError>(const ProcessSpec&)>;

struct HelperLaunch {
  std::filesystem::path helper;  // the helper program
  Spawner spawn;                 // nothing: spawnProcess

  // The helper beside `program`, the running program's own file.
  static std::filesystem::path besides(const std::filesystem::path& program);

  // Starts the helper with `arguments`, its output going to `log`; the error's text when it cannot start.
  std::expected<void, std::string> start(const std::vector<std::string>& arguments,
                                         const std::filesystem::path& log) const;
};

}  // namespace quv::app
