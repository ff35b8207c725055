// PromptQueue: the prompts that arrive for a session while its run is busy, oldest first. The app fills
// it; the run takes one at a time at every turn start; texts are kept exactly as given.
#pragma once

#include <mutex>
#include <utility>
#include <optional>
#include <string>
#include <vector>

namespace quv {

class PromptQueue final {
 public:
  std::vector<std::string> snapshot() const;
  void append(std::string text);
  std::optional<std::string> pop();
  std::vector<std::string> takeAll();
  void set(std::vector<std::string> items);

 private:
  mutable std::mutex lock;
  std::vector<std::string> items_;
};

}  // namespace quv
