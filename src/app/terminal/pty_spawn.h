// Starting a program on a new pseudo-terminal: the child leads a session of its own whose controlling
// terminal is the pty, with the pty on its standard streams and no other descriptor. The master is
// close-on-exec, so no later child of ours holds the terminal open.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "engine/base/files.h"
#include "engine/proc/process_spawn.h"

namespace quv::app {

using files::UniqueFd;

struct PtySpec {
  std::string program;                   // the path executed
  std::string argv0;                     // the child's argv[0]; empty: `program`
  std::vector<std::string> arguments;    // after argv[0]
  std::vector<std::string> environment;  // "NAME=value", the whole environment
  std::string directory;                 // empty: this process's folder
  int rows = 24;
  int columns = 80;
};

struct PtyChild {
  UniqueFd master;  // non-blocking, close-on-exec
  pid_t pid = -1;
};

// A winsize value clamped to 1..65535.
std::uint16_t ptySide(int value);

// Starts the child and waits until it has executed the program; a failure before that (no such folder, not
// executable…) comes back with the child's errno, and the child is reaped.
std::expected<PtyChild, LaunchError> spawnInPty(const PtySpec& spec);

}  // namespace quv::app
