// The @-menu's fuzzy matcher over a path list: built once (on a worker), never changed afterwards, and
// shared between threads. Lower-cased paths, base-name positions and byte masks are computed up front so a
// query rejects most paths with one mask test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quv::at_files {

// Bit (byte value modulo 64) set for every byte of the text.
std::uint64_t byteMask(std::string_view text);
// Whether the needle's scalars occur in the haystack in order, not necessarily adjacent.
bool subsequence(std::string_view haystack, std::string_view needle);

class Index final {
 public:
  Index(std::vector<std::string> paths, bool partial);

  const std::vector<std::string>& paths() const { return paths_; }
  bool partial() const { return partial_; }
  // At most `limit` paths for the typed query, best first: a match at the start of the base name, in the
  // base name, at the start of the path, in the path, then as a subsequence of the base name and of the
  // path; ties go to the shorter path, then to the earlier one. An empty query gives the first paths.
  std::vector<std::string> match(std::string_view query, std::ptrdiff_t limit) const;

 private:
  std::vector<std::string> paths_;
  bool partial_;
  std::vector<std::string> lower_;
  std::vector<std::size_t> base_;  // where the base name starts in the lower-cased path
  std::vector<std::uint64_t> masks_;
};

}  // namespace quv::at_files
