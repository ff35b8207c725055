// A writer program's chosen kill point: the program SIGKILLs itself at one step of putting files in place.
// Point 2k stops it just before its k-th step (counted from 0; every rename or install is one), with that
// step's temporary file written, and point 2k+1 just after it. A point past the last step lets it end.
#pragma once

#include <signal.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "engine/workflow/init/bootstrap_writer.h"

namespace quv::workflow::test {

class KillPoint {
 public:
  // The point a program argument names; none for a missing argument (-1).
  static long parse(const char* text) { return text == nullptr ? -1 : std::strtol(text, nullptr, 10); }

  // `onStep` runs before each step, before the point is looked at.
  explicit KillPoint(long point, std::function<void()> onStep = {}) : point_(point), onStep_(std::move(onStep)) {
    const WorkflowBootstrap::FileOps plain;
    ops_.rename = [this, plain](int at, const std::string& from, const std::string& to) {
      before();
      const bool done = plain.rename(at, from, to);
      mark();
      return done;
    };
    ops_.install = [this, plain](int at, const std::string& from, const std::string& to) {
      before();
      const int error = plain.install(at, from, to);
      mark();
      return error;
    };
  }
  KillPoint(const KillPoint&) = delete;
  KillPoint& operator=(const KillPoint&) = delete;

  // The file operations to write with.
  const WorkflowBootstrap::FileOps& ops() const { return ops_; }

 private:
  void before() {
    if (onStep_) onStep_();
    mark();
  }
  void mark() {
    if (passed_++ == point_) ::raise(SIGKILL);
  }

  long point_;
  long passed_ = 0;
  std::function<void()> onStep_;
  WorkflowBootstrap::FileOps ops_;
};

}  // namespace quv::workflow::test
