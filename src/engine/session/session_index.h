// The listing index: the decoded meta files of the last listing with the stamps they had, kept in one file
// beside the sessions folder so that a new process lists its sessions without opening every meta file.
// It is never the source of truth: an entry counts only while its meta file still has the recorded stamp,
// and a file that is missing, cut short, damaged or of another version is simply not used.
//
// Layout (integers in the machine's byte order, so a file of the other order fails the version check):
// the magic "quv-session-index\n", the version (u32), the number of sessions the listing had (u64), the
// number of entries (u64), the entries, and a 64-bit checksum of everything before it. An entry is the
// folder name, the meta file's inode, modification time in nanoseconds and size (u64, i64, i64), then the
// meta: id, working folder, title (a presence byte, then the text), creation and update times (i64
// nanoseconds since the epoch), model, permission mode, the session grants (u32 count, then the texts) and
// the forked-from id (a presence byte, then the text). A text is its length (u32) and its bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session/session_meta.h"
#include "engine/session/session_store.h"

namespace quv::sessionindex {

constexpr std::uint32_t version = 1;

using Entry = SessionStore::IndexEntry;

struct Contents {
  std::size_t listed = 0;
  std::vector<Entry> entries;
};

std::string encode(std::size_t listed, std::span<const Entry> entries);
// What an index file's bytes hold; nothing when the bytes are not a whole index of this version.
std::optional<Contents> decode(std::string_view bytes);

// Reads and decodes the index file; nothing when it cannot be read or used.
std::optional<Contents> read(const std::filesystem::path& file);
// Replaces the index file (mode 0600); false when it could not be written.
bool write(const std::filesystem::path& file, std::size_t listed, std::span<const Entry> entries);

}  // namespace quv::sessionindex
