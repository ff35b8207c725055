// Watches one command's process tree and kills it when its resident memory passes a limit (by
// default half of the machine's physical memory); afterwards it gives the notice for the model.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv {

// What the guard reads of the process table and how it signals; the real one reads /proc.
class ProcessProbe {
 public:
  virtual ~ProcessProbe() = default;
  // Process ids whose parent is `pid` (at most 512); empty when they cannot be read.
  virtual std::vector<pid_t> children(pid_t pid) = 0;
  // Resident bytes of one process; 0 when unreadable.
  virtual std::uint64_t residentBytes(pid_t pid) = 0;
  // kill(2): a negative target is a process group.
  virtual void kill(pid_t target, int signo) = 0;

  static std::shared_ptr<ProcessProbe> system();
};

class MemoryGuard final {
 public:
  static std::uint64_t defaultLimit();
  static constexpr std::size_t maxTreeSize = 4096;

  // Starts looking every `every` at the tree of `pid`; no watching when pid <= 0 or limit is 0. The looks
  // run on a thread of their own that shares the probe and the guard's state, so it may outlive the guard.
  MemoryGuard(pid_t pid, std::uint64_t limit, std::chrono::nanoseconds every,
              std::shared_ptr<ProcessProbe> probe = ProcessProbe::system());
  ~MemoryGuard();  // ends the watch
  MemoryGuard(const MemoryGuard&) = delete;
  MemoryGuard& operator=(const MemoryGuard&) = delete;

  // Stops watching without waiting for a look in progress, which then kills nothing (the command has ended,
  // its process ids may already belong to others); a kill already recorded stays.
  void end();
  bool killed() const;
  // The notice after a kill, or nothing.
  std::optional<std::string> note() const;

  // The output with the notice attached (trailing line feeds of the output trimmed first).
  static std::string add(const std::optional<std::string>& note, std::string output);
  // The notice for a tree measured at `used` bytes under `limit`.
  static std::string noteText(std::uint64_t used, std::uint64_t limit);
  // Whole MiB with " MB" below 1 GiB, else GiB with one decimal and " GB".
  static std::string sizeText(std::uint64_t bytes);

  // One look: the tree, its resident sum and, over the limit, the kill. Public for tests.
  void look();
  std::vector<pid_t> tree() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quv
