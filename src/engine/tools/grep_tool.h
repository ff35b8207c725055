// GrepTool: the read-only "Grep" tool, which searches the text files below a folder (or one file) line
// by line with an ICU regular expression and answers with matching lines, counts or file names.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/tool.h"

namespace quv {

class GrepTool final : public Tool {
 public:
  static constexpr std::int64_t defaultHeadLimit = 250;
  static constexpr std::size_t maxFileBytes = 1048576;
  static constexpr std::size_t binaryProbeBytes = 8192;
  static constexpr std::chrono::milliseconds defaultPatternTimeLimit{2000};

  // Threads that search files side by side: one per processor, at most eight.
  static unsigned defaultWorkers();

  // `patternTimeLimit` bounds the search of one file, so a runaway pattern cannot hang a call: a file
  // that runs out of time is named in a closing note and the others' entries stay. With one worker,
  // files are searched on the caller's thread.
  explicit GrepTool(std::chrono::milliseconds patternTimeLimit = defaultPatternTimeLimit,
                    unsigned workers = defaultWorkers())
      : patternTimeLimit_(patternTimeLimit), workers_(workers) {}

  // Every automaton of a search is built before its first file, so that each search takes one path
  // whatever the timing: for tests that check each automaton. Otherwise files do not wait for the slower
  // ones.
  void buildAutomataFirst(bool first) { automataFirst_ = first; }

  ToolSpec spec() const override;
  bool isReadOnly() const override { return true; }
  bool parallelSafe() const override { return true; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;

  // The lines of a searchable text file (CRLF ends count as LF ends, ill-formed UTF-8 replaced), or
  // nothing when the file is to be skipped: not a regular file, over 1 MiB, unreadable or binary.
  static std::optional<std::vector<std::string>> lines(const std::string& path);

  // The searchable text of a file in `text`, without the splitting; false when the file is to be
  // skipped. `text` is reused between calls to save allocations. `listedRegular`: a folder listing has
  // just seen a regular file at `path` (not a link), so it is opened without looking first, and not at
  // all if a link has taken its place.
  static bool readText(const std::string& path, std::string& text, bool listedRegular = false);

 private:
  std::chrono::milliseconds patternTimeLimit_;
  unsigned workers_;
  bool automataFirst_ = false;
};

}  // namespace quv
