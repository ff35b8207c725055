// Loop jobs carried across an update restart: before quitting the app writes each session's running loops
// to "<home>/.quv/loop/restart-<session>.json"; after the relaunch it takes each file (read, then deleted)
// and puts the loops back with LoopJobs::restore. Not a general store of loops: a file is used at most once.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/goals/loop_jobs.h"

namespace quv::loop_restart {

// One entry read back.
struct Saved {
  double every = 0;  // seconds
  std::string prompt;
  WallTime until;
  std::int64_t runs = 0;
  WallTime next;
  friend bool operator==(const Saved&, const Saved&) = default;
};

struct Error {
  enum class Kind {
    file,     // a refused session id, or a folder or file operation that failed
    json,     // the file is not JSON
    notList,  // the file is JSON but not an array of objects
  };
  Kind kind = Kind::file;
  std::string message;
  std::string describe() const { return message; }
};

// The session's restart file. A session id that could leave the loop folder is refused.
std::expected<std::filesystem::path, Error> file(const std::filesystem::path& home, std::string_view session);
// Saves the jobs (an empty list writes nothing and leaves an older file alone). The file is replaced
// atomically with mode 0600 in a 0700 folder, and never through a symbolic link.
std::expected<void, Error> write(const std::vector<LoopJobs::Job>& jobs, const std::filesystem::path& home,
                                 std::string_view session);
// The saved entries in file order, or nothing when the session has no readable file. The file is deleted
// before it is parsed, so a broken one is not read twice; unusable entries are skipped.
std::expected<std::optional<std::vector<Saved>>, Error> take(const std::filesystem::path& home,
                                                             std::string_view session);
// The sessions that have a restart file, sorted.
std::vector<std::string> sessions(const std::filesystem::path& home);

// The notice after the relaunch, nothing below 1: "↻ 3 loops go on after the restart (/loop list)".
std::optional<std::string> resumed(std::int64_t count);
// What the restart notice before quitting appends: "" for 0, else " with its 2 loops".
std::string note(std::int64_t count);

}  // namespace quv::loop_restart
