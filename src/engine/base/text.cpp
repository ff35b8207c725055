// Grapheme clusters, canonical equivalence, case mapping and trimming, on ICU.
#include "engine/base/text.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/base/text_internal.h"

namespace quv::text {

namespace {

using detail::asciiRun;

const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

bool isASCII(std::string_view s) { return asciiRun(bytesOf(s), s.size()) == s.size(); }

// ICU's UTF-8 entry points take int32_t lengths; larger texts go through in pieces.
constexpr std::size_t kMaxICULength = 0x7FFFFFFF;

// Character break iterators, handed out one per caller so no iterator is ever used by two threads.
class BreakIteratorPool {
 public:
  // Never destroyed: a background thread may still break text while the process runs its exit handlers.
  static BreakIteratorPool& shared() {
    static BreakIteratorPool* const pool = new BreakIteratorPool;
    return *pool;
  }

  std::unique_ptr<icu::BreakIterator> acquire() {
    std::lock_guard guard(lock);
    if (!idle_.empty()) {
      auto iterator = std::move(idle_.back());
      idle_.pop_back();
      return iterator;
    }
    return std::unique_ptr<icu::BreakIterator>(prototype_->clone());
  }

  void release(std::unique_ptr<icu::BreakIterator> iterator) {
    std::lock_guard guard(lock);
    if (idle_.size() < kMaxIdle) idle_.push_back(std::move(iterator));
  }

 private:
  static constexpr std::size_t kMaxIdle = 16;

  BreakIteratorPool() {
    UErrorCode status = U_ZERO_ERROR;
    prototype_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !prototype_) throw std::runtime_error("ICU character break iterator unavailable");
  }

