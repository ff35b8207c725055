// ISO-8601 dates on arbitrary bytes: a text reads the same whatever was read before it in the thread, and a
// timestamp of the form "YYYY-MM-DDTHH:MM:SSZ" (the input's bytes put in that frame) reads as the calendar of
// std::chrono counts it, or not at all when a place holds no digit, a field is out of range or the time lies
// beyond the clock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/isotime.h"

namespace {

using namespace std::chrono;

// What a timestamp in the frame is, read one field at a time with std::chrono.
std::optional<quv::WallTime> calendarReading(const std::string& text) {
  int fields[6] = {};
  const std::size_t starts[6] = {0, 5, 8, 11, 14, 17};
  for (int f = 0; f < 6; ++f) {
    const std::size_t length = f == 0 ? 4 : 2;
    for (std::size_t i = starts[f]; i < starts[f] + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      fields[f] = fields[f] * 10 + (text[i] - '0');
    }
  }
  const year_month_day date{year{fields[0]}, month{unsigned(fields[1])}, day{unsigned(fields[2])}};
  if (!date.ok() || fields[3] > 23 || fields[4] > 59 || fields[5] > 59) return std::nullopt;
  const sys_seconds at = sys_days{date} + hours{fields[3]} + minutes{fields[4]} + seconds{fields[5]};
  const sys_seconds earliest = ceil<seconds>(quv::WallTime::min()), latest = floor<seconds>(quv::WallTime::max());
  if (at < earliest || at > latest) return std::nullopt;
  return quv::WallTime{duration_cast<quv::WallTime::duration>(at.time_since_epoch())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The input as it is, read after another day and again after the input's own frame: the same each time.
  const auto first = quv::isotime::parse(input);
  (void)quv::isotime::parse("2001-02-03T04:05:06Z");
  // The first twenty bytes in the frame of a timestamp, each mostly a digit (else a byte beside the digits or far
  // from them); the next byte picks the case of "T" and "Z".
  std::string framed(20, '0');
  for (std::size_t i = 0; i < framed.size() && i < size; ++i) {
    framed[i] = data[i] < 0xE0 ? char('0' + data[i] % 10) : "/: a\x80\x8a\xb0\xff"[data[i] % 8];
  }
  const unsigned cases = size > 20 ? data[20] : 0;
  framed[4] = framed[7] = '-';
  framed[13] = framed[16] = ':';
  framed[10] = cases & 1 ? 't' : 'T';
  framed[19] = cases & 2 ? 'z' : 'Z';
  const auto framedReading = quv::isotime::parse(framed);
  if (quv::isotime::parse(input) != first) std::abort();

  // The frame read twice in a row (the second time after its own day) and as the calendar reads it.
  if (framedReading != calendarReading(framed)) std::abort();
  if (quv::isotime::parse(framed) != framedReading) std::abort();
  return 0;
}
