#include "core/composer/at_file_index.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <queue>

#include "engine/base/text.h"

namespace quv::at_files {
namespace {

bool isASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The form paths and queries are compared in: lower-cased and, past ASCII, composed (NFC), so a name stored
// decomposed (as some file systems keep Hangul and accented letters) matches the composed query typed.
std::string lowered(std::string_view s) {
  if (!isASCII(s)) return text::nfc(text::lowercased(s));
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::size_t baseStart(std::string_view lower) {
  std::string_view trimmed = lower;
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  const std::size_t slash = trimmed.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// An ASCII byte never occurs inside a longer UTF-8 sequence, so for an ASCII query bytes stand for scalars.
bool follows(std::string_view haystack, std::string_view query, bool ascii) {
  if (!ascii) return subsequence(haystack, query);
  const char* at = haystack.data();
  const char* end = at + haystack.size();
  for (char c : query) {
    const void* found = std::memchr(at, c, static_cast<std::size_t>(end - at));
    if (!found) return false;
    at = static_cast<const char*>(found) + 1;
  }
  return true;
}

struct Hit {
  int score;
  std::size_t length;
  std::size_t index;
};

// True when a ranks before b.
bool before(const Hit& a, const Hit& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.length != b.length) return a.length < b.length;
  return a.index < b.index;
}

}  // namespace

Query::Query(std::string_view typed)
    : lower(lowered(typed)), ascii(isASCII(lower)), folder(lower.ends_with('/')), mask(ascii ? byteMask(lower) : 0) {}

std::uint64_t byteMask(std::string_view text) {
  std::uint64_t mask = 0;
  for (char c : text) mask |= std::uint64_t{1} << (static_cast<unsigned char>(c) % 64);
  return mask;
}

bool subsequence(std::string_view haystack, std::string_view needle) {
  std::size_t h = 0;
  std::size_t n = 0;
  while (n < needle.size()) {
    const text::ScalarAt want = text::scalarAt(needle, n);
    bool found = false;
    while (h < haystack.size()) {
      const text::ScalarAt have = text::scalarAt(haystack, h);
      h += have.length;
      if (have.scalar == want.scalar) {
        found = true;
        break;
      }
    }
    if (!found) return false;
    n += want.length;
  }
  return true;
}

Index::Index(std::vector<std::string> paths, bool partial) : paths_(std::move(paths)), partial_(partial) {
  lower_.reserve(paths_.size());
  base_.reserve(paths_.size());
  masks_.reserve(paths_.size());
  for (const std::string& path : paths_) {
    std::string lower = lowered(path);
    base_.push_back(baseStart(lower));
    masks_.push_back(byteMask(lower));
    lower_.push_back(std::move(lower));
  }
  tieOrder_.resize(paths_.size());
  std::iota(tieOrder_.begin(), tieOrder_.end(), std::uint32_t{0});
  std::stable_sort(tieOrder_.begin(), tieOrder_.end(),
                   [this](std::uint32_t a, std::uint32_t b) { return paths_[a].size() < paths_[b].size(); });
}

int Index::score(std::size_t path, const Query& query) const {
  if (rejects(path, query)) return 0;
  const std::string_view lower = lower_[path];
  const std::size_t base = base_[path];
  const std::string_view q = query.lower;
  // Every place in the base name is a place in the path, so one search answers most of the questions.
  const std::size_t first = lower.find(q);
  if (first != std::string_view::npos) {
    const std::size_t inName = first >= base ? first : lower.find(q, base);
    if (inName == base) return 400;
    if (inName != std::string_view::npos) return 300;
    return first == 0 ? 250 : 200;
  }
  // The base name ends the path: a subsequence of it is one of the path.
  if (!follows(lower, q, query.ascii)) return 0;
  return follows(lower.substr(base), q, query.ascii) ? 100 : 50;
}

std::vector<std::string> Index::match(std::string_view query, std::ptrdiff_t limit) const {
  if (limit < 1) return {};
  const auto want = static_cast<std::size_t>(limit);
  if (query.empty()) {
    return {paths_.begin(), paths_.begin() + static_cast<std::ptrdiff_t>(std::min(want, paths_.size()))};
  }
  const Query q(query);
  // The worst kept hit on top, so a better one replaces it.
  std::priority_queue<Hit, std::vector<Hit>, decltype(&before)> kept(&before);
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    if (rejects(i, q)) continue;
    const int s = score(i, q);
    if (s == 0 || hidden(i, q)) continue;
    const Hit hit{s, paths_[i].size(), i};
    if (kept.size() < want) {
      kept.push(hit);
    } else if (before(hit, kept.top())) {
      kept.pop();
      kept.push(hit);
    }
  }
  std::vector<Hit> hits;
  hits.reserve(kept.size());
  while (!kept.empty()) {
    hits.push_back(kept.top());
    kept.pop();
  }
  std::reverse(hits.begin(), hits.end());
  std::vector<std::string> out;
  out.reserve(hits.size());
  for (const Hit& hit : hits) out.push_back(paths_[hit.index]);
  return out;
}

}  // namespace quv::at_files
