#include "engine/net/line_splitter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "engine/base/text.h"

namespace quv::net {

namespace {

// Bytes that are a break or may start one.
constexpr std::array<bool, 256> breakStarts = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {0x0A, 0x0B, 0x0C, 0x0D, 0xC2, 0xE2}) t[c] = true;
  return t;
}();

}  // namespace

void LineSplitter::emit(std::string_view line, LineBatch& lines) {
  if (!line.empty()) lines.add(line);
}

void repairUTF8Lines(LineBatch& lines, std::size_t first) {
  if (first >= lines.size()) return;
  // The new bytes as a whole, and no line starting inside a character: then every line is well-formed.
  const std::size_t begin = first == 0 ? 0 : lines.ends[first - 1];
  bool whole = text::isValidUTF8(std::string_view(lines.bytes).substr(begin));
  for (std::size_t i = first; whole && i < lines.size(); ++i) {
    const std::string_view line = lines.line(i);
    whole = line.empty() || (static_cast<unsigned char>(line.front()) & 0xC0) != 0x80;
  }
  if (whole) return;
  LineBatch repaired;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const std::string_view line = lines.line(i);
    repaired.add(text::isValidUTF8(line) ? std::string(line) : text::repairUTF8(line));
  }
  lines.bytes.resize(begin);
  lines.ends.resize(first);
  for (std::size_t i = 0; i < repaired.size(); ++i) lines.add(repaired.line(i));
}

std::size_t LineSplitter::scan(std::string_view text, std::size_t& from, LineBatch& lines) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t lineStart = 0;
  std::size_t i = from;
  while (i < size) {
    // Skip eight bytes at a time while they are ASCII above the break characters.
    while (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
      if (((word - ones * 0x0E) | word) & highs) break;  // some byte is below 0x0E or not ASCII
      i += 8;
    }
    if (i >= size) break;
    unsigned char c = data[i];
    if (!breakStarts[c]) {
      ++i;
      continue;
    }
    std::size_t breakLength = 0;
    if (c <= 0x0D) {
      breakLength = 1;  // CR LF gives an empty line between the two, which is never delivered
    } else if (c == 0xC2) {
      if (i + 1 >= size) break;  // wait for the next byte
      breakLength = data[i + 1] == 0x85 ? 2 : 0;
    } else {  // 0xE2
      if (i + 1 >= size || (data[i + 1] == 0x80 && i + 2 >= size)) break;
      breakLength = (data[i + 1] == 0x80 && (data[i + 2] == 0xA8 || data[i + 2] == 0xA9)) ? 3 : 0;
    }
    if (breakLength == 0) {
      ++i;
      continue;
    }
    emit(text.substr(lineStart, i - lineStart), lines);
    i += breakLength;
    lineStart = i;
  }
  from = i - lineStart;
  return lineStart;
}

void LineSplitter::feed(std::string_view bytes, LineBatch& lines) {
  const std::size_t first = lines.size();
  while (!bytes.empty()) {
    if (pending_.empty()) {
      // Lines wholly inside this piece are cut from it directly; only the unfinished tail is kept.
      std::size_t from = 0;
      std::size_t consumed = scan(bytes, from, lines);
      pending_.assign(bytes.substr(consumed));
      scanned_ = from;
      break;
    }
    // Finish the kept line with the bytes up to the next single-byte break, then go on in place. Cutting
    // the piece anywhere gives the same lines, so multi-byte breaks are still found.
    std::size_t take = 0;
    while (take < bytes.size() && !(static_cast<unsigned char>(bytes[take]) <= 0x0D &&
                                    static_cast<unsigned char>(bytes[take]) >= 0x0A)) {
      ++take;
    }
    take = std::min(take + 1, bytes.size());
    pending_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    std::size_t consumed = scan(pending_, scanned_, lines);
    pending_.erase(0, consumed);
  }
  repairUTF8Lines(lines, first);
}

void LineSplitter::finish(LineBatch& lines) {
  const std::size_t first = lines.size();
  emit(pending_, lines);
  pending_.clear();
  scanned_ = 0;
  repairUTF8Lines(lines, first);
}

void LineSplitter::feed(std::string_view bytes, std::vector<std::string>& lines) {
  LineBatch batch;
  feed(bytes, batch);
  for (std::size_t i = 0; i < batch.size(); ++i) lines.emplace_back(batch.line(i));
}

void LineSplitter::finish(std::vector<std::string>& lines) {
  LineBatch batch;
  finish(batch);
  for (std::size_t i = 0; i < batch.size(); ++i) lines.emplace_back(batch.line(i));
}

}  // namespace quv::net
