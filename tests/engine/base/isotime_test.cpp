/*
 * Pins down the conversions between clock times and two kinds of text, ISO timestamps and HTTP
 * dates. Expected times come mostly from `at`, which builds them out of calendar parts, so a wrong
 * parse cannot hide behind a matching wrong format. Parsers return an optional: refused text is an
 * empty result, and tables compare it directly or assert it is present before reading it. Several
 * tests sit on the edges of the clock's 64-bit nanosecond range, where a careless conversion would
 * wrap around.
 */
#include "engine/base/isotime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

namespace quv::isotime {
namespace {

using namespace std::chrono;

// Reads the parts as UTC. The sum is counted in seconds and then converted to the clock's finer
// unit without a range check, so callers must stay between 1677-09-21T00:12:44 and
// 2262-04-11T23:47:16.
WallTime at(int y, unsigned mo, unsigned d, int h, int mi, int s, nanoseconds extra = {}) {
  return WallTime{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s}} +
         duration_cast<WallTime::duration>(extra);
}

TEST(IsoTime, FormatsWholeSecondsAndMillisTruncated) {
  // Rounding would turn this fraction into .679; the expected .678 shows that the digits past the
  // third are cut off.
  const WallTime t = at(2026, 1, 2, 3, 4, 5, 678'999'999ns);
  EXPECT_EQ(formatSeconds(t), "2026-01-02T03:04:05Z");
  EXPECT_EQ(formatMillis(t), "2026-01-02T03:04:05.678Z");
  EXPECT_EQ(formatMillis(at(2026, 1, 2, 3, 4, 5)), "2026-01-02T03:04:05.000Z");
  EXPECT_EQ(formatSeconds(WallTime{}), "1970-01-01T00:00:00Z");
  // Before the epoch the fraction still counts forward from the whole second below.
  EXPECT_EQ(formatMillis(WallTime{} - 1ms), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(formatSeconds(at(2024, 2, 29, 23, 59, 59)), "2024-02-29T23:59:59Z");
}

TEST(IsoTime, FormattingIgnoresTheProcessLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The string is copied because a later `setlocale` call may overwrite the one returned here.
  std::string saved = old ? old : "C";
  std::setlocale(LC_ALL, "");
  // These checks are EXPECT, not ASSERT, so a failure still reaches the line that restores the
  // locale for the tests after this one.
  EXPECT_EQ(formatMillis(at(2026, 12, 31, 23, 0, 1, 5ms)), "2026-12-31T23:00:01.005Z");
  EXPECT_EQ(httpDate(at(1994, 11, 6, 8, 49, 37)), "Sun, 06 Nov 1994 08:49:37 GMT");
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(IsoTime, ParsesOffsetsAndFractions) {
  const WallTime base = at(2026, 1, 2, 3, 4, 5);
  struct Case {
    const char* text;
    WallTime expected;
  };
  // The offset is subtracted from the written time: 12:04:05+09:00 is 03:04:05 UTC, and
  // 21:34:05-05:30 on the 1st passes midnight to 03:04:05 on the 2nd. Fraction digits beyond the
  // ninth are accepted and dropped.
  const Case cases[] = {
      {"2026-01-02T03:04:05Z", base},
      {"2026-01-02t03:04:05z", base},
      {"2026-01-02T12:04:05+09:00", base},
      {"2026-01-02T12:04:05+0900", base},
      {"2026-01-01T21:34:05-05:30", base},
      {"2026-01-02T03:04:05+00:00", base},
      {"2026-01-02T03:04:05.5Z", base + 500ms},
      {"2026-01-02T03:04:05.678Z", base + 678ms},
      {"2026-01-02T03:04:05.123456789Z", base + 123456789ns},
      {"2026-01-02T03:04:05.1234567891234Z", base + 123456789ns},
      {"2026-01-02T12:04:05.250+09:00", base + 250ms},
      {"2024-02-29T00:00:00Z", at(2024, 2, 29, 0, 0, 0)},
      {"2026-01-01T00:30:00+01:00", at(2025, 12, 31, 23, 30, 0)},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(IsoTime, RejectsMalformedAndOutOfRangeTexts) {
  // The zone is mandatory, spaces around the text are not skipped, and second 60 is refused. The
  // literal holding `\xb0` is split because the 6 after it is a hex digit and would be read as
  // part of the escape.
  for (const char* text : {"", "2026-01-02", "2026-01-02T03:04:05", "2026-01-02 03:04:05Z",
                           "2026-01-02T03:04Z", "2026-1-02T03:04:05Z", "2026-01-02T03:04:05.Z",
                           "2026-01-02T03:04:05ZZ", "2026-01-02T03:04:05+9", "2026-01-02T03:04:05+09:0",
                           "2026-01-02T03:04:05+24:00", "2026-13-02T03:04:05Z", "2026-02-29T03:04:05Z",
                           "2026-01-32T03:04:05Z", "2026-01-02T24:00:00Z", "2026-01-02T03:60:05Z",
                           "2026-01-02T03:04:60Z", " 2026-01-02T03:04:05Z", "2026-01-02T03:04:05Z ",
                           "２０２６-01-02T03:04:05Z", "2026-01-02T03:04:0aZ", "2026/01-02T03:04:05Z",
                           "2026-01-02T03-04:05Z", "2026-01-02X03:04:05Z", "2026-01-02T03:04:05\xb0Z",
                           "20\xb0" "6-01-02T03:04:05Z", "2026-01-02T03:04:/5Z"}) {
    EXPECT_FALSE(parse(text).has_value()) << text;
  }
}

// The bytes on either side of the digits ("/" and ":"), a byte with its top bit set, and a digit's byte with it,
// in each place of a timestamp's digits: none reads as a digit.
TEST(IsoTime, EachDigitPlaceRefusesTheBytesBesideTheDigits) {
  const std::string good = "2026-01-02T03:04:05Z";
  ASSERT_TRUE(parse(good).has_value());
  // The fourteen digit positions of `good`; the loop further down takes the six separators. Inside
  // both loops `at` is an index and hides the helper of that name.
  for (std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    for (char wrong : {'/', ':', '\xff', '\xb5', '\x8a'}) {
      std::string text = good;
      text[at] = wrong;
      // Through `unsigned char` the byte prints as 0 to 255 even where `char` is signed.
      EXPECT_FALSE(parse(text).has_value()) << at << " " << int(static_cast<unsigned char>(wrong));
    }
  }
  for (std::size_t at : {4, 7, 10, 13, 16, 19}) {
    std::string text = good;
    text[at] = '0';
    EXPECT_FALSE(parse(text).has_value()) << at;
  }
}

// Timestamps read one after another, as a transcript's lines are: the same day again, the day after, a day that
// does not exist, and times of day out of range on a day just read; each reads as it would alone.
TEST(IsoTime, TimestampsReadInTurnEachReadAsAlone) {
  struct Case {
    const char* text;
    std::optional<WallTime> expected;
  };
  // The order of the rows matters. 2026-03-28 and 2025-02-28 differ from a day already read in the
  // month or the year alone, so a day remembered from an earlier call and compared too loosely
  // would show up here. The last four rows straddle the clock's ends at whole seconds.
  const Case cases[] = {
      {"2026-02-28T10:00:00Z", at(2026, 2, 28, 10, 0, 0)},
      {"2026-02-28T23:59:59Z", at(2026, 2, 28, 23, 59, 59)},
      {"2026-02-28T24:00:00Z", std::nullopt},
      {"2026-02-28T10:60:00Z", std::nullopt},
      {"2026-02-28T10:00:60Z", std::nullopt},
      {"2026-02-29T00:00:00Z", std::nullopt},
      {"2026-02-28T00:00:00z", at(2026, 2, 28, 0, 0, 0)},
      {"2026-03-01T00:00:00Z", at(2026, 3, 1, 0, 0, 0)},
      {"2026-02-28T00:00:00.5Z", at(2026, 2, 28, 0, 0, 0, 500ms)},
      {"2026-03-28T10:00:00Z", at(2026, 3, 28, 10, 0, 0)},
      {"2025-02-28T10:00:00Z", at(2025, 2, 28, 10, 0, 0)},
      {"2262-04-11T23:47:16Z", at(2262, 4, 11, 23, 47, 16)},
      {"2262-04-11T23:47:17Z", std::nullopt},
      {"1677-09-21T00:12:44Z", at(1677, 9, 21, 0, 12, 44)},
      {"1677-09-21T00:12:43Z", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.expected) << c.text;
}

// Every day the clock can hold, at a time of day that moves through the hours, reads back as the calendar's
// own count of days gives it; leap days are there only in leap years.
TEST(IsoTime, EveryDayOfTheClocksRangeReadsBackAsTheCalendarCountsIt) {
  // Whole years well inside the clock's range, so adding a time of day cannot overflow at either
  // end.
  for (sys_days day = sys_days{year{1678} / 1 / 1}; day < sys_days{year{2262} / 1 / 1}; day += days{1}) {
    const int n = int(day.time_since_epoch().count());
    // `n` is negative before 1970 and `%` keeps the sign, hence the second step: for n = -1, (-1 %
    // 24 + 24) % 24 is 23, and the full time is 23:59:58.
    const WallTime t{day + hours{(n % 24 + 24) % 24} + minutes{(n % 60 + 60) % 60} + seconds{(n % 59 + 59) % 59}};
    const std::string text = formatSeconds(t);
    // ASSERT stops at the first wrong day; the loop covers more than 200,000 of them.
    ASSERT_EQ(parse(text), t) << text;
  }
  // 2000 is divisible by 400 and has a leap day; 1900 and 2100 are not. All three lie within the
  // clock's range, so the calendar alone decides.
  EXPECT_TRUE(parse("2000-02-29T00:00:00Z").has_value());
  EXPECT_FALSE(parse("1900-02-29T00:00:00Z").has_value());
  EXPECT_FALSE(parse("2100-02-29T00:00:00Z").has_value());
  EXPECT_FALSE(parse("2026-04-31T00:00:00Z").has_value());
  EXPECT_FALSE(parse("2026-00-10T00:00:00Z").has_value());
  EXPECT_FALSE(parse("2026-01-00T00:00:00Z").has_value());
}

TEST(IsoTime, DatesBeyondTheClocksRangeAreRefusedNotWrapped) {
  // The clock counts nanoseconds in 64 bits: from 1677-09-21T00:12:43.145224192Z to 2262-04-11T23:47:16.854775807Z.
  EXPECT_EQ(parse(formatMillis(WallTime::max())), at(2262, 4, 11, 23, 47, 16, 854ms));
  EXPECT_EQ(parse("2262-04-11T23:47:16.854775807Z"), WallTime::max());
  // The written local time is past the clock's last moment, but taking off nine hours lands
  // exactly on it. The range must therefore be judged after the offset is applied.
  EXPECT_EQ(parse("2262-04-12T08:47:16.854775807+09:00"), WallTime::max());
  EXPECT_EQ(parse("1677-09-21T00:12:43.145224192Z"), WallTime::min());
  // One nanosecond past either end is refused. 2262-04-12T00:00:00+00:01 is 23:59:00 UTC the day
  // before, still too late.
  for (const char* text : {"2262-04-11T23:47:16.854775808Z", "2262-04-11T23:47:17Z", "2262-04-12T00:00:00+00:01",
                           "9999-12-31T23:59:59.999Z", "1677-09-21T00:12:43.145224191Z", "0001-01-01T00:00:00Z",
                           "2262-04-11T23:47:16.854775808-00:00"}) {
    EXPECT_FALSE(parse(text).has_value()) << text;
  }
  EXPECT_FALSE(parseHTTPDate("Fri, 31 Dec 9999 23:59:59 GMT").has_value());
}

TEST(IsoTime, FormatAndParseRoundTrip) {
  const WallTime t = at(2031, 7, 15, 18, 22, 9, 42ms);
  EXPECT_EQ(parse(formatMillis(t)), t);
  EXPECT_EQ(parse(formatSeconds(t)), at(2031, 7, 15, 18, 22, 9));
}

TEST(HttpDate, FormatsImfFixdate) {
  // The 999 ms are dropped, not rounded up to :38.
  EXPECT_EQ(httpDate(at(1994, 11, 6, 8, 49, 37, 999ms)), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(httpDate(at(2026, 3, 1, 0, 0, 0)), "Sun, 01 Mar 2026 00:00:00 GMT");
  EXPECT_EQ(httpDate(at(2025, 12, 31, 23, 59, 59)), "Wed, 31 Dec 2025 23:59:59 GMT");
}

TEST(HttpDate, ParsesAllThreeForms) {
  const WallTime expected = at(1994, 11, 6, 8, 49, 37);
  // The third form pads a one-digit day with a space. Letter case and surrounding spaces do not
  // matter.
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov  6 08:49:37 1994", "  Sun, 06 Nov 1994 08:49:37 GMT ",
                           "sun, 06 nov 1994 08:49:37 gmt"}) {
    EXPECT_EQ(parseHTTPDate(text), expected) << text;
  }
  EXPECT_EQ(parseHTTPDate("Thu Jan 15 10:00:00 2026"), at(2026, 1, 15, 10, 0, 0));
}

TEST(HttpDate, TwoDigitYearsMoreThanFiftyYearsAheadBelongToThePast) {
  const int current = int(year_month_day{floor<days>(system_clock::now())}.year());
  // With 2026 as the current year, `ahead` is 75 and must read as 2075, while `behind` is 77 and
  // must read as 1977. The fixed "Monday" is wrong for many years, so the parser must not hold the
  // weekday against the date.
  const int ahead = (current + 49) % 100;   // within 50 years: this century or the next
  const int behind = (current + 51) % 100;  // would be 51 years ahead: the previous century
  char text[64];
  std::snprintf(text, sizeof text, "Monday, 01-Jan-%02d 00:00:00 GMT", ahead);
  auto near = parseHTTPDate(text);
  ASSERT_TRUE(near);
  EXPECT_EQ(int(year_month_day{floor<days>(*near)}.year()), current + 49);
  std::snprintf(text, sizeof text, "Monday, 01-Jan-%02d 00:00:00 GMT", behind);
  auto far = parseHTTPDate(text);
  ASSERT_TRUE(far);
  EXPECT_EQ(int(year_month_day{floor<days>(*far)}.year()), current + 51 - 100);
}

TEST(HttpDate, RejectsMalformedDates) {
  // Forms may not be mixed: a short day name with the dashed date is refused, and so is a
  // one-digit day without its padding.
  for (const char* text : {"", "Sun, 6 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 UTC",
                           "Sun, 06 Nov 1994 08:49:37", "Xyz, 06 Nov 1994 08:49:37 GMT",
                           "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 31 Feb 1994 08:49:37 GMT",
                           "Sun, 06 Nov 1994 25:49:37 GMT", "Sun, 06-Nov-94 08:49:37 GMT",
                           "Sun Nov 6 08:49:37 1994", "1994-11-06T08:49:37Z", "Sun, 06 Nov 1994 08:49:37 GMT x"}) {
    EXPECT_FALSE(parseHTTPDate(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace quv::isotime
