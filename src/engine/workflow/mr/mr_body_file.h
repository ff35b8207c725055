// The description file of a new merge request: only a real path inside the project folder, a regular file of
// at most 1 MiB, read without blocking (a FIFO or a device is refused, not opened for reading).
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace quv::workflow::WorkflowMR {

inline constexpr std::size_t maxBodyBytes = 1u << 20;

// The file's bytes. `bodyFile` beginning with "/" is absolute, any other is relative to `project`; symbolic
// links are followed, but the file they end at must lie inside the project folder. The failure is its cause
// in lower case: "no such file or directory", "permission denied", "is a directory", "not a regular file",
// "file too large", "outside the project folder".
std::expected<std::string, std::string> readBodyFile(const std::filesystem::path& project, const std::string& bodyFile);

}  // namespace quv::workflow::WorkflowMR
