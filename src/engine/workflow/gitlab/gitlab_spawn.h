// One git or glab child: started through proc in a process group of its own with exactly the given
// environment, its standard input written and both outputs read by one poll loop as the child goes, so no
// amount of output or input can deadlock against it.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/proc/process_spawn.h"
#include "engine/workflow/gitlab/gitlab_output.h"

namespace quv::workflow::gitlab {

// Runs `program` (an absolute path) with `args` and waits for its end. `input`: nothing gives the null
// device, bytes a pipe that is closed once they are written (at once for zero bytes); a child that stops
// reading early loses the rest, and no SIGPIPE reaches this process. A stop (also one requested before the
// call) sends SIGTERM to the group and SIGKILL after options.killGrace; once the child ended, output is read
// for at most options.drainLimit more. A child that cannot start gives `failed` "실행하지 못했다".
std::expected<Output, Failure> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     const std::optional<std::string>& input,
                                     const std::optional<std::filesystem::path>& directory, Environment environment,
                                     std::stop_token stop, const RunOptions& options = {});

}  // namespace quv::workflow::gitlab
