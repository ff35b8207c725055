// The CPU seconds of each run of a piece of work, for this process alone and with the children it reaped (so
// a program it ran on a pty counts too; the kernel's own workers do not).
#pragma once

#include <sys/resource.h>

#include <vector>

namespace quv::bench {

inline double secondsIn(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// CPU seconds so far: this process alone, and with the children it has reaped.
struct CpuSeconds {
  double self = 0;
  double withChildren = 0;
};

inline CpuSeconds cpuSecondsSoFar() {
  rusage self{}, children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  const double own = secondsIn(self.ru_utime) + secondsIn(self.ru_stime);
  return {own, own + secondsIn(children.ru_utime) + secondsIn(children.ru_stime)};
}

// The CPU seconds each run of a side took.
struct CpuPerRun {
  std::vector<double> self;
  std::vector<double> withChildren;
};

template <typename Work>
auto countingCpu(Work work, CpuPerRun& into) {
  return [work, &into] {
    const CpuSeconds before = cpuSecondsSoFar();
    work();
    const CpuSeconds after = cpuSecondsSoFar();
    into.self.push_back(after.self - before.self);
    into.withChildren.push_back(after.withChildren - before.withChildren);
  };
}

}  // namespace quv::bench
