// The command line of quv-update-helper, which the app starts detached as it goes (its process descriptor
// as descriptor 3, both outputs appended to the update log):
//
//   quv-update-helper relaunch <program> [--quit-wait MS] [--term-wait MS] [--kill-wait MS] [--retry-wait MS]
//   quv-update-helper auto-install <program> <data folder> <version> --key <key>... [--quit-wait MS]
//
// and, run by scripts/install (no app, no log), the one-step trade of two entries of a folder:
//
//   quv-update-helper exchange <folder> <name> <name>
//
// The waits default to the helper's own limits; tests give shorter ones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quv::helper_command {

inline constexpr std::string_view programName = "quv-update-helper";
inline constexpr std::string_view relaunchName = "relaunch";
inline constexpr std::string_view autoInstallName = "auto-install";

// Runs the command with the app's descriptor `appFd` and the log on `log`; the process's exit status
// (2 for a command line it does not understand).
int run(const std::vector<std::string>& arguments, int appFd, int log);

}  // namespace quv::helper_command
