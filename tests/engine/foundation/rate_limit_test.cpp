/*
 * Checks which errors count as rate limits and how long to wait after one. Two separate readers of
 * the Retry-After value are covered: rate_limit::wait caps at 30 seconds and backs off by attempt
 * when the value is unreadable, while dispatch::retryAfter caps at 300 and answers 0. Both take
 * the current time as an argument, so dates can be built relative to a fixed moment.
 */
#include "engine/foundation/rate_limit.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/base/isotime.h"
#include "engine/foundation/retry_after.h"

namespace quv {
namespace {

using std::chrono::seconds;

TEST(RateLimit, WhichFailuresAreLimits) {
  const std::string limitedBody = R"({"error":{"code":"rate_limit_error"}})";
  struct Case {
    ModelError error;
    bool limited;
  };
  // Status 429 is enough without a body. The codes in a body count for status 400 alone, so 401,
  // 403 and 500 with the same body are not limits. As with other error codes, the body must be
  // JSON and the code no deeper than "error".
  const Case cases[] = {
      {ProviderError::rateLimited("", ""), true},
      {ProviderError::api("rate_limit_error", ""), true},
      {ProviderError::api("overloaded_error", ""), false},
      {ProviderError::http(429, ""), true},
      {ProviderError::http(400, limitedBody), true},
      {ProviderError::http(400, R"({"type":"Throttling_Error"})"), true},
      {ProviderError::http(400, R"({"error":"rate_limit_error"})"), true},
      {ProviderError::http(403, limitedBody), false},
      {ProviderError::http(401, limitedBody), false},
      {ProviderError::http(500, limitedBody), false},
      {ProviderError::http(400, "rate_limit_error"), false},  // not JSON
      {ProviderError::http(400, R"({"error":{"inner":{"code":"rate_limit_error"}}})"), false},
      {ProviderError::invalidResponse("rate_limit_error"), false},
      {ProviderError::streamCut(StreamEnd::truncated, "m", 0), false},
      {OtherError{"", "rate limit"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(rate_limit::isLimited(c.error), c.limited) << c.error.genericText();
}

TEST(RateLimit, WaitFromRetryAfterOrBackOff) {
  const WallTime now = WallTime{seconds{1'800'000'000}};
  const std::string in10 = isotime::httpDate(now + seconds{10});
  const std::string past = isotime::httpDate(now - seconds{10});
  const std::string in2h = isotime::httpDate(now + seconds{7200});
  struct Case {
    std::string retryAfter;
    int attempt;
    double wait;
  };
  // Without a readable value the wait is 2 seconds doubled per attempt: 2, 4, 8, 16, then 32 cut
  // to 30. A negative attempt gives 0. Text made of digits and dots that is no number, such as
  // "1.2.3", gives 0 and does not back off, unlike "soon". 400 nines exceed the range of a double
  // and end at the cap, and the tiny fraction gives 0.
  const Case cases[] = {
      {" 12 ", 0, 12},
      {"45", 0, 30},
      {"1.5", 0, 1.5},
      {"1.2.3", 0, 0},
      {".", 0, 0},
      {"0", 5, 0},
      {std::string(400, '9'), 0, 30},
      {"0." + std::string(400, '0') + "1", 0, 0},
      {in10, 0, 10},
      {"\t" + in10 + " ", 0, 10},
      {past, 3, 0},
      {in2h, 0, 30},
      {"soon", 0, 2},
      {"", 1, 4},
      {"", 2, 8},
      {"", 3, 16},
      {"", 4, 30},
      {"", 20, 30},
      {"", -1, 0},
      {"-5", 0, 2},
      {"+7", 1, 4},  // signs are no digits here: back off
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(rate_limit::wait(c.retryAfter, c.attempt, now), c.wait) << c.retryAfter << " #" << c.attempt;
  }
}

TEST(RateLimit, SleepWaitsOnTheClockAndEndsQuietlyOnStop) {
  ManualClock clock;
  // Of these four calls only the first reaches the clock, as 1500 milliseconds. Zero, negative and
  // infinite waits return without sleeping; an infinite one has no valid millisecond count.
  rate_limit::sleep(1.5, clock, {});
  rate_limit::sleep(0, clock, {});
  rate_limit::sleep(-3, clock, {});
  rate_limit::sleep(std::numeric_limits<double>::infinity(), clock, {});
  ASSERT_EQ(clock.sleeps().size(), 1u);
  EXPECT_EQ(clock.sleeps()[0], std::chrono::milliseconds{1500});

  std::stop_source stop;
  // The stop is requested before the sleep begins, so the 30 second wait should end almost at
  // once. The 5 second limit leaves room for a slow machine.
  stop.request_stop();
  SystemClock real;
  auto started = std::chrono::steady_clock::now();
  rate_limit::sleep(30, real, stop.get_token());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds{5});
  EXPECT_FALSE(rate_limit::notice.empty());
}

TEST(RetryAfter, SecondsOrDatesBoundedToFiveMinutes) {
  const WallTime now = WallTime{seconds{1'800'000'000}};
  struct Case {
    std::optional<std::string> value;
    double seconds;
  };
  // Unlike rate_limit::wait, this reader accepts a sign: "+7" is 7 and "-5" becomes 0. Fractions
  // are refused, spaces and tabs are trimmed but a line feed is not, and a number too long for 64
  // bits ends at the cap of 300.
  const Case cases[] = {
      {"120", 120},
      {"+7", 7},
      {"-5", 0},
      {"300", 300},
      {"12345678901234567890", 300},
      {"0", 0},
      {" \t30\t ", 30},
      {"1.5", 0},
      {"", 0},
      {std::nullopt, 0},
      {"+", 0},
      {"--5", 0},
      {"30\n", 0},
      {isotime::httpDate(now + seconds{90}), 90},
      {isotime::httpDate(now - seconds{90}), 0},
      {isotime::httpDate(now + seconds{3600}), 300},
      {"-" + isotime::httpDate(now + seconds{90}), 0},
  };
  for (const Case& c : cases) {
    // The view points into the case's own string, and an empty optional stands for a missing
    // header.
    std::optional<std::string_view> value;
    if (c.value) value = *c.value;
    EXPECT_DOUBLE_EQ(dispatch::retryAfter(value, now), c.seconds) << c.value.value_or("<none>");
  }
}

TEST(RetryAfter, HttpDateTakesOnlyTheFixedForm) {
  auto expected = isotime::parse("1994-11-06T08:49:37Z");
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(dispatch::httpDate("Sun, 06 Nov 1994 08:49:37 GMT"), expected);
  // Day and month names are read without regard to case.
  EXPECT_EQ(dispatch::httpDate("sun, 06 nov 1994 08:49:37 GMT"), expected);
  EXPECT_EQ(dispatch::httpDate("Mon, 29 Feb 2016 00:00:00 GMT"), isotime::parse("2016-02-29T00:00:00Z"));
  // The older date styles, a one-digit day, a zone other than GMT and a trailing space are
  // refused, as are impossible values such as 30 February, hour 24 or minute 60.
  for (const char* bad :
       {"Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994", "Sun, 06 Nov 1994 08:49:37 UTC",
        "Sun, 6 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT ", "Xyz, 06 Nov 1994 08:49:37 GMT",
        "Sun, 30 Feb 1994 08:49:37 GMT", "Sun, 06 Nov 1994 24:00:00 GMT", "Sun, 06 Nox 1994 08:49:37 GMT",
        "Sun, 06 Nov 1994 08:60:37 GMT", ""}) {
    EXPECT_EQ(dispatch::httpDate(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace quv
