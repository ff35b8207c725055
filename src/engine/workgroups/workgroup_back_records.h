// Kept members: the started members of each orchestrator session, saved in ~/.quv/workgroup so that they
// survive the app quitting or relaunching itself ("members-<id>.json", kept current while they run, and
// "restart-<id>.json", written just before a relaunch and read once), and the texts of their restart.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/session/session_event.h"
#include "engine/workgroups/workgroup_back.h"

namespace quv::workgroup_back {

// One started member to restart: the member and the id of its own session.
struct Kept {
  Member member;
  std::string resume;
  JSONValue toJSON() const;
  static std::optional<Kept> fromJSON(const JSONValue& value);
  friend bool operator==(const Kept&, const Kept&) = default;
};

struct RecordError {
  std::string message;
  const std::string& describe() const { return message; }
  friend bool operator==(const RecordError&, const RecordError&) = default;
};

std::filesystem::path restartDir(const std::filesystem::path& home);
// Each file is replaced whole (a fresh temporary file renamed into place, 0600) in a folder made 0700; an
// empty list removes the members file and leaves a restart record alone.
std::expected<void, RecordError> saveMembers(const std::filesystem::path& dir, std::string_view orchestrator,
                                             const std::vector<Kept>& kept);
std::expected<std::vector<Kept>, RecordError> loadMembers(const std::filesystem::path& dir,
                                                          std::string_view orchestrator);
std::expected<void, RecordError> removeMembers(const std::filesystem::path& dir, std::string_view orchestrator);
std::expected<void, RecordError> saveRestart(const std::filesystem::path& dir, std::string_view orchestrator,
                                             const std::vector<Kept>& kept);
// Reads the restart record and removes it, also when it cannot be decoded.
std::expected<std::vector<Kept>, RecordError> takeRestart(const std::filesystem::path& dir,
                                                          std::string_view orchestrator);
// `first`, then the entries of `second` whose alias `first` does not have.
std::vector<Kept> merge(const std::vector<Kept>& first, const std::vector<Kept>& second);
// Whether the transcript's last run was cut off: a prompt or a compaction without an answer after it, or an
// answer that called a tool whose result was never recorded.
bool endedMidRun(const std::vector<SessionEvent>& events);
std::string resumedText(std::size_t count, const std::vector<std::string>& failed,
                        const std::vector<std::string>& goingOn);

}  // namespace quv::workgroup_back
