// A logger that keeps every line it is given, for tests that check what was logged.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/system_log.h"

namespace quv::test {

class RecordingLog final : public Logger {
 public:
  void info(std::string_view line) override {
    std::lock_guard guard(lock_);
    lines_.emplace_back(line);
  }
  std::vector<std::string> lines() const {
    std::lock_guard guard(lock_);
    return lines_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

}  // namespace quv::test
