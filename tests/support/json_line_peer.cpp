/*
 * Runs a child program with pipes on its stdin and stdout and turns its output lines into a
 * growing list of parsed JSON reports. A reader thread fills the list, while callers consume it
 * through a cursor that only moves forward. The lock guards list, cursor and end flag, and the
 * condition variable wakes waiting callers on each new report and at end of output.
 */
#include "support/json_line_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quv::test {

JSONLinePeer::JSONLinePeer(const std::vector<std::string>& argv, const std::string& folder) {
  int in[2];
  int out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipes are close-on-exec; the copies made here are not, so the child keeps just its own
  // two ends.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child lead a new group numbered by its pid, which lets the destructor's kill
  // of -pid_ reach its descendants too.
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  if (failed != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return;
  }
  pid_ = pid;
  stdin_ = in[1];
  reader_ = std::thread([this, fd = out[0]] { readLines(fd); });
}

JSONLinePeer::~JSONLinePeer() {
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  if (stdin_ >= 0) ::close(stdin_);
  // Joined after the kill, because the reader blocks in read until the write end of the pipe is
  // closed.
  if (reader_.joinable()) reader_.join();
}

void JSONLinePeer::readLines(int fd) {
  std::string pending;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t end;
    // One read may bring several lines or part of one; an unfinished tail waits in pending and is
    // dropped if output ends there.
    while ((end = pending.find('\n')) != std::string::npos) {
      auto value = JSONValue::parse(std::string_view(pending).substr(0, end));
      pending.erase(0, end + 1);
      if (!value) continue;
      std::lock_guard g(lock);
      all_.push_back(std::move(*value));
      changed_.notify_all();
    }
  }
  ::close(fd);
  std::lock_guard g(lock);
  ended_ = true;
  changed_.notify_all();
}

void JSONLinePeer::command(const JSONValue& order) {
  const std::string line = order.jsonString() + "\n";
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(stdin_, rest.data(), rest.size());
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::optional<JSONValue> JSONLinePeer::next(const std::string& event, std::chrono::milliseconds wait) {
  std::unique_lock g(lock);
  // Fixed once, so reports of other events don't prolong the wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // With reports a, b, c, next("b") leaves taken_ at 2, and a later next("a") won't return the
    // first one. Draining before the ended_ check still delivers what an exited program had
    // reported.
    while (taken_ < all_.size()) {
      const JSONValue& report = all_[taken_++];
      const JSONValue* kind = report.find("event");
      if (kind && kind->asString() && *kind->asString() == event) return report;
    }
    if (ended_) return std::nullopt;
    if (changed_.wait_until(g, deadline) == std::cv_status::timeout && taken_ >= all_.size()) return std::nullopt;
  }
}

std::vector<JSONValue> JSONLinePeer::seen() const {
  std::lock_guard g(lock);
  return all_;
}

}  // namespace quv::test
