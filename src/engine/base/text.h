// Text rules shared by the whole engine: what a "character" is for each use, UTF-8 repair,
// canonical equivalence, lower-casing and the trim sets. Everything takes and gives UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv::text {

// Replaces every ill-formed sequence with U+FFFD by the maximal-subpart rule (as ICU and browsers do).
std::string repairUTF8(std::string_view bytes);
bool isValidUTF8(std::string_view bytes);
// Length of the longest prefix that does not end inside an incomplete (but so far well-formed) sequence;
// stream decoders keep the rest for the next chunk.
std::size_t completeUTF8Prefix(std::string_view bytes);

// Extended grapheme clusters (what a user calls a character).
std::size_t graphemeCount(std::string_view utf8);
// The first `count` clusters (all of the text when it has fewer).
std::string_view graphemePrefix(std::string_view utf8, std::size_t count);
// The last `count` clusters.
std::string_view graphemeSuffix(std::string_view utf8, std::size_t count);
// The longest run of leading whole clusters that fits in `maxBytes` bytes (all of the text when it fits):
// a cut never separates a letter from its combining marks or splits an emoji sequence.
std::string_view graphemeBytePrefix(std::string_view utf8, std::size_t maxBytes);
// Every cluster of the text, in order, as views into it.
std::vector<std::string_view> graphemes(std::string_view utf8);

// What kind of character a cluster is, decided by its first scalar (so "e" with a combining accent is a
// letter): a letter or number is Alphabetic or has a numeric type, in any script; white space is
// Unicode White_Space (spaces, tabs and line breaks). Ill-formed UTF-8 is neither.
bool isLetterOrNumber(std::string_view character);
bool isWhitespace(std::string_view character);

// Unicode scalar values (code points).
std::size_t scalarCount(std::string_view utf8);
std::string_view scalarPrefix(std::string_view utf8, std::size_t count);
// At most `maxBytes` bytes, cut back to a scalar boundary.
std::string_view bytePrefix(std::string_view utf8, std::size_t maxBytes);
// The first scalar boundary at or after byte `offset` (the size when past the end).
std::size_t nextScalarBoundary(std::string_view utf8, std::size_t offset);

// One scalar read at a byte offset (offset < size): an ill-formed sequence reads as U+FFFD with the length
// of its maximal subpart.
struct ScalarAt {
  char32_t scalar;
  std::size_t length;
};
ScalarAt scalarAt(std::string_view utf8, std::size_t offset);
// Appends the UTF-8 form of a scalar value.
void appendScalar(std::string& out, char32_t scalar);
// The Unicode White_Space property (spaces, tabs, line and paragraph breaks, U+0085, U+00A0...).
bool isWhiteSpace(char32_t scalar);
// The Unicode Default_Ignorable_Code_Point property: characters that show nothing (zero-width spaces and
// joiners, the word joiner, soft hyphens, variation selectors, the byte order mark...).
bool isDefaultIgnorable(char32_t scalar);
// Whether the ASCII byte at `offset` is a whole cluster by itself: no prepended mark before it, no combining
// mark, joiner or spacing mark after it, and not half of a CR LF pair. A scanner that compares single ASCII
// characters (markers, pipes, spaces) asks this instead of breaking the text into clusters. False for a byte
// that is not ASCII or an offset past the end.
bool isLoneCluster(std::string_view utf8, std::size_t offset);

// UTF-16 length, as counted by platforms that index strings in UTF-16 units.
std::size_t utf16Count(std::string_view utf8);

// Normalisation form C; canonically equivalent texts compare equal after it.
std::string nfc(std::string_view utf8);
bool canonicallyEqual(std::string_view a, std::string_view b);

// Root-locale (language-neutral) case mapping.
std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);

enum class TrimSet {
  spacesAndTabs,           // U+0020 and U+0009 only
  spaceSeparators,         // Unicode general category Zs plus tab
  whitespacesAndNewlines,  // Unicode White_Space: Zs, tab, line and paragraph breaks, U+0085
  lineBreaks,              // U+000A to U+000D, U+0085, U+2028 and U+2029
};
std::string_view trim(std::string_view utf8, TrimSet set);
std::string_view trimLeading(std::string_view utf8, TrimSet set);
std::string_view trimTrailing(std::string_view utf8, TrimSet set);
// True when the text is empty after trimming white space and line breaks.
bool isBlank(std::string_view utf8);
// Every CR LF pair replaced by a single LF; a lone CR stays.
std::string withLineFeeds(std::string_view text);

// Splitting a text into lines at line feeds. With `crlfIsOneCharacter` a CR LF pair counts as one
// character, as grapheme clusters count it, and does not split (the pair stays inside its piece); otherwise
// every line feed splits and a CR before it stays at the end of its piece. Empty pieces are kept or dropped.
enum class LineBreaks { everyLineFeed, crlfIsOneCharacter };
enum class EmptyPieces { keep, drop };
std::vector<std::string_view> splitLines(std::string_view text, LineBreaks breaks, EmptyPieces empty);
// The first non-empty line (lines split at every line feed); the whole text when no line is non-empty.
std::string_view firstNonEmptyLine(std::string_view text);

// The text when it has at most `max` clusters; otherwise its first `keep` clusters followed by "…".
std::string ellipsized(std::string_view utf8, std::size_t max, std::size_t keep);
inline std::string ellipsized(std::string_view utf8, std::size_t max) { return ellipsized(utf8, max, max); }

std::u16string toUTF16(std::string_view utf8);
std::string fromUTF16(std::u16string_view utf16);
// Writes the UTF-16 form of well-formed UTF-8 to `out`, which has room for `utf8.size()` units, and
// gives the number of units written (as many as the bytes exactly when all of them are ASCII); nothing
// when `utf8` is ill-formed, having written part of it.
std::optional<std::size_t> wellFormedToUTF16(std::string_view utf8, char16_t* out);

}  // namespace quv::text
