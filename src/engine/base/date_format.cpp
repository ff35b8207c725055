/*
 * Opens an ICU formatter for one call, with the zone converted to UTF-16, and turns its output
 * back into UTF-8.
 */
#include "engine/base/date_format.h"

#include <unicode/udat.h>

#include <memory>

#include "engine/base/text.h"

namespace quv::text {

std::optional<std::string> formatDate(WallTime time, std::u16string_view pattern, const char* locale,
                                      std::string_view timeZone) {
  const std::u16string zone = toUTF16(timeZone);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
      udat_open(UDAT_PATTERN, UDAT_PATTERN, locale, zone.data(), int32_t(zone.size()), pattern.data(),
                int32_t(pattern.size()), &status),
      &udat_close);
  if (U_FAILURE(status) || !format) return std::nullopt;
  // Rounds down, also before the epoch: half a millisecond before it gives -1, not 0.
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
  UChar out[64];
  const int32_t length = udat_format(format.get(), UDate(millis), out, 64, nullptr, &status);
  // Exactly 64 units still pass: ICU then only warns that no terminator fitted.
  if (U_FAILURE(status) || length < 0 || length > 64) return std::nullopt;
  return fromUTF16(std::u16string_view(out, std::size_t(length)));
}

}  // namespace quv::text
