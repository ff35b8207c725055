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
  // cell(i, j): the length of the longest common subsequence of old lines i… and new lines j…; never above
  // min(n, m), so 32 bits hold it.
  const std::size_t width = m + 1;
  std::vector<std::uint32_t> table((n + 1) * width, 0);
  const auto cell = [&table, width](std::size_t i, std::size_t j) -> std::uint32_t& { return table[i * width + j]; };
  for (std::size_t i = n; i-- > 0;) {
    const std::uint32_t* below = &table[(i + 1) * width];
    std::uint32_t* row = &table[i * width];
    const std::uint32_t line = ids.old[i];
    for (std::size_t j = m; j-- > 0;) {
      row[j] = line == ids.now[j] ? below[j + 1] + 1 : std::max(below[j], row[j + 1]);
    }
  }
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
