// The texts the Read, Write and Edit tools answer with, in one place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quv::file_messages {

inline constexpr std::string_view filePathRequired = "file_path is required";
inline constexpr std::string_view contentRequired = "content is required";
// Needs its own answer because the search finds nothing for an empty needle, which would otherwise
// read as text not found.
inline constexpr std::string_view oldStringEmpty = "old_string must not be empty";
inline constexpr std::string_view newStringRequired = "new_string is required";
// EditTool also gives this when the two strings differ in bytes but are canonically equal.
inline constexpr std::string_view stringsEqual = "new_string must differ from old_string";
inline constexpr std::string_view emptyFile = "(empty file)";
inline constexpr std::string_view cancelled = "cancelled";

inline std::string fileNotFound(std::string_view path) { return "file not found: " + std::string(path); }
inline std::string isDirectoryNotFile(std::string_view path) { return std::string(path) + " is a directory, not a file"; }
inline std::string isDirectory(std::string_view path) { return std::string(path) + " is a directory"; }
inline std::string cannotRead(std::string_view path) { return "cannot read " + std::string(path); }
inline std::string looksBinary(std::string_view path) { return std::string(path) + " looks like a binary file"; }
// Only formats, without comparing the numbers: 12 and 10 give "offset 12 is past the end of the
// file (10 lines)".
inline std::string pastEnd(std::int64_t offset, std::int64_t total) {
  return "offset " + std::to_string(offset) + " is past the end of the file (" + std::to_string(total) + " lines)";
}
// Starts with a line feed so that it can be appended straight to the output it describes.
inline std::string truncatedAt(std::size_t characters) {
  return "\n[output truncated at " + std::to_string(characters) + " characters]";
}
inline std::string showingLines(std::int64_t first, std::int64_t last, std::int64_t total) {
  return "\n[showing lines " + std::to_string(first) + "-" + std::to_string(last) + " of " + std::to_string(total) +
         "; pass offset/limit to read more]";
}
inline std::string image(std::string_view name, std::int64_t width, std::int64_t height) {
  return "[image: " + std::string(name) + ", " + std::to_string(width) + "x" + std::to_string(height) + "]";
}

// The flag changes only the first word: true, "/t/a" and 12 give "Created /t/a (12 bytes)".
inline std::string written(bool created, std::string_view path, std::size_t bytes) {
  return std::string(created ? "Created " : "Updated ") + std::string(path) + " (" + std::to_string(bytes) + " bytes)";
}
// The reason goes last, after the colon, and is printed unchanged; EditTool passes the description
// of the write error.
inline std::string cannotWrite(std::string_view path, std::string_view reason) {
  return "cannot write " + std::string(path) + ": " + std::string(reason);
}
inline std::string notUTF8(std::string_view path) { return std::string(path) + " is not UTF-8 text"; }
// The limit is expected in megabytes, so a caller holding bytes must convert first, as EditTool
// does.
inline std::string tooLargeToEdit(std::string_view path, std::size_t limitMB) {
  return std::string(path) + " is too large to edit (over " + std::to_string(limitMB) + " MB)";
}
inline std::string notFoundIn(std::string_view path) {
  return "old_string not found in " + std::string(path) + " \u2014 read the file and copy the exact current text";
}
// The count should be the full number of occurrences, not that of a search stopped early, because
// the reader uses it to choose between the two remedies.
inline std::string notUnique(std::string_view path, std::size_t count) {
  return "old_string is not unique in " + std::string(path) + " (" + std::to_string(count) +
         " occurrences) \u2014 add surrounding text to make it unique, or set replace_all";
}
inline std::string edited(std::string_view path, std::size_t count, std::int64_t line) {
  std::string text = "Edited " + std::string(path) + " (" + std::to_string(count) + " replacement";
  if (count != 1) return text + "s)";
  return text + ") at line " + std::to_string(line);
}

}  // namespace quv::file_messages
