// Text kit invariants on arbitrary bytes: repair gives valid, stable UTF-8 that agrees with ICU; every
// cut falls on a boundary that ICU's own UTF-8 decoding and break iteration agree with.
#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/text.h"

namespace {

// Ends the process through abort(), which libFuzzer reports as a crash with the input kept; the
// message tells which invariant broke.
void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "text fuzz: %s\n", what);
    std::abort();
  }
}

// Scalar boundaries as ICU's decoder sees them (one U+FFFD per maximal subpart).
std::vector<std::size_t> scalarBoundaries(std::string_view s) {
  // The leading 0 makes the list one longer than the number of scalars: empty input gives {0}, a
  // single two-byte letter {0, 2}.
  std::vector<std::size_t> out{0};
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < n) {
    UChar32 c;
    // The macro moves i on by at least one byte even on malformed input, so the loop ends. Bytes
    // E2 82 41 give 2 and then 3: the cut-off sequence counts as one scalar.
    U8_NEXT_OR_FFFD(p, i, n, c);
    (void)c;
    out.push_back(static_cast<std::size_t>(i));
  }
  return out;
}

std::string icuRepair(std::string_view s) {
  // No byte yields more than one UTF-16 unit (four bytes give at most four replacements, or two
  // surrogates), so size + 1 units hold the text and ICU's closing NUL.
  std::u16string utf16(s.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  // With 0xFFFD as the substitute, malformed bytes are replaced instead of failing the call.
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, s.data(),
                       static_cast<int32_t>(s.size()), 0xFFFD, nullptr, &status);
  check(U_SUCCESS(status), "ICU conversion failed");
  utf16.resize(static_cast<std::size_t>(length));
  // The way back to UTF-8 is the kit's own fromUTF16, so a difference from repairUTF8 can come
  // from either function.
  return quv::text::fromUTF16(utf16);
}

// Cluster boundaries as ICU's break iterator gives them, 0 included.
std::vector<std::size_t> icuGraphemeBoundaries(std::string_view s) {
  // Built on the first call and reused for later inputs; the root locale keeps the rules
  // independent of the machine's settings.
  static std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<icu::BreakIterator>(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  }();
  UErrorCode status = U_ZERO_ERROR;
  UText text = UTEXT_INITIALIZER;
  // A UText over UTF-8 counts in bytes, so the iterator's boundaries compare directly with the
  // sizes of the kit's prefixes.
  utext_openUTF8(&text, s.data(), static_cast<int64_t>(s.size()), &status);
  iterator->setText(&text, status);
  std::vector<std::size_t> out{0};
  iterator->first();
  for (int32_t b = iterator->next(); b != icu::BreakIterator::DONE; b = iterator->next()) {
    out.push_back(static_cast<std::size_t>(b));
  }
  utext_close(&text);
  return out;
}

}  // namespace

// After the repair checks the kit is mostly given the raw input, so offsets count the original
// bytes, malformed ones included.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quv::text;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string repaired = repairUTF8(input);
  check(isValidUTF8(repaired), "repair gave invalid UTF-8");
  check(repairUTF8(repaired) == repaired, "repair is not idempotent");
  check(repaired == icuRepair(input), "repair differs from ICU");
  // Holds in both directions: valid input must come through unchanged, and invalid input must come
  // out changed.
  check(isValidUTF8(input) == (repaired == input), "validity disagrees with repair");

  const std::size_t complete = completeUTF8Prefix(input);
  // The longest UTF-8 sequence is four bytes, so an unfinished one at the end has at most three.
  check(complete <= size && size - complete <= 3, "complete prefix holds back too much");
  // A cut inside a sequence would have its halves repaired separately, and the joined result would
  // differ from the repair of the whole.
  check(repairUTF8(input.substr(0, complete)) + repairUTF8(input.substr(complete)) == repaired,
        "complete prefix splits a sequence");

  const auto boundaries = scalarBoundaries(input);
  const std::set<std::size_t> boundarySet(boundaries.begin(), boundaries.end());
  check(scalarCount(input) == boundaries.size() - 1, "scalar count");
  check(utf16Count(input) == toUTF16(input).size(), "UTF-16 count");
  check(fromUTF16(toUTF16(input)) == repaired, "UTF-16 round trip");
  // The stride grows with k (0, 1, 2, 3, 4, 6, 8, 11, 14, 18), so small counts are all tried and
  // long inputs stay cheap.
  for (std::size_t k = 0; k < boundaries.size(); k += 1 + k / 4) {
    check(scalarPrefix(input, k).size() == boundaries[k], "scalar prefix");
  }
  for (std::size_t m = 0; m <= size; m += 1 + m / 8) {
    const std::size_t cut = bytePrefix(input, m).size();
    check(cut <= m && boundarySet.count(cut) == 1, "byte prefix off a boundary");
    // m never passes size, which is itself a boundary, so lower_bound always finds an element; 0
    // in the set does the same for the prev below. With one two-byte letter and m = 1, the next
    // boundary is 2 and the cut 0.
    check(*boundarySet.lower_bound(m) == nextScalarBoundary(input, m), "next scalar boundary");
    check(*std::prev(boundarySet.upper_bound(m)) == cut, "byte prefix not the longest");
  }

  const std::vector<std::size_t> clusterEnds = icuGraphemeBoundaries(input);
  const std::size_t clusters = graphemeCount(input);
  check(clusters == clusterEnds.size() - 1, "grapheme count differs from ICU");
  for (std::size_t m = 0; m <= size + 1; m += 1 + m / 8) {
    const std::size_t cut = graphemeBytePrefix(input, m).size();
    check(cut == *std::prev(std::upper_bound(clusterEnds.begin(), clusterEnds.end(), m)),
          "grapheme prefix within a budget is not the longest run of whole clusters");
  }
  std::vector<std::size_t> counts;
  // Sampled counts come first, then the exact total and one more than there are, which must still
  // give the whole text.
  for (std::size_t k = 0; k < clusters; k += 1 + k / 4) counts.push_back(k);
  counts.push_back(clusters);
  counts.push_back(clusters + 1);
  std::size_t last = 0;
  for (std::size_t k : counts) {
    const std::size_t cut = graphemePrefix(input, k).size();
    check(boundarySet.count(cut) == 1, "grapheme prefix off a scalar boundary");
    check(k == 0 || cut > last || k > clusters, "grapheme prefixes do not grow");
    last = cut;
    // Also keeps the unsigned clusters - k from wrapping when k is clusters + 1. With three
    // clusters and k = 1, the first one and the last two must fill the text exactly.
    if (k <= clusters) {
      const std::string_view suffix = graphemeSuffix(input, clusters - k);
      check(suffix.size() == size - cut, "grapheme suffix disagrees with prefix");
    }
  }
  check(last == size, "grapheme prefix of all clusters is not the whole text");

  for (auto set : {TrimSet::spacesAndTabs, TrimSet::spaceSeparators, TrimSet::whitespacesAndNewlines}) {
    check(trim(input, set) == trimLeading(trimTrailing(input, set), set), "trim");
  }
  const std::string normal = nfc(input);
  check(isValidUTF8(normal) && nfc(normal) == normal, "NFC not stable");
  // The raw input is compared, so malformed bytes must count as equal to what nfc turns them into.
  check(canonicallyEqual(input, normal), "text not equal to its NFC");
  check(isValidUTF8(lowercased(input)) && isValidUTF8(uppercased(input)), "case mapping gave invalid UTF-8");
  return 0;
}
