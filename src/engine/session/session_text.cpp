/*
 * Shapes UTF-8 text by scalar, so a cut never falls inside a well-formed character. Two of the
 * functions walk the text with eachScalar and copy the original bytes of what they keep; the other
 * two count scalars and cut at a prefix.
 */
#include "engine/session/session_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "engine/base/text.h"

namespace quv::sessiontext {
namespace {

// Calls `visit(scalar, begin, end)` for each scalar; ill-formed bytes come as U+FFFD one byte at a time.
template <class Visit>
void eachScalar(std::string_view s, Visit visit) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
  std::int32_t length = static_cast<std::int32_t>(s.size());
  std::int32_t i = 0;
  while (i < length) {
    std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) c = 0xFFFD;
    visit(c, static_cast<std::size_t>(start), static_cast<std::size_t>(i));
  }
}

}  // namespace

std::string collapseWhitespace(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  bool pendingSpace = false;
  eachScalar(utf8, [&](UChar32 c, std::size_t begin, std::size_t end) {
    if (u_isUWhiteSpace(c)) {
      // White space is only noted here and written before the next kept scalar, so leading and
      // trailing runs vanish: "  a \n b " gives "a b".
      pendingSpace = !out.empty();
      return;
    }
    if (pendingSpace) out.push_back(' ');
    pendingSpace = false;
    out.append(utf8.substr(begin, end - begin));
  });
  return out;
}

std::string_view scalarSuffix(std::string_view utf8, std::size_t count) {
  std::size_t total = text::scalarCount(utf8);
  if (total <= count) return utf8;
  // The result views the caller's bytes. With 5 scalars and a count of 2, the first 3 are skipped.
  return utf8.substr(text::scalarPrefix(utf8, total - count).size());
}

std::string removeControls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  eachScalar(utf8, [&](UChar32 c, std::size_t begin, std::size_t end) {
    if (u_charType(c) != U_CONTROL_CHAR) out.append(utf8.substr(begin, end - begin));
  });
  return out;
}

std::string clip(std::string_view utf8, std::size_t limit) {
  if (text::scalarCount(utf8) <= limit) return std::string(utf8);
  if (limit == 0) return std::string();
  // The ellipsis counts towards the limit: 8 scalars clipped to 5 keep 4, and a limit of 1 leaves
  // the ellipsis alone.
  return std::string(text::scalarPrefix(utf8, limit - 1)) + "…";
}

}  // namespace quv::sessiontext
