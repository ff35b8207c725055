#include "engine/workflow/json/line_diff.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quv::workflow {
namespace {

constexpr std::size_t kListed = 20;
constexpr std::string_view kHeading = "## ";
constexpr std::string_view kPreamble = "(머리말)";
constexpr std::string_view kTooLarge = "(너무 커서 줄 비교 안 함)";

// The lines of a text, split at every LF, each without a CR that ends it.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Each line as a small integer, equal lines alike, so that the table compares integers.
struct Interned {
  std::vector<std::uint32_t> old;
  std::vector<std::uint32_t> now;
};

Interned intern(const std::vector<std::string_view>& old, const std::vector<std::string_view>& now) {
  std::unordered_map<std::string_view, std::uint32_t> ids;
  ids.reserve(old.size() + now.size());
  const auto idsOf = [&ids](const std::vector<std::string_view>& lines) {
    std::vector<std::uint32_t> out;
    out.reserve(lines.size());
    for (std::string_view line : lines) {
      out.push_back(ids.try_emplace(line, static_cast<std::uint32_t>(ids.size())).first->second);
    }
    return out;
  };
  Interned interned;
  interned.old = idsOf(old);
  interned.now = idsOf(now);
  return interned;
}

// The table of cell(i, j), the length of the longest common subsequence of old lines i… and new lines j…,
// kept as its differences along each row: cell(i, j) - cell(i, j + 1) is 0 or 1, so one bit holds it and a
// row is m bits. Row i is stored with new line j at bit m - 1 - j and the bit set where the difference is 0;
// cell(i, j) is then the number of clear bits below bit m - j. Each row comes from the one below it in one
// pass over its words (the bit-parallel form of the table's recurrence: a run of equal counts between two
// matches of the old line moves by one, which an addition's carry does), so filling the table costs n × m / 64
// word steps rather than n × m cell steps, and it takes n × m / 8 bytes (and a running count of set bits a
// word, so that the walk reads any cell at once).
class LcsTable {
 public:
  LcsTable(const std::vector<std::uint32_t>& old, const std::vector<std::uint32_t>& now)
      : m_(now.size()),
        words_((now.size() + 63) / 64),
        bits_((old.size() + 1) * words_, ~std::uint64_t{0}),
        before_((old.size() + 1) * words_) {
    // Where each line of the new text stands, as bit positions: those of line id k are
    // positions[start[k]] up to positions[start[k + 1]].
    std::uint32_t ids = 0;
    for (std::uint32_t id : old) ids = std::max(ids, id + 1);
    for (std::uint32_t id : now) ids = std::max(ids, id + 1);
    std::vector<std::size_t> start(ids + 1, 0);
    for (std::uint32_t id : now) ++start[id + 1];
    for (std::size_t k = 0; k < ids; ++k) start[k + 1] += start[k];
    std::vector<std::size_t> positions(m_);
    std::vector<std::size_t> filled(start.begin(), start.end() - 1);
    for (std::size_t j = 0; j < m_; ++j) positions[filled[now[j]]++] = m_ - 1 - j;

    std::vector<std::uint64_t> matched(words_);
    for (std::size_t i = old.size(); i-- > 0;) {
      const std::uint64_t* below = row(i + 1);
      std::uint64_t* here = &bits_[i * words_];
      std::fill(matched.begin(), matched.end(), 0);
      for (std::size_t k = start[old[i]]; k < start[old[i] + 1]; ++k) {
        const std::size_t bit = positions[k];
        matched[bit / 64] |= below[bit / 64] & (std::uint64_t{1} << (bit % 64));
      }
      std::uint64_t carry = 0;
      for (std::size_t w = 0; w < words_; ++w) {
        const std::uint64_t part = below[w] + matched[w];
        const std::uint64_t sum = part + carry;
        carry = static_cast<std::uint64_t>(part < below[w]) | static_cast<std::uint64_t>(sum < part);
        here[w] = sum | (below[w] & ~matched[w]);
      }
    }
    for (std::size_t i = 0; i <= old.size(); ++i) {
      std::uint32_t set = 0;
      for (std::size_t w = 0; w < words_; ++w) {
        before_[i * words_ + w] = set;
        set += static_cast<std::uint32_t>(__builtin_popcountll(bits_[i * words_ + w]));
      }
    }
  }

  std::uint32_t cell(std::size_t i, std::size_t j) const {
    const std::size_t low = m_ - j;  // the bits below m - j
    if (low == 0) return 0;
    // The word holding bit low - 1, whole below it and up to that bit in it.
    const std::size_t word = (low - 1) / 64;
    const std::size_t inWord = low - word * 64;
    const std::uint64_t mask = inWord == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << inWord) - 1;
    const std::size_t set = before_[i * words_ + word] +
                            static_cast<std::size_t>(__builtin_popcountll(row(i)[word] & mask));
    return static_cast<std::uint32_t>(low - set);
  }

 private:
  const std::uint64_t* row(std::size_t i) const { return &bits_[i * words_]; }

  std::size_t m_;
  std::size_t words_;
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> before_;  // for each row and word, the set bits of the row's words below it
};

class Walk {
 public:
  explicit Walk(BodyDiff& diff) : diff_(diff) {}

  void enter(std::string_view newLine) {
    if (newLine.starts_with(kHeading)) section_ = newLine.substr(kHeading.size());
  }
  void removed(std::string_view line) {
    note();
    ++diff_.removed;
    record("- ", line);
  }
  void added(std::string_view line) {
    enter(line);
    note();
    ++diff_.added;
    record("+ ", line);
  }

 private:
  void note() {
    if (!seen_.insert(section_).second) return;
    diff_.sections.emplace_back(section_.empty() ? kPreamble : section_);
  }
  void record(std::string_view mark, std::string_view line) {
    if (diff_.lines.size() < kListed) {
      std::string& entry = diff_.lines.emplace_back(mark);
      entry += line;
    } else {
      ++diff_.more;
    }
  }

  BodyDiff& diff_;
  std::string_view section_;
  std::unordered_set<std::string_view> seen_;
};

}  // namespace

BodyDiff lineDiff(std::string_view old, std::string_view now) {
  const std::vector<std::string_view> a = splitLines(old);
  const std::vector<std::string_view> b = splitLines(now);
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  BodyDiff diff;
  if (static_cast<std::int64_t>(n) * static_cast<std::int64_t>(m) > kLineDiffMaxPairs) {
    diff.added = static_cast<std::int64_t>(m);
    diff.removed = static_cast<std::int64_t>(n);
    diff.sections.emplace_back(kTooLarge);
    return diff;
  }
  const Interned ids = intern(a, b);
  const LcsTable table(ids.old, ids.now);
  const auto cell = [&table](std::size_t i, std::size_t j) { return table.cell(i, j); };
  Walk walk(diff);
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && ids.old[i] == ids.now[j]) {
      walk.enter(b[j]);
      ++i;
      ++j;
    } else if (i < n && (j == m || cell(i + 1, j) > cell(i, j + 1))) {
      walk.removed(a[i]);
      ++i;
    } else {
      walk.added(b[j]);
      ++j;
    }
  }
  return diff;
}

}  // namespace quv::workflow
