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
constexpr std::size_t kLargeBytes = std::size_t{2} << 20;
// The least a large buffer starts with, and how much it grows at a time. Only the pages written to are
// given memory, so a large buffer costs address space rather than memory, and few large steps save
// copying the text and mapping fresh pages for it at every step: where mapping a small page costs
// tens of microseconds (a virtual machine with shadowed page tables), the pages of a few megabytes of
// doublings cost more than writing the whole answer. Each step also has the system clear every page it
// is given, the old text's pages as well as the new ones, and clearing costs more than the writing:
// the first large step is made big enough that an answer of a couple of hundred megabytes is never
// moved at all.
constexpr std::size_t kFirstLargeBytes = std::size_t{256} << 20;
constexpr std::size_t kLargeGrowth = 8;
// From this size a fresh buffer's pages that the copy is about to write are mapped in one call rather
// than one fault at a time.
constexpr std::size_t kMapAheadFrom = std::size_t{64} << 10;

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

// Maps the whole pages inside [data, data + size) ahead of writing to them. Only a speed-up: where the
// system cannot, the writes fault the pages in as usual.
void mapAhead([[maybe_unused]] char* data, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t page = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t last = (begin + size) & ~(page - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

}  // namespace

namespace detail {

void grow(std::string& text, std::size_t size) {
  const std::size_t doubled = std::max(size, 2 * text.capacity());
  if (doubled < kMapAheadFrom) {
    text.reserve(doubled);
    return;
  }
  // A fresh buffer, advised before the text is copied into it.
  std::string grown;
  const bool large = doubled >= kLargeBytes;
  if (large) {
    try {
      grown.reserve(std::max({size, kLargeGrowth * text.capacity(), kFirstLargeBytes}));
    } catch (const std::bad_alloc&) {
      grown.reserve(doubled);  // where address space is short, only what doubling asks
    }
    offerHugePages(grown.data(), grown.capacity());
  } else {
    grown.reserve(doubled);
  }
  mapAhead(grown.data(), text.size());
  grown.append(text);
  text = std::move(grown);
}

}  // namespace detail

}  // namespace quv::growing_text