  std::mutex lock;
  std::unique_ptr<icu::BreakIterator> prototype_;
  std::vector<std::unique_ptr<icu::BreakIterator>> idle_;
};

// A pooled character iterator set on a UTF-8 text; its positions are byte offsets into that text.
class Clusters {
 public:
  explicit Clusters(std::string_view utf8) : iterator_(BreakIteratorPool::shared().acquire()) {
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&text_, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    iterator_->setText(&text_, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not iterate over the text");
  }
  ~Clusters() {
    utext_close(&text_);
    BreakIteratorPool::shared().release(std::move(iterator_));
  }
  Clusters(const Clusters&) = delete;
  Clusters& operator=(const Clusters&) = delete;

  icu::BreakIterator& operator*() { return *iterator_; }
  icu::BreakIterator* operator->() { return iterator_.get(); }

 private:
  std::unique_ptr<icu::BreakIterator> iterator_;
  UText text_ = UTEXT_INITIALIZER;
};

// Clusters of pure ASCII: every byte stands alone except CR LF, which is one cluster.
std::size_t asciiClusterEnd(std::string_view s, std::size_t i) {
  return s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n' ? i + 2 : i + 1;
}

// The clusters of a pure ASCII text, counted without walking it cluster by cluster.
std::size_t asciiClusters(std::string_view s) {
  std::size_t pairs = 0;
  for (std::size_t at = s.find("\r\n"); at != std::string_view::npos; at = s.find("\r\n", at + 2)) ++pairs;
  return s.size() - pairs;
}

// 0x80 in every byte of the word that equals `c` (whose high bit is clear), 0 elsewhere; exact, with no
// carry from one byte into the next.
std::uint64_t equalBytes(std::uint64_t word, unsigned char c) {
  constexpr std::uint64_t lows = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t y = word ^ (0x0101010101010101ull * c);
  return ~(((y & lows) + lows) | y | lows);
}

// The clusters of the text when it is all ASCII, found in one pass: 64 bytes at a time while they hold no
// CR and no byte of 0x80 or more, a word at a time through a block that does. Nothing when a byte is not
// ASCII.
std::optional<std::size_t> allASCIIClusters(std::string_view s) {
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t pairs = 0;
  std::size_t i = 0;
  while (i + 8 <= n) {
    for (; i + 64 <= n; i += 64) {
      std::uint64_t words[8];
      std::memcpy(words, p + i, 64);
      std::uint64_t flags = 0;
      for (const std::uint64_t word : words) flags |= (word & highs) | equalBytes(word, '\r');
      if (flags) break;
    }
    const std::size_t end = std::min(n, i + 64);
    for (; i + 8 <= end; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & highs) return std::nullopt;
      const std::uint64_t crs = equalBytes(word, '\r');
      if (!crs) continue;
      // A CR whose next byte, in this word or the next, is a LF.
      pairs += static_cast<std::size_t>(std::popcount(crs & (equalBytes(word, '\n') >> 8)));
      if ((crs >> 63) && i + 8 < n && p[i + 8] == '\n') ++pairs;
    }
  }
  for (; i < n; ++i) {
    if (p[i] >= 0x80) return std::nullopt;
    if (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ++pairs;
  }
  return n - pairs;
}

// The clusters of a text made only of ASCII and precomposed Hangul syllables (U+AC00 to U+D7A3), the usual
// shape of Korean prose, counted without ICU; nullopt for any other text. No break rule joins two such
// characters: a syllable joins only a following vowel or trailing jamo, or a preceding leading jamo, and ASCII
// holds no extending mark, joiner or prepended character, so every character is a cluster but CR LF.
std::optional<std::size_t> asciiAndHangulClusters(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t clusters = 0;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run = i + asciiRun(p + i, n - i);
    clusters += asciiClusters(s.substr(i, run - i));
    i = run;
    if (i == n) break;
    if (i + 3 > n || p[i] < 0xEA || p[i] > 0xED) return std::nullopt;
    if ((p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80) return std::nullopt;
    const char32_t c = (char32_t(p[i] & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | char32_t(p[i + 2] & 0x3F);
    if (c < 0xAC00 || c > 0xD7A3) return std::nullopt;
    ++clusters;
    i += 3;
  }
  return clusters;
}

}  // namespace

std::size_t graphemeCount(std::string_view utf8) {
  if (utf8.empty()) return 0;
  if (const auto clusters = allASCIIClusters(utf8)) return *clusters;
  if (const auto clusters = asciiAndHangulClusters(utf8)) return *clusters;
  // Everything before the last ASCII byte of the leading ASCII run is counted without ICU: that byte
  // may still join with a combining mark after it.
  const std::size_t run = asciiRun(bytesOf(utf8), utf8.size());
  if (run == utf8.size()) return asciiClusters(utf8);
  // Keep the last ASCII cluster of the run (a byte, or CR LF) for ICU: a combining mark after it joins it.
  std::size_t i = run > 0 ? run - 1 : 0;
  if (i > 0 && utf8[i] == '\n' && utf8[i - 1] == '\r') --i;
  std::size_t count = asciiClusters(utf8.substr(0, i));
  Clusters clusters(utf8.substr(i));
  clusters->first();
  while (clusters->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

std::string_view graphemePrefix(std::string_view utf8, std::size_t count) {
  if (count == 0) return utf8.substr(0, 0);
  const std::size_t run = asciiRun(bytesOf(utf8), utf8.size());
  const std::size_t plainEnd = run == utf8.size() ? run : (run > 0 ? run - 1 : 0);
  std::size_t i = 0;
  while (i < plainEnd && count > 0) {
    i = asciiClusterEnd(utf8, i);
    --count;
  }
  if (count == 0 || i >= utf8.size()) return utf8.substr(0, i);
  const std::string_view rest = utf8.substr(i);
  Clusters clusters(rest);
  clusters->first();
  for (; count > 0; --count) {
    if (clusters->next() == icu::BreakIterator::DONE) return utf8;
  }
  return utf8.substr(0, i + static_cast<std::size_t>(clusters->current()));
}

std::string_view graphemeSuffix(std::string_view utf8, std::size_t count) {
  if (count == 0) return utf8.substr(utf8.size());
  if (isASCII(utf8)) {
    std::size_t i = utf8.size();
    while (i > 0 && count > 0) {
      i -= (i >= 2 && utf8[i - 2] == '\r' && utf8[i - 1] == '\n') ? 2 : 1;
      --count;
    }
    return utf8.substr(i);
  }
  Clusters clusters(utf8);
  clusters->last();
  for (; count > 0; --count) {
    if (clusters->previous() == icu::BreakIterator::DONE) return utf8;
  }
  return utf8.substr(static_cast<std::size_t>(clusters->current()));
}

std::string_view graphemeBytePrefix(std::string_view utf8, std::size_t maxBytes) {
  if (utf8.size() <= maxBytes) return utf8;
  if (maxBytes == 0) return utf8.substr(0, 0);
  // Between two ASCII bytes there is always a boundary, except inside CR LF.
  const auto before = static_cast<unsigned char>(utf8[maxBytes - 1]);
  const auto after = static_cast<unsigned char>(utf8[maxBytes]);
  if (before < 0x80 && after < 0x80 && !(before == '\r' && after == '\n')) return utf8.substr(0, maxBytes);
  // Whether the cut falls on a boundary depends on what comes before it and on the one character after
  // it, so ICU is shown the text only up to a little past the cut.
  // ICU moves a position inside a character to that character's start before it looks for the boundary
  // before it, so the cut is first brought back to a character start.
  const std::size_t start = bytePrefix(utf8, maxBytes).size();
  if (start > kMaxICULength - 16) return utf8.substr(0, start);
  Clusters clusters(utf8.substr(0, start + 16));
  const auto at = static_cast<int32_t>(start);
  const int32_t cut = clusters->isBoundary(at) ? at : clusters->preceding(at);
  return utf8.substr(0, cut == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(cut));
}

std::vector<std::string_view> graphemes(std::string_view utf8) {
  std::vector<std::string_view> out;
  if (utf8.empty()) return out;
  Clusters clusters(utf8);
  std::size_t start = static_cast<std::size_t>(clusters->first());
  for (int32_t end = clusters->next(); end != icu::BreakIterator::DONE; end = clusters->next()) {
    out.push_back(utf8.substr(start, static_cast<std::size_t>(end) - start));
    start = static_cast<std::size_t>(end);
  }
  return out;
}

namespace {

// The first scalar of a cluster, or nothing when it does not start with a well-formed one.
std::optional<UChar32> firstScalar(std::string_view character) {
  if (character.empty()) return std::nullopt;
  const auto step = detail::decodeStep(bytesOf(character), character.size());
  if (!step.valid) return std::nullopt;
  return static_cast<UChar32>(step.scalar);
}

}  // namespace

bool isLoneCluster(std::string_view utf8, std::size_t offset) {
  if (offset >= utf8.size()) return false;
  const unsigned char* p = bytesOf(utf8);
  const unsigned char c = p[offset];
  if (c >= 0x80) return false;
  const bool hasNext = offset + 1 < utf8.size();
  if (c < 0x20 || c == 0x7F) {
    // Controls break on both sides; only CR LF holds together.
    if (c == '\r') return !(hasNext && p[offset + 1] == '\n');
    if (c == '\n') return !(offset > 0 && p[offset - 1] == '\r');
    return true;
  }
  if (offset > 0 && p[offset - 1] >= 0x80) {
    const auto before = detail::decodeBefore(p, offset);
    if (before.valid &&
        u_getIntPropertyValue(static_cast<UChar32>(before.scalar), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND)
      return false;
  }
  if (hasNext && p[offset + 1] >= 0x80) {
    const auto after = detail::decodeStep(p + offset + 1, utf8.size() - offset - 1);
    if (after.valid) {
      const auto kind = u_getIntPropertyValue(static_cast<UChar32>(after.scalar), UCHAR_GRAPHEME_CLUSTER_BREAK);
      if (kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK) return false;
    }
  }
  return true;
}

bool isLetterOrNumber(std::string_view character) {
  const auto c = firstScalar(character);
  return c && (u_hasBinaryProperty(*c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(*c, UCHAR_NUMERIC_TYPE) != U_NT_NONE);
}

bool isDefaultIgnorable(char32_t scalar) {
  return scalar >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool isWhitespace(std::string_view character) {
  const auto c = firstScalar(character);
  return c && u_hasBinaryProperty(*c, UCHAR_WHITE_SPACE);
}

namespace {

const icu::Normalizer2& nfcNormalizer() {
  static const icu::Normalizer2* normalizer = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !instance) throw std::runtime_error("ICU NFC normaliser unavailable");
    return instance;
  }();
  return *normalizer;
}

bool isNFC(std::string_view valid) {
  if (isASCII(valid)) return true;
  UErrorCode status = U_ZERO_ERROR;
  const bool yes = nfcNormalizer().isNormalizedUTF8(icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())), status);
  return U_SUCCESS(status) && yes;
}


std::string nfcOfValid(std::string_view valid) {
  if (isNFC(valid)) return std::string(valid);
  if (valid.size() > kMaxICULength) throw std::length_error("text too long to normalise");
  std::string out;
  out.reserve(valid.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  nfcNormalizer().normalizeUTF8(0, icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())), sink, nullptr,
                                status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU could not normalise the text");
  return out;
}

}  // namespace

std::string nfc(std::string_view utf8) {
  if (isValidUTF8(utf8)) return nfcOfValid(utf8);
  return nfcOfValid(repairUTF8(utf8));
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const bool validA = isValidUTF8(a), validB = isValidUTF8(b);
  if (validA && validB && isNFC(a) && isNFC(b)) return false;  // distinct normalised texts
  return nfc(a) == nfc(b);
}

namespace {

template <typename Map>
std::string caseMapped(std::string_view utf8, char (*asciiMap)(char), Map map) {
  if (isASCII(utf8)) {
    std::string out(utf8);
    for (char& c : out) c = asciiMap(c);
    return out;
  }
  const std::string repaired = isValidUTF8(utf8) ? std::string() : repairUTF8(utf8);
  const std::string_view valid = repaired.empty() ? utf8 : std::string_view(repaired);
  if (valid.size() > kMaxICULength) throw std::length_error("text too long to case-map");
  std::string out;
  out.reserve(valid.size());
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  // The root locale (""): no language-specific rules such as the Turkish dotless i.
  map("", 0, icu::StringPiece(valid.data(), static_cast<int32_t>(valid.size())), sink, nullptr, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU could not case-map the text");
  return out;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

std::string lowercased(std::string_view utf8) {
  return caseMapped(utf8, asciiLower, [](auto&&... args) { icu::CaseMap::utf8ToLower(args...); });
}

std::string uppercased(std::string_view utf8) {
  return caseMapped(utf8, asciiUpper, [](auto&&... args) { icu::CaseMap::utf8ToUpper(args...); });
}

namespace {

bool inTrimSet(char32_t c, TrimSet set) {
  switch (set) {
    case TrimSet::spacesAndTabs:
      return c == U' ' || c == U'\t';
    case TrimSet::spaceSeparators:
      return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
    case TrimSet::whitespacesAndNewlines:
      return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
    case TrimSet::lineBreaks:
      return (c >= U'\n' && c <= U'\r') || c == 0x85 || c == 0x2028 || c == 0x2029;
  }
  return false;
}

// Spaces and tabs are single bytes that no other sequence contains, so that set is trimmed byte by byte.
bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

std::size_t leadingTrimLength(std::string_view utf8, TrimSet set) {
  std::size_t i = 0;
  if (set == TrimSet::spacesAndTabs) {
    while (i < utf8.size() && isSpaceOrTab(utf8[i])) ++i;
    return i;
  }
  const unsigned char* p = bytesOf(utf8);
  while (i < utf8.size()) {
    const auto step = detail::decodeStep(p + i, utf8.size() - i);
    if (!step.valid || !inTrimSet(step.scalar, set)) break;
    i += step.length;
  }
  return i;
}

std::size_t trailingTrimStart(std::string_view utf8, TrimSet set, std::size_t floor) {
  std::size_t end = utf8.size();
  if (set == TrimSet::spacesAndTabs) {
    while (end > floor && isSpaceOrTab(utf8[end - 1])) --end;
    return end;
  }
  const unsigned char* p = bytesOf(utf8);
  while (end > floor) {
    const auto step = detail::decodeBefore(p, end);
    if (!step.valid || !inTrimSet(step.scalar, set)) break;
    end -= step.length;
  }
  return end;
}

}  // namespace

std::string_view trim(std::string_view utf8, TrimSet set) {
  const std::size_t begin = leadingTrimLength(utf8, set);
  const std::size_t end = trailingTrimStart(utf8, set, begin);
  return utf8.substr(begin, end - begin);
}

std::string_view trimLeading(std::string_view utf8, TrimSet set) { return utf8.substr(leadingTrimLength(utf8, set)); }

std::string_view trimTrailing(std::string_view utf8, TrimSet set) {
  return utf8.substr(0, trailingTrimStart(utf8, set, 0));
}

bool isBlank(std::string_view utf8) { return trim(utf8, TrimSet::whitespacesAndNewlines).empty(); }

std::string withLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

std::vector<std::string_view> splitLines(std::string_view text, LineBreaks breaks, EmptyPieces empty) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  auto keep = [&](std::size_t end) {
    if (end > start || empty == EmptyPieces::keep) pieces.push_back(text.substr(start, end - start));
  };
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    if (breaks == LineBreaks::crlfIsOneCharacter && at > 0 && text[at - 1] == '\r') continue;
    keep(at);
    start = at + 1;
  }
  keep(text.size());
  return pieces;
}

std::string_view firstNonEmptyLine(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) return text.substr(start, end - start);
    start = end + 1;
  }
  return text;
}

std::string ellipsized(std::string_view utf8, std::size_t max, std::size_t keep) {
  const std::string_view head = graphemePrefix(utf8, max);
  if (head.size() == utf8.size()) return std::string(utf8);
  std::string out(keep < max ? graphemePrefix(utf8, keep) : head);
  out += "…";
  return out;
}

}  // namespace quv::text
