// The relaunch: once the app has gone (asked to end, then ended by force when it will not), its program is
// started again, detached, as many times as it takes to start, up to three. Every step is one line of the log.
#pragma once

#include <chrono>
#include <filesystem>

#include "core/update/helper/app_process.h"
#include "engine/proc/process_spawn.h"

namespace quv {

struct RelaunchWaits {
  std::chrono::milliseconds quit{20'000};   // for the app to quit by itself
  std::chrono::milliseconds term{10'000};   // after SIGTERM
  std::chrono::milliseconds kill{5'000};    // after SIGKILL
  std::chrono::milliseconds retry{2'000};   // between tries to start the program
  int tries = 3;
};

// The variable that makes a development build relaunch itself shortly after start; the program started here
// never gets it, or it would relaunch for ever.
inline constexpr std::string_view devRelaunchVariable = "QUV_DEVCHECK_RELAUNCH";

// The environment the relaunched program gets: `env` without devRelaunchVariable.
Environment relaunchEnvironment(Environment env);

// Waits for the app, then starts `target` in a session of its own with its standard streams on the null
// device; the exit status of the helper: 0 once it started, 1 when the app would not end or it never started.
int relaunchApp(const AppProcess& app, const std::filesystem::path& target, const RelaunchWaits& waits, int log);

}  // namespace quv
