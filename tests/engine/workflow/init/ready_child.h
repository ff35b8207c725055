// Crash tests of the workflow writers: a child program that writes into a folder, started, let run until it says
// "ready" (on its standard output, just before it writes), then killed during its write: at one of its chosen
// kill points (programs/kill_point.h), or by a SIGKILL after a random delay.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quv::workflow::test {

// The program started with the folder as its first argument and the kill point, when there is one, as its
// second, once it has said "ready"; none when it could not start.
std::optional<pid_t> startReadyChild(const char* program, const std::filesystem::path& dir,
                                     std::optional<long> killPoint = std::nullopt);
// The child's wait status.
int waitForChild(pid_t pid);

// The paths below `dir` whose last piece starts like a workflow writer's temporary file (".quv-init-",
// ".quv-bootstrap-", ".quv-record-") or a seal's waiting lock (".quv-seal-").
std::vector<std::string> leftoversIn(const std::filesystem::path& dir);
// Runs the program once more in `dir`, to its end, then gives leftoversIn(dir).
std::vector<std::string> leftoversAfterOneMoreRun(const char* program, const std::filesystem::path& dir);

struct KillRuns {
  int chosen = 200;  // runs killed at the program's kill points, taken in turn
  int random = 20;   // runs killed after a random delay within about one whole write's time
};

// One run to the end times the write (it must exit 0, then `whole(dir)` holds). Then runs, each in a fresh
// folder given `prepare(dir)` first and judged by `judge(dir, run)` (from several threads): the program killed
// at its kill points in turn (the first point past its last step, found on the way, is a run to the end, judged
// by `whole`), then after random delays; after the first round of points a few runs go at once. Gives the
// number of runs that were killed.
int killWhileWriting(const char* program, KillRuns runs, const std::function<void(const std::filesystem::path&)>& prepare,
                     const std::function<void(const std::filesystem::path&)>& whole,
                     const std::function<void(const std::filesystem::path&, int run)>& judge);

}  // namespace quv::workflow::test
