// WorkgroupHandover: the last round reports of the orchestrator sessions of one folder, kept in
// ~/.quv/workgroup/loop-<folder key>.handover.json (oldest first, at most three), and the Korean block that hands
// them to the next session's first round.
//
// Saves of one file are serialised within the process (load, append and write under a lock per file) and each
// write goes through a fresh temporary file renamed into place, so a reader never sees a torn file; across
// processes only the holder of the folder's loop lock runs rounds.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"

namespace quv {

class WorkgroupHandover {
 public:
  static constexpr std::size_t keep = 3;
  static constexpr std::size_t cap = 1500;  // UTF-8 bytes of a report before it is cut

  struct Entry {
    std::string session;
    WallTime at;
    std::string report;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  explicit WorkgroupHandover(std::filesystem::path home) : home_(std::move(home)) {}

  std::filesystem::path path(std::string_view folder) const;
  // Oldest first; empty when the file is missing, unreadable or holds anything but a list of entries.
  std::vector<Entry> load(std::string_view folder) const;
  // Adds a report (trimmed, and cut past `cap` bytes); an empty report writes nothing. Failures are dropped.
  void save(std::string_view report, std::string_view folder, std::string_view session, WallTime now) const;
  // The block for `session` about to start its rounds in `folder`; empty when there is nothing, or when the
  // newest report is the session's own and `force` is not set. Times are shown in `timeZone` (an ICU zone id).
  std::string text(std::string_view folder, std::string_view session, bool force, std::string_view timeZone) const;

  // The report as stored: trimmed of white space and line breaks, and past `cap` bytes cut back to a character
  // boundary with " …" after it.
  static std::string trimmed(std::string_view report);
  // "yyyy-MM-ddTHH:mm:ss.SSSZ" in UTC.
  static std::string stamp(WallTime at);
  // An internet date-time with "Z" or an offset, with or without a fraction of seconds.
  static std::optional<WallTime> parse(std::string_view text);

 private:
  std::filesystem::path home_;
};

}  // namespace quv
