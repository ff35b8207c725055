/*
 * Implements set operations over a vector of ranges that stays sorted, disjoint and non-adjacent.
 * `add` keeps that form by merging whatever the new range touches, while complement and
 * intersection produce it directly in one pass. Lookup, equality and the single-character test all
 * rely on it.
 */
#include "engine/icu_pattern/code_point_set.h"

#include <algorithm>

namespace quv::icu_pattern {

CodePointSet CodePointSet::range(char32_t first, char32_t last) {
  CodePointSet set;
  set.add(first, last);
  return set;
}

bool CodePointSet::contains(char32_t c) const {
  // Finds the first range that starts after `c`; the range before it is the only one that can hold
  // `c`.
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), c,
                             [](char32_t value, const CodePointRange& r) { return value < r.first; });
  return it != ranges_.begin() && std::prev(it)->last >= c;
}

bool CodePointSet::single(char32_t& c) const {
  if (ranges_.size() != 1 || ranges_[0].first != ranges_[0].last) return false;
  c = ranges_[0].first;
  return true;
}

std::size_t CodePointSet::size() const {
  std::size_t n = 0;
  for (const CodePointRange& r : ranges_) n += static_cast<std::size_t>(r.last - r.first) + 1;
  return n;
}

void CodePointSet::add(char32_t first, char32_t last) {
  // A reversed range or one wholly beyond U+10FFFF adds nothing. Clipping `last` also keeps `last
  // + 1` below from overflowing.
  if (first > last || first > kLast) return;
  last = std::min(last, kLast);
  // The ranges that touch or overlap [first, last] merge with it.
  auto begin = std::lower_bound(ranges_.begin(), ranges_.end(), first,
                                [](const CodePointRange& r, char32_t value) { return r.last + 1 < value; });
  auto end = begin;
  // The `+ 1` joins neighbours as well as overlaps: adding 4-6 to {1-3, 7-9} takes in both ranges
  // and leaves 1-9.
  while (end != ranges_.end() && end->first <= last + 1) {
    first = std::min(first, end->first);
    last = std::max(last, end->last);
    ++end;
  }
  begin = ranges_.erase(begin, end);
  ranges_.insert(begin, CodePointRange{first, last});
}

void CodePointSet::add(const CodePointSet& other) {
  for (const CodePointRange& r : other.ranges_) add(r.first, r.last);
}

CodePointSet CodePointSet::united(const CodePointSet& other) const {
  CodePointSet out = *this;
  out.add(other);
  return out;
}

CodePointSet CodePointSet::complemented() const {
  CodePointSet out;
  // `next` is the lowest code point not yet accounted for. After a range that ends at `kLast` it
  // lies beyond the limit, so no tail is added.
  char32_t next = 0;
  for (const CodePointRange& r : ranges_) {
    if (r.first > next) out.ranges_.push_back({next, r.first - 1});
    next = r.last + 1;
  }
  if (next <= kLast) out.ranges_.push_back({next, kLast});
  return out;
}

CodePointSet CodePointSet::intersected(const CodePointSet& other) const {
  CodePointSet out;
  auto a = ranges_.begin();
  auto b = other.ranges_.begin();
  while (a != ranges_.end() && b != other.ranges_.end()) {
    const char32_t first = std::max(a->first, b->first);
    const char32_t last = std::min(a->last, b->last);
    if (first <= last) out.ranges_.push_back({first, last});
    // The range that ends first cannot meet anything further on, while the other may still overlap
    // its successor.
    if (a->last < b->last) {
      ++a;
    } else {
      ++b;
    }
  }
  return out;
}

CodePointSet CodePointSet::without(const CodePointSet& other) const { return intersected(other.complemented()); }

}  // namespace quv::icu_pattern
