// The @-menu's fuzzy matcher over a path list: built once (on a worker), never changed afterwards, and
// shared between threads. Lower-cased (and composed) paths, base-name positions and byte masks are computed up front so a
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

// A typed query, lower-cased (and composed past ASCII) and prepared once for scoring many paths.
struct Query {
  explicit Query(std::string_view typed);

  std::string lower;
  bool ascii = true;
  // Ends in "/": the folder of that name is left out of its own hits.
  bool folder = false;
  // The bytes every matching path holds (none asked of a non-ASCII query).
  std::uint64_t mask = 0;
};

class Index final {
 public:
  // The scores a path can get, best first; 0 is no match.
  static constexpr int scores[] = {400, 300, 250, 200, 100, 50};

  Index(std::vector<std::string> paths, bool partial);

  const std::vector<std::string>& paths() const { return paths_; }
  bool partial() const { return partial_; }
  // At most `limit` paths for the typed query, best first: a match at the start of the base name, in the
  // base name, at the start of the path, in the path, then as a subsequence of the base name and of the
  // path; ties go to the shorter path, then to the earlier one. An empty query gives the first paths.
  std::vector<std::string> match(std::string_view query, std::ptrdiff_t limit) const;

  // The pieces of match, for matchers that keep state between queries: the score of one path (0: no
  // match), whether the path is left out although it matches (the folder a folder query names), and the
  // path numbers ordered as ties are broken (shorter first, then earlier).
  int score(std::size_t path, const Query& query) const;
  // The quick test before scoring: the path lacks a byte every match holds (score 0).
  bool rejects(std::size_t path, const Query& query) const { return (query.mask & ~masks_[path]) != 0; }
  bool hidden(std::size_t path, const Query& query) const { return query.folder && lower_[path] == query.lower; }
  const std::vector<std::uint32_t>& tieOrder() const { return tieOrder_; }

 private:
  std::vector<std::string> paths_;
  bool partial_;
  std::vector<std::string> lower_;
  std::vector<std::size_t> base_;  // where the base name starts in the lower-cased path
  std::vector<std::uint64_t> masks_;
  std::vector<std::uint32_t> tieOrder_;
};

}  // namespace quv::at_files
