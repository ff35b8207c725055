// Auto memory: each session of a project leaves a small Markdown digest in the project's memory folder
// (what was asked, which tools ran, which files were written, how the last run ended), the folder's
// MEMORY.md index is rebuilt from all digests, and a new session's system prompt gets a bounded block
// listing the other sessions' digests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "engine/json/json_value.h"
#include "engine/session/session_event.h"

namespace quv::automemory {

inline constexpr std::string_view indexName = "MEMORY.md";
inline constexpr std::size_t fileCap = 32768;

// The marker line that ends every digest: the session id, its date ("yyyy-MM-dd HH:mm", UTC) and a hook.
struct Marker {
  std::string id;
  std::string date;
  std::string hook;
  friend bool operator==(const Marker&, const Marker&) = default;
};

// One index line.
struct Entry {
  std::string id;
  std::string date;
  std::string hook;
  WallTime mod{};  // the digest file's modification time, for ordering only
};

// Parsed markers by digest path, valid while the file keeps its modification time and size, so an index
// rebuild re-reads only the digests that changed. One per process.
class MarkerCache final {
 public:
  struct Item {
    WallTime mod{};
    std::int64_t size = -1;
    std::optional<Marker> value;
  };
  // The cached marker (which may be none) when the item matches; nothing on a miss.
  std::optional<std::optional<Marker>> get(const std::string& path, WallTime mod, std::int64_t size) const;
  void put(const std::string& path, Item item);
  // How many digests were read and parsed because of a miss.
  std::uint64_t reads() const;
  void countRead();
  void resetForTesting();

 private:
  mutable std::mutex lock;
  std::map<std::string, Item, std::less<>> items_;
  std::uint64_t reads_ = 0;
};
MarkerCache& markers();

// The switch auto_memory.enabled: a JSON boolean decides, anything else counts as on.
bool enabled(const std::optional<JSONValue>& setting);
// <root>/projects/<pathSlug(cwd)>/memory
std::filesystem::path dir(const std::filesystem::path& root, std::string_view cwd);
// ASCII letters and digits kept, every other scalar "-"; past 200 characters cut and tagged with the
// whole path's hash.
std::string pathSlug(std::string_view path);
std::string djb2Hex(std::string_view text);
// White space folded to single spaces, at most `limit` scalars ("…" ending a cut text).
std::string clipLine(std::string_view text, std::size_t limit);

// The digest of a session; nothing when it holds no prompt, or one prompt and no tool call.
std::optional<std::string> digest(std::string_view id, std::string_view cwd, const std::vector<SessionEvent>& events,
                                  WallTime now = Clock::system().now());
// Writes the session's digest into `dir` (made 0700, files 0600) and rebuilds the index; writes nothing
// when the session is not worth a digest.
std::expected<void, files::FileError> flush(std::string_view sessionID, std::string_view cwd,
                                            const std::vector<SessionEvent>& events, const std::filesystem::path& dir);
// Rewrites MEMORY.md from the digests: newest first, at most 200 lines and `fileCap` bytes. Rebuilds of one
// folder run one at a time (across processes too), so the last one always sees every digest written.
std::expected<void, files::FileError> rebuildIndex(const std::filesystem::path& dir);
// The prompt block: the index's heading and up to 20 entries of other sessions, with a note on the
// digests not shown; nothing without an index or entries.
std::optional<std::string> block(const std::filesystem::path& dir, std::optional<std::string_view> excluding);
// Files ending ".md" other than the index; 0 when the folder cannot be listed.
std::size_t digestCount(const std::filesystem::path& dir);

std::optional<Marker> parseMarker(std::string_view text);

}  // namespace quv::automemory
