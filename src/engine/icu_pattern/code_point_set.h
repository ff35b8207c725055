// CodePointSet: a set of Unicode code points as sorted, disjoint, non-adjacent ranges, with the set
// operations that ICU's character classes are built from.
#pragma once

#include <cstddef>
#include <vector>

namespace quv::icu_pattern {

struct CodePointRange {
  char32_t first = 0;
  char32_t last = 0;  // inclusive
  friend bool operator==(const CodePointRange&, const CodePointRange&) = default;
};

class CodePointSet {
 public:
  static constexpr char32_t kLast = 0x10FFFF;

  CodePointSet() = default;
  static CodePointSet of(char32_t c) { return range(c, c); }
  static CodePointSet range(char32_t first, char32_t last);
  static CodePointSet all() { return range(0, kLast); }

  const std::vector<CodePointRange>& ranges() const { return ranges_; }
  bool empty() const { return ranges_.empty(); }
  bool contains(char32_t c) const;
  // The one code point of a set of one, or nothing.
  bool single(char32_t& c) const;
  std::size_t size() const;

  void add(char32_t first, char32_t last);
  void add(const CodePointSet& other);
  CodePointSet united(const CodePointSet& other) const;
  CodePointSet intersected(const CodePointSet& other) const;
  CodePointSet without(const CodePointSet& other) const;
  CodePointSet complemented() const;

  friend bool operator==(const CodePointSet&, const CodePointSet&) = default;

 private:
  std::vector<CodePointRange> ranges_;
};

}  // namespace quv::icu_pattern
