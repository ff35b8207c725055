// The lines of a child's standard output (or of a session's own messages), queued for one reader at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/base/clock.h"

namespace quv {

class LineQueue final {
 public:
  // The next line; nothing once the output has ended and every line is taken, or at once when `stop` is
  // requested while waiting (lines already queued are still handed out to a stopped caller).
  std::optional<std::string> next(std::stop_token stop = {});
  // The same, giving nothing also once `deadline` has passed with no line.
  std::optional<std::string> next(std::stop_token stop, MonoTime deadline);

  // Raw bytes cut into lines at LF; lines made only of spaces, tabs and CRs are dropped, a CR before the
  // LF stays. The search goes on from where the last call left it, so one long line fed in pieces is linear.
  void feed(std::string_view bytes);
  // One whole line, unchanged and never dropped.
  void push(std::string line);
  // The output has ended: bytes after the last LF become a last line as they are.
  void end();

 private:
  mutable std::mutex lock;
  std::condition_variable_any changed_;
  std::deque<std::string> lines_;
  std::string partial_;
  std::size_t scanned_ = 0;  // bytes of partial_ already searched for LF
  bool ended_ = false;
};

}  // namespace quv
