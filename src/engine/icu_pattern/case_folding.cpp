/*
 * Folds text through ICU and answers the inverse question: which code points fold into a given
 * text. The inverse comes from two maps, one for full and one for simple folding, filled together
 * on the first query and only read afterwards. Since the maps cover just the characters that
 * folding changes, each query also adds the asked character itself when it is its own folding.
 */
#include "engine/icu_pattern/case_folding.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <map>

namespace quv::icu_pattern::case_folding {

namespace {

std::u32string fromICU(const icu::UnicodeString& text) {
  std::u32string out;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    out.push_back(static_cast<char32_t>(c));
    // A character beyond U+FFFF takes two UTF-16 units, so the step depends on the character read.
    i += U16_LENGTH(c);
  }
  return out;
}

// Which code points fold into what: the inverse of both foldings over the characters that case folding
// changes; every other code point folds into itself alone.
struct Inverse {
  std::map<std::u32string, CodePointSet> full;
  std::map<char32_t, CodePointSet> simple;

  Inverse() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeSet changing(u"[:Changes_When_Casefolded:]", status);
    for (int32_t r = 0; U_SUCCESS(status) && r < changing.getRangeCount(); ++r) {
      for (UChar32 c = changing.getRangeStart(r); c <= changing.getRangeEnd(r); ++c) {
        // The key can be longer than one character: "ß" is filed under "ss" here, but under itself
        // in `simple`, as simple folding maps one character to one.
        full[fullFold(std::u32string(1, static_cast<char32_t>(c)))].add(static_cast<char32_t>(c),
                                                                         static_cast<char32_t>(c));
        simple[static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT))].add(static_cast<char32_t>(c),
                                                                              static_cast<char32_t>(c));
      }
    }
  }

  static const Inverse& shared() {
    static const Inverse inverse;
    return inverse;
  }
};

}  // namespace

std::u32string fullFold(std::u32string_view text) {
  icu::UnicodeString wide;
  for (const char32_t c : text) wide.append(static_cast<UChar32>(c));
  return fromICU(wide.foldCase(U_FOLD_CASE_DEFAULT));
}

CodePointSet foldingInto(std::u32string_view folded) {
  const Inverse& inverse = Inverse::shared();
  CodePointSet out;
  if (auto it = inverse.full.find(std::u32string(folded)); it != inverse.full.end()) out = it->second;
  // For "k" the map gives "K" and the Kelvin sign, and this line adds "k". Asking for "K" adds
  // nothing, because "K" folds to "k".
  if (folded.size() == 1 && fullFold(folded) == folded) out.add(folded[0], folded[0]);
  return out;
}

CodePointSet simplyFoldingInto(char32_t folded) {
  const Inverse& inverse = Inverse::shared();
  CodePointSet out;
  if (auto it = inverse.simple.find(folded); it != inverse.simple.end()) out = it->second;
  if (static_cast<char32_t>(u_foldCase(static_cast<UChar32>(folded), U_FOLD_CASE_DEFAULT)) == folded) {
    out.add(folded, folded);
  }
  return out;
}

}  // namespace quv::icu_pattern::case_folding
