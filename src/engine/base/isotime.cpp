#include "engine/base/clock.h"
#include "engine/base/isotime.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cstring>
#include <cstdint>

namespace quv::isotime {

namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                           "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct Fields {
  year_month_day date;
  hh_mm_ss<seconds> time;
  weekday day;
};

Fields split(WallTime t) {
  const auto secs = floor<seconds>(t);
  const auto days = floor<std::chrono::days>(secs);
  return {year_month_day{days}, hh_mm_ss<seconds>{secs - days}, weekday{days}};
}

std::string yearText(const year_month_day& date) {
  const int y = int(date.year());
  return y < 0 ? fmt::format("-{:04}", -y) : fmt::format("{:04}", y);
}

std::string formatDateTime(const Fields& f) {
  return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}", yearText(f.date), unsigned(f.date.month()),
                     unsigned(f.date.day()), f.time.hours().count(), f.time.minutes().count(),
                     f.time.seconds().count());
}

// A forward-only reader over ASCII text; every read either consumes exactly what it asked for or fails.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool atEnd() const { return pos_ == text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  bool literal(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  bool literalNoCase(std::string_view word) {
    if (text_.size() - pos_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (lower(text_[pos_ + i]) != lower(word[i])) return false;
    }
    pos_ += word.size();
    return true;
  }
  // Exactly `count` decimal digits.
  std::optional<int> digits(std::size_t count) {
    if (text_.size() - pos_ < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return value;
  }
  // One name out of `names`, compared without regard to case; gives its index.
  template <std::size_t N>
  std::optional<std::size_t> oneOf(const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
      if (literalNoCase(names[i])) return i;
    }
    return std::nullopt;
  }

 private:
  static char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Whole seconds first: a four-digit year fits them, but not always WallTime's nanoseconds (1677 to 2262).
// Years are those of the texts read here (0 to 9999); days are counted from the proleptic Gregorian calendar's
// eras of 400 years, as the civil calendar's days are.
std::optional<sys_seconds> composeSeconds(int y, int mon, int d, int h, int min, int s) {
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mon < 1 || mon > 12 || d < 1 || h > 23 || min > 59 || s > 59) return std::nullopt;
  const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
  if (d > kMonthDays[mon - 1] + (mon == 2 && leap ? 1 : 0)) return std::nullopt;
  const int shifted = mon <= 2 ? y - 1 : y;  // the year counted from March, so that February comes last
  const int era = (shifted >= 0 ? shifted : shifted - 399) / 400;
  const int yearOfEra = shifted - era * 400;
  const int dayOfYear = (153 * (mon > 2 ? mon - 3 : mon + 9) + 2) / 5 + d - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t days = std::int64_t(era) * 146097 + dayOfEra - 719468;
  return sys_seconds{seconds{days * 86400 + h * 3600 + min * 60 + s}};
}

