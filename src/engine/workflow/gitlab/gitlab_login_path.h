// The PATH the user's login shell builds, read once per process: GUI sessions often start quv with a
// short PATH that lacks the folders the user's shell profile adds (where glab usually lives). The shell
// runs as `<shell> -l -c 'printf %s "$PATH"'` with no input and no error output, for at most 5 seconds.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/clock.h"
#include "engine/proc/process_spawn.h"

namespace quv::workflow::gitlab {

struct LoginShellSetup {
  Environment environment;                  // what the shell inherits; its SHELL names the shell
  std::optional<std::string> accountShell;  // the account's shell, tried when SHELL names none
  std::shared_ptr<Clock> clock;             // the wait for the shell runs on it
};

// How long the shell may take before it is ended and the PATH counts as empty.
inline constexpr std::chrono::seconds loginShellWait{5};

// Runs the login shell of `setup` (login_shell::shell's choice) and gives what it printed, trimmed of
// white space and line breaks, ill-formed UTF-8 replaced. The empty text when it cannot start, prints
// nothing or is still running after loginShellWait on the setup's clock: then its process group is ended
// (SIGTERM, then SIGKILL after a grace) and reaped before this returns.
std::string readLoginShellPath(const LoginShellSetup& setup);

// readLoginShellPath of this process's environment, account shell and real clock, worked out on first use
// and kept for the rest of the process (also when it is empty). Concurrent first uses wait for the one
// shell; the first use may block for up to loginShellWait.
std::string loginShellPath();
// Forgets the kept value; the next use computes it from `setup` (nothing: from this process's own).
void resetLoginShellPathForTests(std::optional<LoginShellSetup> setup = std::nullopt);

}  // namespace quv::workflow::gitlab
