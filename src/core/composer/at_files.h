// @-file attachment blocks: the text of each mentioned file, or the entries of each mentioned folder, sent
// with the prompt in a block the model reads as data; the notes for mentions that were not attached; and the
// head of a stored block read back for the transcript's row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/composer/at_file_mentions.h"

namespace quv::at_files {

inline constexpr std::size_t maxBytes = 262144;   // of one file
inline constexpr std::size_t maxLines = 2000;     // of one file
inline constexpr std::size_t maxLineChars = 2000;  // scalars of one line
inline constexpr std::size_t maxEntries = 50;     // listed of one folder
inline constexpr std::size_t binarySniff = 8000;  // bytes looked at for a zero byte
inline constexpr std::string_view notRegularReason = "not a regular file";
inline constexpr std::string_view unreadableReason = "unreadable";
inline constexpr std::string_view binaryReason = "binary";

// One block that was read.
struct Ref {
  std::string path;  // the label: the mention as the user wrote it, after clean-up
  bool dir = false;
  std::int64_t count = 0;  // lines of a file block; all entries of a folder, also those not listed
  bool truncated = false;
  std::string block;
  friend bool operator==(const Ref&, const Ref&) = default;
};

struct Read {
  std::optional<Ref> ref;
  std::string reason;  // empty when read
  friend bool operator==(const Read&, const Read&) = default;
};

// A regular file's block; the file is opened without blocking and refused when it is no regular file.
Read readFile(std::string_view label, const std::string& real);
// A folder's block: denied entries, ".git" and "node_modules" left out.
Read readDir(std::string_view label, const std::string& real, const ReadDenied& denied);
Read read(std::string_view root, std::string_view mention, const ReadDenied& denied, const GitSetup& setup = {});
std::vector<Read> readAll(std::string_view root, const std::vector<std::string>& mentions, const ReadDenied& denied,
                          const GitSetup& setup = {});
// Every closing block tag in the text gets a backslash before its "/", so file content cannot end a block.
std::string untag(std::string_view text);
// The bytes without an incomplete UTF-8 sequence at their end.
std::string_view dropSplitCharacter(std::string_view bytes);
// "@" + mention + "를 붙이지 않았습니다: " + the Korean text of the reason + " (" + reason + ")".
std::string note(std::string_view mention, std::string_view reason);

struct Attached {
  std::vector<std::string> blocks;  // one per attached mention, in mention order
  std::vector<std::string> notes;   // one per mention that was not attached
  friend bool operator==(const Attached&, const Attached&) = default;
};
Attached attach(std::string_view text, std::string_view root, const ReadDenied& denied, const GitSetup& setup = {});
// Whether some mention is located and is a folder or a regular file (the file is not opened).
bool anyAttachable(std::string_view text, std::string_view root, const ReadDenied& denied,
                   const GitSetup& setup = {});
// Whether @-files may go with a composer line: not with slash commands and shell lines.
bool allowed(std::string_view line);

// What a block's head says about it.
struct Summary {
  std::string path;  // the label as the user wrote it
  bool dir = false;
  std::int64_t count = 0;  // lines of a file block, entries of a folder block
  bool truncated = false;
  friend bool operator==(const Summary&, const Summary&) = default;
};

// The head of the block the text begins with (looked for within its first 4096 UTF-16 units); nothing when
// the text does not begin with a block head.
std::optional<Summary> summary(std::string_view text);
// "⎿ @" + the path without control characters + the count ("(3 lines)", "(first 2000 lines)",
// "(1 entry)"); nothing when the text is no block.
std::optional<std::string> row(std::string_view text);

}  // namespace quv::at_files
