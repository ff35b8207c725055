#include "engine/tools/grep_searcher.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "engine/base/growing_text.h"
#include "engine/base/text.h"
#include "engine/tools/search_messages.h"

namespace quv {

namespace {

using search_messages::printable;

bool contains(std::string_view text, std::string_view needle) {
  return ::memmem(text.data(), text.size(), needle.data(), needle.size()) != nullptr;
}

// ASCII letters in lower case, every other byte as it is: the offsets stay those of `text`. Tells
// whether the text holds anything but ASCII. Eight bytes at a time: for each byte below 0x80, adding
// 0x3F sets its top bit from 'A' up and adding 0x25 from past 'Z' up, with no carry into the next.
bool lowerASCII(std::string_view text, std::string& out) {
  constexpr std::uint64_t top = 0x8080808080808080ULL;
  out.resize(text.size());
  const char* in = text.data();
  char* to = out.data();
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, in + i, 8);
    high |= x;
    const std::uint64_t low = x & ~top;
    const std::uint64_t upper = (low + 0x3F3F3F3F3F3F3F3FULL) & ~(low + 0x2525252525252525ULL) & ~x & top;
    x |= upper >> 2;
    std::memcpy(to + i, &x, 8);
  }
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    high |= c;
    to[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  return (high & top) != 0;
}

// The line feeds in [begin, end). Eight bytes at a time: a byte of `x ^ 0x0A..` is zero exactly at a line
// feed, and adding 0x7F to its low seven bits sets the top bit of every other byte; the marks are
// summed per byte lane and the lanes added up before they can overflow.
std::size_t countLineFeeds(const char* begin, const char* end) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, low7 = 0x7F7F7F7F7F7F7F7FULL;
  std::size_t count = 0;
  while (end - begin >= 8) {
    std::uint64_t lanes = 0;
    for (int round = 0; round < 255 && end - begin >= 8; ++round, begin += 8) {
      std::uint64_t x;
      std::memcpy(&x, begin, 8);
      x ^= ones * '\n';
      lanes += (~(((x & low7) + low7) | x) >> 7) & ones;
    }
    const std::uint64_t pairs = (lanes & 0x00FF00FF00FF00FFULL) + ((lanes >> 8) & 0x00FF00FF00FF00FFULL);
    count += static_cast<std::size_t>((pairs * 0x0001000100010001ULL) >> 48);
  }
  for (; begin < end; ++begin) count += *begin == '\n';
  return count;
}

}  // namespace

GrepSearcher::GrepSearcher(std::shared_ptr<const Regex> regex, Mode mode, bool numbers, std::chrono::milliseconds limit,
                           std::stop_token stop)
    : matcher_(regex, RegexLimits{limit, std::move(stop)}),
      literal_(grep_literal::of(regex->pattern(), regex->options().caseInsensitive)),
      finder_(literal_.text),
      run_(literal_.text.empty() && !regex->options().literal
               ? grep_run::of(regex->pattern(), regex->options().caseInsensitive)
               : grep_run::RequiredRun{}),
      caseInsensitive_(regex->options().caseInsensitive),
      mode_(mode),
      numbers_(numbers) {}

std::expected<bool, std::string> GrepSearcher::appendEntry(std::string& into, std::string_view separator,
                                                           std::string_view text, std::string_view label) {
  into_ = &into;
  label_ = label;
  matches_ = 0;
  const std::size_t mark = into.size();
  if (mode_ == Mode::content) {
    // The lines go straight after the label, as they are found.
    const std::string shown = printable(label);
    growing_text::reserveFor(into, mark + separator.size() + shown.size() + 1);
    into += separator;
    into += shown;
    into += ':';
  }
  std::expected<void, std::string> scanned = scan(text);
  if (!scanned || matches_ == 0) {
    into.resize(mark);
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    return false;
  }
  if (mode_ != Mode::content) {
    std::string entry = printable(label);
    if (mode_ == Mode::count) entry += ':' + std::to_string(matches_);
    growing_text::reserveFor(into, mark + separator.size() + entry.size());
    into += separator;
    into += entry;
  }
  return true;
}

std::expected<std::optional<std::string>, std::string> GrepSearcher::entry(std::string_view text,
                                                                           std::string_view label) {
  std::string out;
  auto found = appendEntry(out, {}, text, label);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::nullopt;
  return out;
}

