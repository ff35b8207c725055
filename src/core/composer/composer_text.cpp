/*
 * Measures UTF-8 prefixes in UTF-16 units, the count a text view uses, and replaces literal text
 * in one pass.
 */
#include "core/composer/composer_text.h"

#include <algorithm>

#include "engine/base/text.h"

namespace quv::composer_text {

std::size_t unitsBefore(std::string_view utf8, std::size_t bytes) {
  return text::utf16Count(utf8.substr(0, std::min(bytes, utf8.size())));
}

std::string replacingAll(std::string_view text, std::string_view what, std::string_view with) {
  // An empty needle is found at every position without moving forward, so the loop would not end.
  if (what.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t found = text.find(what, at);
    if (found == std::string_view::npos) break;
    out.append(text, at, found - at).append(with);
    // Continuing behind the match leaves inserted text unsearched, so replacing "a" with "aa"
    // ends.
    at = found + what.size();
  }
  out.append(text, at);
  return out;
}

}  // namespace quv::composer_text
