#include "engine/base/growing_text.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quv::growing_text {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a buffer grows as any string does.
constexpr std::size_t kLargeBytes = std::size_t{8} << 20;
// How much a large buffer grows at a time. Only the pages written to are given memory, so a large step
// costs address space rather than memory, and saves copying the text and clearing fresh pages for it
// at every step.
constexpr std::size_t kLargeGrowth = 8;

// Asks for huge pages on the whole huge pages inside [data, data + size), which nothing has touched
// yet: clearing fresh memory one small page at a time costs several times the writing into it. Only
// advice: where the system has none to give, small pages serve as before.
void offerHugePages([[maybe_unused]] char* data, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace

namespace detail {

void grow(std::string& text, std::size_t size) {
  const std::size_t doubled = std::max(size, 2 * text.capacity());
  if (doubled < kLargeBytes) {
    text.reserve(doubled);
    return;
  }
  // A fresh buffer, advised before the text is copied into it.
  std::string grown;
  try {
    grown.reserve(std::max(size, kLargeGrowth * text.capacity()));
  } catch (const std::bad_alloc&) {
    grown.reserve(doubled);  // where address space is short, only what doubling asks
  }
  offerHugePages(grown.data(), grown.capacity());
  grown.append(text);
  text = std::move(grown);
}

}  // namespace detail

}  // namespace quv::growing_text