std::expected<void, std::string> GrepSearcher::scan(std::string_view text) {
  if (auto set = matcher_.setText(text); !set) return std::unexpected(failure(set.error()));
  if (literal_.text.empty()) return run_.length > 0 ? scanCandidates(text, text, true) : scanAll(text);
  if (!caseInsensitive_) return scanCandidates(text, text, false);
  if (lowerASCII(text, lowered_) && std::any_of(literal_.foldingInto.begin(), literal_.foldingInto.end(),
                                                [&](std::string_view c) { return contains(text, c); })) {
    // A character whose case folding gives part of the literal: only the regular expression can tell.
    return scanAll(text);
  }
  return scanCandidates(lowered_, text, false);
}

// Every line, in order.
std::expected<void, std::string> GrepSearcher::scanAll(std::string_view text) {
  std::size_t number = 1;
  for (std::size_t start = 0; start < text.size(); ++number) {
    const void* newline = std::memchr(text.data() + start, '\n', text.size() - start);
    const std::size_t end = newline ? static_cast<const char*>(newline) - text.data() : text.size();
    auto done = line(text, start, end, number, false);
    if (!done) return std::unexpected(done.error());
    if (*done) return {};
    start = end + 1;
  }
  return {};
}

// Only the lines of `text` that hold the literal (or, `byRun`, the pattern's required run of bytes):
// found in `haystack`, which is `text` itself or its lower-case copy, byte for byte in the same places.
std::expected<void, std::string> GrepSearcher::scanCandidates(std::string_view haystack, std::string_view text,
                                                              bool byRun) {
  const char* data = haystack.data();
  std::size_t number = 1, counted = 0;
  for (std::size_t from = 0; from < haystack.size();) {
    const std::size_t at = byRun ? run_.find(haystack, from) : finder_.find(haystack, from);
    if (at == std::string_view::npos) break;
    const void* before = ::memrchr(data + from, '\n', at - from);
    const std::size_t start = before ? static_cast<const char*>(before) - data + 1 : from;
    const void* after = std::memchr(data + at, '\n', haystack.size() - at);
    const std::size_t end = after ? static_cast<const char*>(after) - data : haystack.size();
    number += countLineFeeds(data + counted, data + start);
    counted = start;
    auto done = line(text, start, end, number, !byRun);
    if (!done) return std::unexpected(done.error());
    if (*done) return {};
    from = end + 1;
  }
  return {};
}

// Tests one line; true when the file needs no further search.
std::expected<bool, std::string> GrepSearcher::line(std::string_view text, std::size_t start, std::size_t end,
                                                    std::size_t number, bool holdsLiteral) {
  if (end < text.size() && end > start && text[end - 1] == '\r') --end;
  bool matched = holdsLiteral && literal_.whole;
  if (!matched) {
    auto found = matcher_.matchesIn(start, end);
    if (!found) return std::unexpected(failure(found.error()));
    matched = *found;
  }
  if (!matched) return false;
  ++matches_;
  if (mode_ == Mode::filesWithMatches) return true;
  if (mode_ == Mode::content) {
    // "\n  <number>: <line>", written in one step.
    char digits[24];
    const std::size_t digitCount =
        numbers_ ? static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits) : 0;
    const std::size_t length = end - start;
    std::string& into = *into_;
    const std::size_t before = into.size();
    const std::size_t after = before + 3 + (numbers_ ? digitCount + 2 : 0) + length;
    growing_text::reserveFor(into, after);
    into.resize_and_overwrite(after, [&](char* out, std::size_t size) {
      out += before;
      std::memcpy(out, "\n  ", 3);
      out += 3;
      if (numbers_) {
        std::memcpy(out, digits, digitCount);
        std::memcpy(out + digitCount, ": ", 2);
        out += digitCount + 2;
      }
      std::memcpy(out, text.data() + start, length);
      return size;
    });
  }
  return false;
}

std::string GrepSearcher::failure(const RegexError& error) const {
  switch (error.kind) {
    case RegexError::Kind::cancelled:
      return std::string(search_messages::cancelled);
    case RegexError::Kind::timeLimit:
      return search_messages::patternTimedOut(printable(label_));
    default:
      return search_messages::patternFailed(printable(label_), error.describe());
  }
}

}  // namespace quv
