// TimingFile: the timing log's file writer. Lines are handed to the serial queue "quv.timing.file", so the
// caller never waits for the disk; each is appended with one write, so lines from many threads never mix.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/base/serial_queue.h"

namespace quv {

class TimingFile {
 public:
  static constexpr std::string_view queueName = "quv.timing.file";
  static constexpr std::string_view fileName = "timing.log";

  // Appends to `path`; its folder is made (0700, with the folders above it) when it is missing.
  explicit TimingFile(std::filesystem::path path);
  // Writes every line already handed in before it returns.
  ~TimingFile() = default;

  const std::filesystem::path& path() const { return path_; }
  // Queues the line and a line feed. A link in the file's place is never written through; errors are
  // dropped (the log is a diagnostic, never a reason to fail).
  void write(std::string line);
  // Waits until every line handed in so far is on disk.
  void drain();

 private:
  void append(const std::string& bytes) const;

  std::filesystem::path path_;
  SerialQueue queue_;  // last: destroyed (drained) first
};

}  // namespace quv