// Nothing for a time that WallTime cannot hold (instead of a wrapped-around one).
// `fraction` is below one second.
std::optional<WallTime> representable(sys_seconds whole, nanoseconds fraction = {}) {
  std::int64_t seconds = whole.time_since_epoch().count();
  std::int64_t part = fraction.count();
  if (seconds < 0) {  // borrow a second, so the earliest times do not overflow on the way
    seconds += 1;
    part -= 1'000'000'000;
  }
  std::int64_t nanos = 0;
  if (__builtin_mul_overflow(seconds, std::int64_t(1'000'000'000), &nanos) ||
      __builtin_add_overflow(nanos, part, &nanos)) {
    return std::nullopt;
  }
  return WallTime{duration_cast<WallTime::duration>(nanoseconds{nanos})};
}

std::optional<WallTime> compose(int y, int mon, int d, int h, int min, int s) {
  auto whole = composeSeconds(y, mon, d, h, min, s);
  if (!whole) return std::nullopt;
  return representable(*whole);
}

// "HH:MM:SS"
bool readClock(Cursor& c, int& h, int& min, int& s) {
  auto hh = c.digits(2);
  if (!hh || !c.literal(':')) return false;
  auto mm = c.digits(2);
  if (!mm || !c.literal(':')) return false;
  auto ss = c.digits(2);
  if (!ss) return false;
  h = *hh, min = *mm, s = *ss;
  return true;
}

std::optional<int> readMonth(Cursor& c) {
  auto index = c.oneOf(kMonths);
  if (!index) return std::nullopt;
  return int(*index) + 1;
}

// A two-digit year more than 50 years ahead belongs to the previous century (RFC 9110 rule).
int expandTwoDigitYear(int yy) {
  const int current = int(year_month_day{floor<days>(Clock::system().now())}.year());
  int y = current - current % 100 + yy;
  if (y > current + 50) y -= 100;
  return y;
}

std::optional<WallTime> parseIMFFixdate(std::string_view text) {
  Cursor c(text);
  int h, min, s;
  if (!c.oneOf(kWeekdays) || !c.literal(',') || !c.literal(' ')) return std::nullopt;
  auto d = c.digits(2);
  if (!d || !c.literal(' ')) return std::nullopt;
  auto mon = readMonth(c);
  if (!mon || !c.literal(' ')) return std::nullopt;
  auto y = c.digits(4);
  if (!y || !c.literal(' ') || !readClock(c, h, min, s) || !c.literal(' ') || !c.literalNoCase("GMT") ||
      !c.atEnd()) {
    return std::nullopt;
  }
  return compose(*y, *mon, *d, h, min, s);
}

std::optional<WallTime> parseRFC850(std::string_view text) {
  Cursor c(text);
  int h, min, s;
  if (!c.oneOf(kLongWeekdays) || !c.literal(',') || !c.literal(' ')) return std::nullopt;
  auto d = c.digits(2);
  if (!d || !c.literal('-')) return std::nullopt;
  auto mon = readMonth(c);
  if (!mon || !c.literal('-')) return std::nullopt;
  auto yy = c.digits(2);
  if (!yy || !c.literal(' ') || !readClock(c, h, min, s) || !c.literal(' ') || !c.literalNoCase("GMT") ||
      !c.atEnd()) {
    return std::nullopt;
  }
  return compose(expandTwoDigitYear(*yy), *mon, *d, h, min, s);
}

// "Sun Nov  6 08:49:37 1994": the day is padded with a space to two characters.
std::optional<WallTime> parseAsctime(std::string_view text) {
  Cursor c(text);
  int h, min, s;
  if (!c.oneOf(kWeekdays) || !c.literal(' ')) return std::nullopt;
  auto mon = readMonth(c);
  if (!mon || !c.literal(' ')) return std::nullopt;
  std::optional<int> d = c.literal(' ') ? c.digits(1) : c.digits(2);
  if (!d || !c.literal(' ') || !readClock(c, h, min, s) || !c.literal(' ')) return std::nullopt;
  auto y = c.digits(4);
  if (!y || !c.atEnd()) return std::nullopt;
  return compose(*y, *mon, *d, h, min, s);
}

// The day of the last timestamp of the stored form read in this thread: the lines of a transcript mostly share it.
struct LastDay {
  std::uint64_t date = ~std::uint64_t{0};  // "YYYY-MM-" less "0" in each byte, as read below (never all ones)
  std::uint16_t day = 0;                   // "DD", the same
  std::int64_t midnight = 0;               // its first second
};
thread_local LastDay lastDay;

// The form every stored timestamp has, "YYYY-MM-DDTHH:MM:SSZ" (20 bytes), in a year the clock holds whatever the
// day: read in three words, its digits and separators checked all at once. Nothing for any other text, which
// the general reading below then takes (and judges) as it would without this one.
std::optional<WallTime> parseStoredForm(std::string_view text) {
  if constexpr (std::endian::native != std::endian::little) {
    return std::nullopt;
  } else {
    if (text.size() != 20) return std::nullopt;
    std::uint64_t a = 0, b = 0;  // "YYYY-MM-" and "DDTHH:MM", the first byte lowest
    std::uint32_t c = 0;         // ":SSZ"
    std::memcpy(&a, text.data(), 8);
    std::memcpy(&b, text.data() + 8, 8);
    std::memcpy(&c, text.data() + 16, 4);
    // The separators, with "T" and "Z" in either case.
    const bool separators = (a & 0xFF0000FF00000000u) == 0x2D00002D00000000u &&
                            ((b | 0x0000000000200000u) & 0x0000FF0000FF0000u) == 0x00003A0000740000u &&
                            ((c | 0x20000000u) & 0xFF0000FFu) == 0x7A00003Au;
    // A byte is a digit when, less "0", it is at most 9: neither it nor it plus 0x76 reaches 0x80. A byte that is
    // no digit marks itself; only such a byte carries into the next, so a text of digits is judged exactly.
    a ^= 0x3030303030303030u;
    b ^= 0x3030303030303030u;
    c ^= 0x30303030u;
    const std::uint64_t notDigits = (((a + 0x7676767676767676u) | a) & 0x0080800080808080u) |
                                    (((b + 0x7676767676767676u) | b) & 0x8080008080008080u) |
                                    (((c + 0x76767676u) | c) & 0x00808000u);
    if (!separators || notDigits != 0) return std::nullopt;
    const auto at = [](std::uint64_t word, int byte) { return int((word >> (8 * byte)) & 0xFF); };
    const int h = at(b, 3) * 10 + at(b, 4), min = at(b, 6) * 10 + at(b, 7), s = at(c, 1) * 10 + at(c, 2);
    if (h > 23 || min > 59 || s > 59) return std::nullopt;
    LastDay& last = lastDay;
    const auto day = static_cast<std::uint16_t>(b);
    if (a != last.date || day != last.day) {
      const int y = at(a, 0) * 1000 + at(a, 1) * 100 + at(a, 2) * 10 + at(a, 3);
      // Beyond these years some days or hours fall outside the clock's range: those texts take the general way.
      if (y < 1678 || y > 2261) return std::nullopt;
      const auto midnight = composeSeconds(y, at(a, 5) * 10 + at(a, 6), at(b, 0) * 10 + at(b, 1), 0, 0, 0);
      if (!midnight) return std::nullopt;
      last = {a, day, midnight->time_since_epoch().count()};
    }
    return WallTime{duration_cast<WallTime::duration>(seconds{last.midnight + h * 3600 + min * 60 + s})};
  }
}

std::string_view trimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string formatSeconds(WallTime t) { return formatDateTime(split(t)) + "Z"; }

std::string formatMillis(WallTime t) {
  const auto secs = floor<seconds>(t);
  const auto millis = duration_cast<milliseconds>(floor<milliseconds>(t) - secs).count();
  return fmt::format("{}.{:03}Z", formatDateTime(split(t)), millis);
}

std::optional<WallTime> parse(std::string_view text) {
  if (auto stored = parseStoredForm(text)) return stored;
  // "YYYY-MM-DDTHH:MM:SS" has a fixed layout: its fields are read at their places, without a branch a byte.
  constexpr std::size_t kLayout = 19;
  if (text.size() < kLayout) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto digit = [p](std::size_t at) { return unsigned(p[at]) - unsigned('0'); };
  const bool notDigits = (digit(0) > 9) | (digit(1) > 9) | (digit(2) > 9) | (digit(3) > 9) | (digit(5) > 9) |
                         (digit(6) > 9) | (digit(8) > 9) | (digit(9) > 9) | (digit(11) > 9) | (digit(12) > 9) |
                         (digit(14) > 9) | (digit(15) > 9) | (digit(17) > 9) | (digit(18) > 9);
  const bool notSeparators =
      (p[4] != '-') | (p[7] != '-') | ((p[10] | 0x20) != 't') | (p[13] != ':') | (p[16] != ':');
  if (notDigits | notSeparators) return std::nullopt;
  const auto two = [&](std::size_t at) { return int(digit(at) * 10 + digit(at + 1)); };
  auto base = composeSeconds(two(0) * 100 + two(2), two(5), two(8), two(11), two(14), two(17));
  if (!base) return std::nullopt;
  Cursor c(text.substr(kLayout));

  nanoseconds fraction{0};
  if (c.literal('.')) {
    std::int64_t nanos = 0;
    int used = 0;
    bool any = false;
    while (auto digit = c.digits(1)) {
      any = true;
      if (used < 9) {
        nanos = nanos * 10 + *digit;
        ++used;
      }
    }
    if (!any) return std::nullopt;
    for (; used < 9; ++used) nanos *= 10;
    fraction = nanoseconds{nanos};
  }

  seconds offset{0};
  if (c.literal('Z') || c.literal('z')) {
  } else if (c.peek() == '+' || c.peek() == '-') {
    const int sign = c.peek() == '-' ? -1 : 1;
    c.literal(c.peek());
    auto oh = c.digits(2);
    if (!oh) return std::nullopt;
    c.literal(':');
    auto om = c.digits(2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    offset = sign * (hours{*oh} + minutes{*om});
  } else {
    return std::nullopt;
  }
  if (!c.atEnd()) return std::nullopt;
  return representable(*base - offset, fraction);
}

std::string httpDate(WallTime t) {
  const Fields f = split(t);
  return fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} GMT", kWeekdays[f.day.c_encoding()],
                     unsigned(f.date.day()), kMonths[unsigned(f.date.month()) - 1], yearText(f.date),
                     f.time.hours().count(), f.time.minutes().count(), f.time.seconds().count());
}

std::optional<WallTime> parseHTTPDate(std::string_view text) {
  text = trimSpaces(text);
  if (auto t = parseIMFFixdate(text)) return t;
  if (auto t = parseRFC850(text)) return t;
  return parseAsctime(text);
}

}  // namespace quv::isotime
