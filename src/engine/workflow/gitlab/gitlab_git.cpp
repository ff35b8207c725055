#include "engine/workflow/gitlab/gitlab_git.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "engine/proc/process_run.h"
#include "engine/workflow/gitlab/gitlab_discovery.h"

namespace quv::workflow::gitlab {
namespace {

constexpr int kPollMillis = 100;  // how often a running git looks at its stop request

// Drains one pipe end into `into`; false once it has reached its end (or failed).
bool drain(int fd, std::string& into) {
  char buffer[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

}  // namespace

std::optional<std::filesystem::path> gitProgram(const Environment& environment) {
  std::vector<std::string> folders;
  if (auto path = environment.find("PATH"); path != environment.end()) folders = pathPieces(path->second);
  folders.push_back("/usr/bin");
  return find("git", folders);
}

std::expected<GitOutput, GitError> git(const std::vector<std::string>& args,
                                       const std::optional<std::filesystem::path>& directory, Environment environment,
                                       std::stop_token stop) {
  const auto program = gitProgram(environment);
  if (!program) return std::unexpected(GitError{GitError::Kind::notFound, "git: not found on PATH or in /usr/bin"});
  if (stop.stop_requested()) return std::unexpected(GitError{GitError::Kind::cancelled, "git: cancelled"});

  int outEnds[2];
  int errEnds[2];
  if (::pipe2(outEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return std::unexpected(GitError{GitError::Kind::notStarted, "git: " + files::errorText(errno)});
  }
  files::UniqueFd outRead(outEnds[0]);
  files::UniqueFd outWrite(outEnds[1]);
  if (::pipe2(errEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return std::unexpected(GitError{GitError::Kind::notStarted, "git: " + files::errorText(errno)});
  }
  files::UniqueFd errRead(errEnds[0]);
  files::UniqueFd errWrite(errEnds[1]);
  // The child's ends must block: git does not expect a non-blocking standard output.
  ::fcntl(outWrite.get(), F_SETFL, 0);
  ::fcntl(errWrite.get(), F_SETFL, 0);

  ProcessSpec spec;
  spec.argv = {program->string()};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  if (directory) spec.cwd = *directory;
  spec.env = gitEnvironment(std::move(environment));
  spec.stdoutFd = outWrite.get();
  spec.stderrFd = errWrite.get();
  auto process = ProcessRun::make(std::move(spec));
  const auto started = process->start();
  outWrite.reset();
  errWrite.reset();
  if (!started) return std::unexpected(GitError{GitError::Kind::notStarted, "git: " + started.error().describe()});

  GitOutput output;
  bool cancelled = false;
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    if (!cancelled && stop.stop_requested()) {
      cancelled = true;
      process->stop(outcome::Cancelled{});
    }
    pollfd ends[2] = {{outOpen ? outRead.get() : -1, POLLIN, 0}, {errOpen ? errRead.get() : -1, POLLIN, 0}};
    const int ready = ::poll(ends, 2, kPollMillis);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (outOpen && ends[0].revents != 0) outOpen = drain(outRead.get(), output.out);
    if (errOpen && ends[1].revents != 0) errOpen = drain(errRead.get(), output.err);
  }
  const CommandOutcome ended = process->wait(longestSleep, cancelled ? std::stop_token{} : stop);
  if (cancelled || std::holds_alternative<outcome::Cancelled>(ended)) {
    return std::unexpected(GitError{GitError::Kind::cancelled, "git: cancelled"});
  }
  const auto* exited = std::get_if<outcome::Exited>(&ended);
  if (!exited) return std::unexpected(GitError{GitError::Kind::notStarted, "git: did not end on its own"});
  output.status = exited->status;
  return output;
}

}  // namespace quv::workflow::gitlab
