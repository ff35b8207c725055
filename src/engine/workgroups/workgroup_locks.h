// Per-folder locks across the user's processes, as empty files in ~/.quv/workgroup carrying an advisory
// flock: one orchestrator loop per project folder ("loop-<key>.lock"), one background member per folder
// ("member-<key>.lock") and one solo orchestrator per folder ("solo-<key>.lock"); and the solo marker, which
// records that a session is a solo orchestrator so that its channel can be started again after a restart. The
// marker is named by the key of the session id: the key is purely lexical, so a bare id names the same file in
// every process, whatever its working folder.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/files.h"

namespace quv {

// A set of folder locks of one kind. Only a lock that another open file holds refuses; when the lock file
// cannot be opened or locked for any other reason, work goes on unguarded (and the system log says so).
class WorkgroupFolderLocks {
 public:
  // Opens the lock file (read-write, created 0600, close-on-exec, no final link); -1 with errno on failure.
  using Opener = std::function<int(const std::filesystem::path&)>;

  WorkgroupFolderLocks(std::filesystem::path home, std::string prefix, bool heldAgain, Opener opener = {});
  ~WorkgroupFolderLocks();
  WorkgroupFolderLocks(const WorkgroupFolderLocks&) = delete;
  WorkgroupFolderLocks& operator=(const WorkgroupFolderLocks&) = delete;

  std::filesystem::path path(std::string_view folder) const;
  bool acquire(std::string_view folder);
  void release(std::string_view folder);
  // How many lock files this object holds open.
  std::size_t heldCount() const;

 private:
  const std::filesystem::path home_;
  const std::string prefix_;
  const bool heldAgain_;  // what a second acquire of a folder this object holds answers
  const Opener opener_;
  mutable std::mutex lock;
  std::map<std::string, int> held_;
};

// One orchestrator loop per folder; a second acquire of a folder it holds answers true.
class WorkgroupLoopLock final : public WorkgroupFolderLocks {
 public:
  static constexpr std::string_view waiting =
      "워크그룹: 다른 quv가 이 폴더에서 오케스트레이터 루프를 돌리고 있습니다 — 이 세션의 회차는 그게 멈출 때까지 "
      "기다립니다 (/loop stop으로 이 쪽을 끝낼 수 있습니다)";
  explicit WorkgroupLoopLock(std::filesystem::path home, Opener opener = {})
      : WorkgroupFolderLocks(std::move(home), "loop", true, std::move(opener)) {}
};

// One member (prefix "member") or solo orchestrator (prefix "solo") per folder; a second acquire of a folder
// it holds answers false.
class WorkgroupMemberLock final : public WorkgroupFolderLocks {
 public:
  WorkgroupMemberLock(std::filesystem::path home, std::string prefix, Opener opener = {})
      : WorkgroupFolderLocks(std::move(home), std::move(prefix), false, std::move(opener)) {}
  static std::string runningText(const std::vector<std::string>& folders);
};

// The solo marker "solo-<key of the session id>.json" in the workgroup folder and the words of
// "/workgroup create --solo". The marker functions take the session id.
namespace workgroup_solo {

std::string runningText(std::string_view folder);
// Words here are the pieces between single spaces; a tab belongs to its word.
bool isSoloCommand(std::string_view text);
std::vector<std::string> extraWords(std::string_view text);
std::filesystem::path markerPath(const std::filesystem::path& dir, std::string_view folder);
// Writes {"solo":true} and a line feed, 0600, in a folder made 0700; nothing for an empty folder.
std::expected<void, files::FileError> save(const std::filesystem::path& dir, std::string_view folder);
bool isSolo(const std::filesystem::path& dir, std::string_view folder);
void remove(const std::filesystem::path& dir, std::string_view folder);

}  // namespace workgroup_solo

}  // namespace quv
