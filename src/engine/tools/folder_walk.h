// FileWalk: the sorted, depth-first walk of a folder tree that the search tools share, and the name
// matcher of their glob patterns. The walk shows a search only what it may see: hidden names, entries
// a Read deny rule covers (by their own path or by where their links lead) and links to folders are
// left out.
#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/foundation/tool_context.h"

namespace quv::file_walk {

// Called once per file with its absolute path, its path relative to the walked folder and whether the
// listing saw a regular file there itself (not a link, a device or a pipe: a reader may open it without
// looking first, so long as it refuses a link swapped in since); returning false ends the walk. Both paths
// are only valid during the call.
using Visit = std::function<bool(const std::string& path, std::string_view relative, bool regular)>;

// Walks `root` (an absolute, standardised folder path): a folder's files in name order come before its
// subfolders, which follow in name order. Folders that cannot be listed are passed over; the walk ends
// early when `stop` is requested (looked at before each folder). With `listingThreads`, that many
// threads list folders ahead of the walk (the context's deny test is then called from them); the files
// and their order are the same, and `keepGoing` is called on the caller's thread.
void files(const std::filesystem::path& root, const ToolContext& context, std::stop_token stop, const Visit& keepGoing,
           unsigned listingThreads = 0);

// The walk's order of names and paths: by Unicode scalar values after canonical normalisation, so
// upper-case ASCII letters come before lower-case ones.
bool nameLess(std::string_view a, std::string_view b);

// A test of a relative path against a glob pattern: the whole path, or, for a pattern that does not
// begin with "**", the path below any number of folders ("*.c" matches "main.c" and "src/main.c").
std::function<bool(std::string_view relative)> nameMatcher(std::string_view pattern);

// Whether the context's deny test covers `path` or the path its links lead to. An unresolvable path is
// judged by its own text alone.
bool denied(const ToolContext& context, const std::string& path);

}  // namespace quv::file_walk
