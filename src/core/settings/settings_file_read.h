// Reading a settings file whole, following a symbolic link: the settings files the app edits, the
// layers of the settings stack and the administrator's managed file all read through this.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quv::settings_file {

// Settings files are small; a larger one is refused (EFBIG) rather than read into memory.
inline constexpr std::size_t maxBytes = 16u << 20;

struct ReadFailure {
  enum class Step { open, read };
  Step step = Step::open;
  int code = 0;  // errno; 0 for a file that is neither regular nor a folder
  // The system's text for the error ("Permission denied"), or "not a regular file".
  std::string describe() const;
  friend bool operator==(const ReadFailure&, const ReadFailure&) = default;
};

// The file's bytes; nothing when no file is there (a missing path, or a part of it that is not a folder).
// A folder opens and then fails to read (EISDIR); FIFOs and devices are refused at the read step without
// blocking.
std::expected<std::optional<std::string>, ReadFailure> read(const std::filesystem::path& path);

}  // namespace quv::settings_file
