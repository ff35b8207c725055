// Crash tests of the init writers: a child program that writes into a folder, started, let run until it says
// "ready" (on its standard output, just before it writes), then SIGKILLed at a random point of its write.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace quv::workflow::test {

// The program started with the folder as its one argument, once it has said "ready"; none when it could not
// start.
std::optional<pid_t> startReadyChild(const char* program, const std::filesystem::path& dir);
// The child's wait status.
int waitForChild(pid_t pid);

// One run to the end times the write (and must exit 0, then `whole(dir)` holds); then `runs` runs, each in a
// fresh folder given `prepare(dir)` first, killed after a random delay within about that time, and judged by
// `judge(dir, run)`.
void killAtRandomPoints(const char* program, int runs, const std::function<void(const std::filesystem::path&)>& prepare,
                        const std::function<void(const std::filesystem::path&)>& whole,
                        const std::function<void(const std::filesystem::path&, int run)>& judge);

}  // namespace quv::workflow::test
