/*
 * Runs git with its standard output on a pipe and cuts what arrives into fields while git is still
 * running. The read loop ends at end of file, at a bound or when the reader stops it; only then is
 * git waited for and its exit turned into the result. Memory holds just the unfinished field and
 * the latest chunk, not the whole output.
 */
#include "engine/policy/permissions/git_query.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/base/files.h"
#include "engine/foundation/git_safe_env.h"
#include "engine/proc/process_run.h"

namespace quv::git_query {
namespace {

// Rounds up, so 0.4 ms left waits 1 ms instead of spinning on 0; a deadline already past gives 0.
int pollMillis(MonoTime deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::system().monotonic()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// What git gets once its output has ended, to exit.
constexpr auto kExitGrace = std::chrono::seconds(1);

}  // namespace

Ran fields(const std::string& folder, const std::vector<std::string>& arguments, char separator, const Bounds& bounds,
           const std::function<bool(std::string_view)>& each) {
  int ends[2];
  // Close-on-exec keeps the write end out of other programs started meanwhile, which would
  // otherwise hold back the end of file.
  if (::pipe2(ends, O_CLOEXEC) != 0) return Ran::unknown;
  files::UniqueFd readEnd(ends[0]);
  files::UniqueFd writeEnd(ends[1]);
  ProcessSpec spec;
  spec.argv = {"git"};
  spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
  spec.searchPath = true;
  spec.cwd = folder;
  spec.env = git_safe_env::apply(currentEnvironment());
  // With these two gone, git looks for the repository from `folder`.
  spec.env->erase("GIT_DIR");
  spec.env->erase("GIT_WORK_TREE");
  spec.stdoutFd = writeEnd.get();
  auto run = ProcessRun::make(std::move(spec));
  if (!run->start()) return Ran::unknown;
  writeEnd.reset();  // the child holds the only write end: its end is our end of file

  std::string pending;
  std::size_t total = 0;
  bool whole = true;  // every byte read and handed over
  char buffer[64 * 1024];
  while (true) {
    pollfd fd{readEnd.get(), POLLIN, 0};
    const int ready = ::poll(&fd, 1, pollMillis(bounds.deadline));
    // A signal only restarts the wait; the time left is worked out anew, so the deadline does not
    // move.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      whole = false;
      break;
    }
    const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<std::size_t>(got);
    // Exactly `bounds.bytes` is allowed; the chunk that goes past it is dropped before any of its
    // fields are handed over.
    if (total > bounds.bytes) {
      whole = false;
      break;
    }
    pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t from = 0;
    // With "a", "b" and an unfinished "c" pending, the first two are handed over and "c" stays for
    // the next chunk. The views point into `pending` and hold only during the call.
    for (std::size_t at; whole && (at = pending.find(separator, from)) != std::string::npos; from = at + 1) {
      whole = each(std::string_view(pending).substr(from, at - from));
    }
    if (!whole) break;
    pending.erase(0, from);
  }
  // Must come before the wait: git may still be running, or blocked on a full pipe no one reads
  // now.
  if (!whole) run->stop(outcome::Cancelled{});
  // With 0.1 s left git still gets 1 s, so a call can outlast the deadline by about that long.
  const auto left = std::max<Duration>(bounds.deadline - Clock::system().monotonic(), kExitGrace);
  const CommandOutcome ended = run->wait(left);
  if (!whole) return Ran::unknown;
  const auto* exited = std::get_if<outcome::Exited>(&ended);
  if (exited == nullptr) return Ran::unknown;
  // Fields may have been handed over before git failed; the caller has to discard them.
  if (exited->status != 0) return Ran::failed;
  // The last field without a separator waits for status 0. Output ending in a separator leaves
  // `pending` empty, so no extra empty field follows.
  if (!pending.empty() && !each(pending)) return Ran::unknown;
  return Ran::done;
}

}  // namespace quv::git_query
