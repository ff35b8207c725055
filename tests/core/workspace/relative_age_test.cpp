/*
 * Checks the Korean text for how long ago a time was, and the wait until that text next changes.
 * Both tests step back by a span from one fixed time, so no real clock is read.
 */
#include "core/workspace/relative_age.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace quv {
namespace {

using namespace std::chrono_literals;

constexpr WallTime now = ManualClock::defaultStart;
constexpr auto day = 24h;

TEST(RelativeAge, TheTwoLargestUnitsInKorean) {
  struct Row {
    Duration ago;
    std::string text;
  };
  // The second unit is the one right below the largest, and is dropped when zero: 2h 30s shows the
  // hours alone, not the seconds. A month is 30 days, so 359 days are 11 months with 29 days left,
  // shown as 4 weeks.
  const Row rows[] = {
      {0s, "0초 전"},
      {999ms, "0초 전"},
      {42s, "42초 전"},
      {60s, "1분 전"},
      {61s, "1분 1초 전"},
      {2h + 5min + 59s, "2시간 5분 전"},
      {2h + 30s, "2시간 전"},
      {day + 3h, "1일 3시간 전"},
      {6 * day + 23h + 59min, "6일 23시간 전"},
      {7 * day, "1주 전"},
      {29 * day, "4주 1일 전"},
      {30 * day, "1개월 전"},
      {359 * day, "11개월 4주 전"},
      {364 * day, "12개월 전"},
      {365 * day, "1년 전"},
      {2 * 365 * day + 45 * day, "2년 1개월 전"},
      // A time after now (a clock set differently elsewhere) counts as now.
      {-5min, "0초 전"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(relative_age::text(now - row.ago, now), row.text) << row.ago.count();
  }
}

TEST(RelativeAge, TheNextChangeIsExactlyWhenTheTextChanges) {
  const Duration spans[] = {0s,        500ms,        59s,         60s,          90s + 250ms, 59min + 59s,
                            1h,        23h + 59min,  day,         6 * day + 23h, 7 * day,    27 * day + 5h,
                            29 * day,  30 * day + 1s, 359 * day,   362 * day,    364 * day + 23h, 365 * day,
                            800 * day, -3s};
  for (const Duration span : spans) {
    SCOPED_TRACE(span.count());
    const WallTime date = now - span;
    const std::string shown = relative_age::text(date, now);
    const Duration next = relative_age::nextChange(date, now);
    ASSERT_GT(next, Duration::zero());
    // A wait that is too long fails this check, because the text has already changed; one that is
    // too short fails the next.
    EXPECT_EQ(relative_age::text(date, now + next - 1ns), shown) << "no change before it";
    EXPECT_NE(relative_age::text(date, now + next), shown) << "a change at it";
  }
}

}  // namespace
}  // namespace quv
