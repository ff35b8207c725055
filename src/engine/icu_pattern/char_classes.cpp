/*
 * Gets the members of ICU's character classes by having ICU evaluate set expressions and copying
 * the resulting ranges into a `CodePointSet`. The fixed classes are each built on first use and
 * kept for the life of the program, so callers may hold the references. Properties are evaluated
 * anew on every call, and case closure makes a round trip through an ICU set.
 */
#include "engine/icu_pattern/char_classes.h"

#include <unicode/uniset.h>
#include <unicode/unistr.h>

namespace quv::icu_pattern::char_classes {

namespace {

CodePointSet fromICU(const icu::UnicodeSet& set) {
  CodePointSet out;
  for (int32_t i = 0; i < set.getRangeCount(); ++i) {
    out.add(static_cast<char32_t>(set.getRangeStart(i)), static_cast<char32_t>(set.getRangeEnd(i)));
  }
  return out;
}

icu::UnicodeSet toICU(const CodePointSet& set) {
  icu::UnicodeSet out;
  for (const CodePointRange& r : set.ranges()) out.add(static_cast<UChar32>(r.first), static_cast<UChar32>(r.last));
  return out;
}

std::optional<CodePointSet> fromExpression(const icu::UnicodeString& expression, bool caseInsensitive) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet set(expression, status);
  // ICU reports an expression it cannot read through `status`; the caller gets nothing, which
  // differs from a valid but empty set.
  if (U_FAILURE(status)) return std::nullopt;
  if (caseInsensitive) set.closeOver(USET_CASE_INSENSITIVE);
  // Closing over case can add strings, such as "ss" for "ß". A `CodePointSet` holds single code
  // points only, so the strings go, and this must come after the closure.
  set.removeAllStrings();
  return fromICU(set);
}

CodePointSet fixed(const char16_t* expression) {
  return fromExpression(icu::UnicodeString(expression), false).value_or(CodePointSet());
}

}  // namespace

const CodePointSet& word() {
  static const CodePointSet set = fixed(u"[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\u200c\\u200d]");
  return set;
}

const CodePointSet& digit() {
  static const CodePointSet set = fixed(u"[\\p{Nd}]");
  return set;
}

const CodePointSet& space() {
  static const CodePointSet set = fixed(u"[\\p{White_Space}]");
  return set;
}

const CodePointSet& horizontalSpace() {
  static const CodePointSet set = fixed(u"[\\t\\p{Zs}]");
  return set;
}

const CodePointSet& lineTerminators() {
  static const CodePointSet set = fixed(u"[\\n\\x0b\\f\\r\\x85\\u2028\\u2029]");
  return set;
}

std::optional<CodePointSet> property(std::u32string_view expression, bool caseInsensitive) {
  icu::UnicodeString text;
  for (const char32_t c : expression) text.append(static_cast<UChar32>(c));
  // A set of its own, so nothing around the expression is read with it.
  return fromExpression(icu::UnicodeString(u"[") + text + u"]", caseInsensitive);
}

CodePointSet caseClosed(const CodePointSet& set) {
  icu::UnicodeSet closed = toICU(set);
  closed.closeOver(USET_CASE_INSENSITIVE);
  closed.removeAllStrings();
  return fromICU(closed);
}

}  // namespace quv::icu_pattern::char_classes
