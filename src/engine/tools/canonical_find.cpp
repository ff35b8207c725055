/*
 * Searches in NFC and reports in the original's bytes. occurrences normalises the needle, lets
 * normalise build an NFC copy of the haystack with a table of matching offsets, then runs a plain
 * byte search and maps each hit back. A haystack already in NFC is searched in place, and
 * Boundaries is asked directly whether a hit starts and ends between characters.
 */
#include "engine/tools/canonical_find.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/text.h"

namespace quv::canonical_find {

namespace {

// One instance for the whole process, set up on first use; ICU owns it, so it must not be deleted.
const icu::Normalizer2& nfc() {
  static const icu::Normalizer2* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    return icu::Normalizer2::getNFCInstance(status);
  }();
  return *instance;
}

// A failed check counts as "not NFC", which sends the text through the cluster by cluster copy in
// normalise.
bool isNFC(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const bool yes = nfc().isNormalizedUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())), status);
  return U_SUCCESS(status) && yes;
}

bool isASCII(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Grapheme cluster boundaries (byte offsets, first 0, last the size) of UTF-8 text.
class Boundaries {
 public:
  // The UText reads the caller's bytes in place, so they must outlive this object. Opened as
  // UTF-8, it makes ICU count in bytes, which is why offsets need no conversion.
  explicit Boundaries(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    iterator_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    utext_openUTF8(&text_, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    iterator_->setText(&text_, status);
    ok_ = U_SUCCESS(status);
  }
  ~Boundaries() { utext_close(&text_); }
  Boundaries(const Boundaries&) = delete;
  Boundaries& operator=(const Boundaries&) = delete;

  bool isBoundary(std::size_t offset) { return ok_ && iterator_->isBoundary(static_cast<int32_t>(offset)); }
  std::vector<std::size_t> all() {
    std::vector<std::size_t> out;
    if (!ok_) return out;
    for (int32_t at = iterator_->first(); at != icu::BreakIterator::DONE; at = iterator_->next()) {
      out.push_back(static_cast<std::size_t>(at));
    }
    return out;
  }

 private:
  std::unique_ptr<icu::BreakIterator> iterator_;
  UText text_ = UTEXT_INITIALIZER;
  bool ok_ = false;
};

// The normalised text with, at every character boundary, the matching offset in the original.
struct Normalised {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> marks;  // (offset in text, offset in original)
  bool identity = false;
};

// Example: "x", "e" and a two-byte combining accent take 4 bytes and become 3. The marks are
// (0,0), (1,1), (3,4), so a hit on "é" at 1 to 3 maps back to [1, 4).
Normalised normalise(std::string_view original) {
  Normalised out;
  if (isNFC(original)) {
    // text and marks stay empty here, so callers must test identity before using them.
    out.identity = true;
    return out;
  }
  Boundaries boundaries(original);
  const std::vector<std::size_t> cuts = boundaries.all();
  out.text.reserve(original.size());
  for (std::size_t k = 0; k < cuts.size(); ++k) {
    out.marks.emplace_back(out.text.size(), cuts[k]);
    // The last cut is the end of the text: it gets a mark, so that a match may end there, but no
    // cluster follows it.
    if (k + 1 == cuts.size()) break;
    const std::string_view cluster = original.substr(cuts[k], cuts[k + 1] - cuts[k]);
    if (isASCII(cluster)) out.text.append(cluster);
    else out.text += text::nfc(cluster);
  }
  return out;
}

}  // namespace

std::vector<Range> occurrences(std::string_view haystack, std::string_view needle, std::size_t max) {
  std::vector<Range> found;
  if (needle.empty() || haystack.empty()) return found;
  const std::string wanted = text::nfc(needle);
  Normalised normalised = normalise(haystack);
  const std::string_view searched = normalised.identity ? haystack : std::string_view(normalised.text);

  Boundaries boundaries(searched);
  auto mark = [&](std::size_t offset) -> std::optional<std::size_t> {
    if (normalised.identity) {
      if (!boundaries.isBoundary(offset)) return std::nullopt;
      return offset;
    }
    // Pairing with 0 makes lower_bound land on the first mark at or after the offset; any offset
    // without an exact mark lies inside a character.
    auto it = std::lower_bound(normalised.marks.begin(), normalised.marks.end(), std::pair{offset, std::size_t{0}});
    if (it == normalised.marks.end() || it->first != offset) return std::nullopt;
    return it->second;
  };

  std::size_t from = 0;
  while (from <= searched.size()) {
    const std::size_t at = searched.find(wanted, from);
    if (at == std::string_view::npos) break;
    auto begin = mark(at);
    auto end = begin ? mark(at + wanted.size()) : std::nullopt;
    if (begin && end) {
      found.emplace_back(*begin, *end);
      if (max != 0 && found.size() >= max) break;
      // Going on after the match keeps ranges from overlapping: "aa" in "aaa" gives only [0, 2).
      from = at + wanted.size();
    } else {
      // After a refused hit only one byte is skipped, since an acceptable match may begin inside
      // it.
      from = at + 1;
    }
  }
  return found;
}

}  // namespace quv::canonical_find
