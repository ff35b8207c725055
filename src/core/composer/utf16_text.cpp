/*
 * Converts a UTF-8 byte offset to UTF-16 units, clamping offsets past the end.
 */
#include "core/composer/utf16_text.h"

#include "engine/base/text.h"

namespace quv::utf16_text {

std::size_t unitsBefore(std::string_view utf8, std::size_t bytes) {
  return text::utf16Count(utf8.substr(0, std::min(bytes, utf8.size())));
}

}  // namespace quv::utf16_text
