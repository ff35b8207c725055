// Another process's hold on a lock file, as another app instance or the command-line tool would have it:
// util-linux flock run as a child, holding the file until the holder ends, or asked whether it can take it now.
// The command flock runs does not inherit the lock: once flock itself is reaped, the file is free.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace quv::test {

class FlockHolder {
 public:
  // Holds `file` (made, with its folder, when missing) for at most a minute; returns once the child holds it.
  explicit FlockHolder(const std::filesystem::path& file);
  ~FlockHolder();
  FlockHolder(const FlockHolder&) = delete;
  FlockHolder& operator=(const FlockHolder&) = delete;
  // The child started and took the lock.
  bool holding() const { return holding_; }
  // Ends the child and its sleep, and reaps it.
  void end();

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

// Whether a child process could take `file` at once (it lets it go again straight away).
bool childCanTake(const std::filesystem::path& file);

}  // namespace quv::test
