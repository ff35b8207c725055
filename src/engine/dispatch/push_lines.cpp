#include "engine/dispatch/push_lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/text.h"
#include "engine/net/line_splitter.h"

namespace quv {

namespace {

// Copies a short line without a call: sixteen bytes a step, the last step overlapping the one before; below
// sixteen bytes two overlapping moves of the largest size that fits.
[[gnu::always_inline]] inline void copyLine(char* to, const char* from, std::size_t length) {
  if (length < 16) {
    if (length >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + length - 8, from + length - 8, 8);
    } else if (length >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + length - 4, from + length - 4, 4);
    } else if (length > 0) {
      to[0] = from[0];
      to[length / 2] = from[length / 2];
      to[length - 1] = from[length - 1];
    }
    return;
  }
  for (std::size_t at = 0; at + 16 < length; at += 16) std::memcpy(to + at, from + at, 16);
  std::memcpy(to + length - 16, from + length - 16, 16);
}

// The line feeds of a text from a position on, in order: one mask per 64 bytes, then one bit per line, so
// short lines cost no call each.
class LineFeeds {
 public:
  LineFeeds(std::string_view bytes, std::size_t from) : bytes_(bytes), block_(from), mask_(maskAt(from)) {}

  // Whether every byte of the blocks read so far is ASCII.
  bool allASCII() const { return highs_ == 0; }

  // The position of the next line feed; npos when there is none.
  std::size_t next() {
    while (mask_ == 0) {
      block_ += 64;
      if (block_ >= bytes_.size()) return std::string_view::npos;
      mask_ = maskAt(block_);
    }
    const std::size_t at = block_ + static_cast<std::size_t>(std::countr_zero(mask_));
    mask_ &= mask_ - 1;
    return at;
  }

 private:
  // The line feeds of the block as bits; notes any byte of 0x80 or more in `highs_` on the way.
  std::uint64_t maskAt(std::size_t block) {
    if (block >= bytes_.size()) return 0;
    const char* p = bytes_.data() + block;
    const std::size_t left = bytes_.size() - block;
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    if (left >= 64) {
      const __m128i lf = _mm_set1_epi8('\n');
      for (int part = 0; part < 4; ++part) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf)));
        mask |= static_cast<std::uint64_t>(bits) << (16 * part);
        highs_ |= static_cast<std::uint32_t>(_mm_movemask_epi8(chunk));
      }
      return mask;
    }
#endif
    const std::size_t n = left < 64 ? left : 64;
    for (std::size_t i = 0; i < n; ++i) {
      mask |= static_cast<std::uint64_t>(p[i] == '\n') << i;
      highs_ |= static_cast<unsigned char>(p[i]) & 0x80u;
    }
    return mask;
  }

  std::string_view bytes_;
  std::uint32_t highs_ = 0;  // declared before mask_, which the constructor reads a block for
  std::size_t block_;
  std::uint64_t mask_;
};

const char* findLF(std::string_view bytes, std::size_t from) {
  return static_cast<const char*>(std::memchr(bytes.data() + from, '\n', bytes.size() - from));
}

// White space trimmed at both ends: ASCII blanks at once, the rest of Unicode's only when a non-ASCII byte is
// left at an end.
std::string_view trimmedName(std::string_view name) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; };
  while (!name.empty() && blank(name.front())) name.remove_prefix(1);
  while (!name.empty() && blank(name.back())) name.remove_suffix(1);
  if (!name.empty() && (static_cast<unsigned char>(name.front()) >= 0x80 || static_cast<unsigned char>(name.back()) >= 0x80)) {
    return text::trim(name, text::TrimSet::whitespacesAndNewlines);
  }
  return name;
}

}  // namespace

void PushLineCutter::add(std::string_view line, LineBatch& lines) const {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() <= maxLine) lines.add(line);
}

void PushLineCutter::feed(std::string_view bytes, LineBatch& lines) {
  const std::size_t first = lines.size();
  // Whether the lines added are all ASCII, and so need no repair; found on the way.
  bool ascii = true;
  lines.bytes.reserve(lines.bytes.size() + pending_.size() + bytes.size());
  std::size_t start = 0;
  if (discarding_) {
    const char* lf = findLF(bytes, 0);
    if (!lf) return;
    start = static_cast<std::size_t>(lf - bytes.data()) + 1;
    discarding_ = false;
  }
  if (!pending_.empty()) {
    const char* lf = findLF(bytes, start);
    const std::size_t end = lf ? static_cast<std::size_t>(lf - bytes.data()) : bytes.size();
    // One byte more than a line may hold: the CR that goes with its line feed.
    if (pending_.size() + (end - start) > maxLine + 1) {
      pending_.clear();
      if (!lf) {
        discarding_ = true;
        return;
      }
    } else {
      pending_.append(bytes.substr(start, end - start));
      if (!lf) return;
      ascii = std::ranges::all_of(pending_, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      add(pending_, lines);
      pending_.clear();
    }
    start = end + 1;
  }
  // The lines whole inside this piece are written straight into the batch: they need no more room than the
  // bytes they come from, and the room is not filled first.
  std::string& out = lines.bytes;
  out.resize_and_overwrite(out.size() + (bytes.size() - start), [&](char* buffer, std::size_t room) {
    std::size_t used = room - (bytes.size() - start);
    LineFeeds feeds(bytes, start);
    while (start < bytes.size()) {
      const std::size_t end = feeds.next();
      if (end == std::string_view::npos) break;
      std::size_t length = end - start;
      if (length > 0 && bytes[end - 1] == '\r') --length;
      if (length <= maxLine) {
        copyLine(buffer + used, bytes.data() + start, length);
        used += length;
        lines.ends.push_back(static_cast<std::uint32_t>(used));
      }
      start = end + 1;
    }
    ascii = ascii && feeds.allASCII();
    return used;
  });
  if (start < bytes.size()) {
    const std::string_view rest = bytes.substr(start);
    if (rest.size() > maxLine + 1) {
      discarding_ = true;
    } else {
      pending_.assign(rest);
    }
  }
  if (!ascii) net::repairUTF8Lines(lines, first);
}

void PushEventReader::field(std::string_view line) {
  // Both fields are copied without a call. The sizes given are returned as computed here: when a string grows,
  // GCC 12's resize_and_overwrite hands the operation its new capacity instead.
  if (line.starts_with("data:")) {
    std::string_view data = line.substr(5);
    if (!data.empty() && data.front() == ' ') data.remove_prefix(1);
    const std::size_t size = data_.size();
    const std::size_t joint = size == 0 ? 0 : 1;  // the LF that joins it to the data before
    const std::size_t total = size + joint + data.size();
    data_.resize_and_overwrite(total, [&](char* out, std::size_t) {
      if (joint) out[size] = '\n';
      copyLine(out + size + joint, data.data(), data.size());
      return total;
    });
  } else if (line.starts_with("event:")) {
    const std::string_view name = trimmedName(line.substr(6));
    name_.resize_and_overwrite(name.size(), [&](char* out, std::size_t) {
      copyLine(out, name.data(), name.size());
      return name.size();
    });
  }
}

}  // namespace quv
