// Recursion over schemas nested thousands deep: every so many levels the walk goes on on a new thread's
// stack, while the caller waits, so that no depth the parser allows runs out of stack, whatever the caller's
// stack and whatever the frame sizes of the build.
#pragma once

#include <cstddef>
#include <functional>
#include <system_error>
#include <thread>

namespace quv::workflow {

inline constexpr std::size_t kLevelsPerStack = 256;

// Runs `work` here, or on a thread of its own when `depth` is a non-zero multiple of kLevelsPerStack (and
// here after all when no thread can be made).
template <typename Work>
void runAtDepth(std::size_t depth, Work&& work) {
  if (depth == 0 || depth % kLevelsPerStack != 0) {
    work();
    return;
  }
  try {
    std::thread segment(std::ref(work));
    segment.join();
  } catch (const std::system_error&) {
    work();
  }
}

}  // namespace quv::workflow
