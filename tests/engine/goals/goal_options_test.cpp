/*
 * Checks how goal options are read from JSON, how the time budget is turned into milliseconds, and
 * how a goal record starts out. Unusable values fall back to the defaults instead of raising an
 * error, and numbers too large for 64 bits stop at the limit. The record tests also tie the texts
 * of statuses and causes to their enum values, since goal events store these texts and a replay
 * reads them back.
 */
#include "engine/goals/goal_options.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/goals/goal_record.h"

namespace quv::goals {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The parse result is dereferenced unchecked, so `json` must be valid JSON.
GoalOptions parsed(std::string_view json) { return GoalOptions::parse(*JSONValue::parse(json)); }

TEST(GoalOptions, ParseFallsBackToDefaultsForUnusableValues) {
  const GoalOptions defaults;
  EXPECT_EQ(defaults.tokenBudget, 30'000'000);
  EXPECT_EQ(defaults.checkpointTimeoutSeconds, 180);
  EXPECT_EQ(GoalOptions::parse(std::nullopt), defaults);
  for (std::string_view json : {R"("goal")", "[1,2]", "{}", "null", "7"}) {
    SCOPED_TRACE(json);
    EXPECT_EQ(parsed(json), defaults);
  }
}

TEST(GoalOptions, ParseReadsEachMemberByItsRule) {
  struct Case {
    std::string_view json;
    GoalOptions expected;
  };
  const GoalOptions d;
  // Starts from the defaults and changes what the row names. As whole structs are compared, a
  // value that ends up in the wrong member fails the row as well.
  auto with = [&](auto change) {
    GoalOptions o = d;
    change(o);
    return o;
  };
  // Ranges are checked before the fraction is cut off. A token budget of -0.5 is therefore
  // refused, although cutting would give 0, while a timeout of 0.5 passes as above zero and
  // becomes 0. For the token budget -1 is accepted and -2 is not; the timeout may go up to 900. A
  // model name must be a non-empty string and is kept with its blanks.
  const std::vector<Case> cases = {
      {R"({"tokenBudget":-1})", with([](GoalOptions& o) { o.tokenBudget = -1; })},
      {R"({"tokenBudget":-2})", d},
      {R"({"tokenBudget":-0.5})", d},
      {R"({"tokenBudget":"500"})", d},
      {R"({"tokenBudget":12.9})", with([](GoalOptions& o) { o.tokenBudget = 12; })},
      {R"({"tokenBudget":0})", with([](GoalOptions& o) { o.tokenBudget = 0; })},
      {R"({"tokenBudget":1e30})", with([](GoalOptions& o) { o.tokenBudget = kMax; })},
      {R"({"turnBudget":10,"activeTimeMinutes":-1})", with([](GoalOptions& o) {
         o.turnBudget = 10;
         o.activeTimeMinutes = -1;
       })},
      {R"({"turnBudget":1e300,"activeTimeMinutes":1e30})", with([](GoalOptions& o) {
         o.turnBudget = kMax;
         o.activeTimeMinutes = kMax;
       })},
      {R"({"checkpointTimeoutSeconds":900})", with([](GoalOptions& o) { o.checkpointTimeoutSeconds = 900; })},
      {R"({"checkpointTimeoutSeconds":901})", d},
      {R"({"checkpointTimeoutSeconds":0})", d},
      {R"({"checkpointTimeoutSeconds":-5})", d},
      {R"({"checkpointTimeoutSeconds":0.5})", with([](GoalOptions& o) { o.checkpointTimeoutSeconds = 0; })},
      {R"({"verifierModel":""})", d},
      {R"({"verifierModel":7})", d},
      {R"({"verifierModel":" m \n"})", with([](GoalOptions& o) { o.verifierModel = " m \n"; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(parsed(c.json), c.expected);
  }
}

TEST(GoalOptions, ActiveTimeBudgetInMillisecondsSaturates) {
  auto ms = [](std::int64_t minutes) {
    GoalOptions o;
    o.activeTimeMinutes = minutes;
    return o.activeTimeBudgetMS();
  };
  EXPECT_EQ(ms(10), 600'000);
  EXPECT_EQ(ms(-1), -60'000);
  EXPECT_EQ(ms(kMax), kMax);
  // This is the smallest number of minutes whose product with 60,000 no longer fits into 64 bits.
  EXPECT_EQ(ms(kMax / 60'000 + 1), kMax);
  EXPECT_EQ(ms(std::numeric_limits<std::int64_t>::min()), std::numeric_limits<std::int64_t>::min());
}

TEST(GoalRecord, TextsOfStatusesAndCausesReadBackExactly) {
  for (auto s :
       {GoalStatus::active, GoalStatus::paused, GoalStatus::complete, GoalStatus::impossible, GoalStatus::blocked}) {
    EXPECT_EQ(statusFromText(statusText(s)), s);
  }
  // Reading is case-sensitive, and an unknown text gives no value instead of a default.
  EXPECT_EQ(statusFromText("Active"), std::nullopt);
  // The order must be that of the enum, because the loop compares each index with the enum's
  // number. A cause added in the middle of the enum needs its text at the same place here.
  const std::vector<std::string_view> causes = {"set",
                                                "replace",
                                                "resume",
                                                "pause",
                                                "interrupt",
                                                "met",
                                                "impossible",
                                                "turn_budget",
                                                "token_budget",
                                                "no_progress",
                                                "verifier_failed",
                                                "active_time_budget",
                                                "blocked",
                                                "checkpoint_stalled",
                                                "awaiting_user",
                                                "clear"};
  for (std::size_t i = 0; i < causes.size(); ++i) {
    SCOPED_TRACE(causes[i]);
    auto cause = causeFromText(causes[i]);
    ASSERT_TRUE(cause);
    EXPECT_EQ(static_cast<std::size_t>(*cause), i);
    EXPECT_EQ(causeText(*cause), causes[i]);
  }
  EXPECT_EQ(causeFromText("active_time"), std::nullopt);
  EXPECT_EQ(causeFromText("activeTime"), std::nullopt);
}

TEST(GoalRecord, NewRecordsAndSnapshotsCompareMemberByMember) {
  const WallTime t{std::chrono::seconds(1'900'000'000)};
  GoalRecord r = GoalRecord::make("id-1", "ship it", t);
  EXPECT_EQ(r.revision, 1);
  EXPECT_EQ(r.status, GoalStatus::active);
  EXPECT_EQ(r.cause, GoalCause::set);
  EXPECT_EQ(r.createdAt, t);
  EXPECT_EQ(r.updatedAt, t);
  // make() does not apply the default options: the budget starts at 0, not at 30,000,000.
  EXPECT_EQ(r.tokenBudget, 0);
  EXPECT_FALSE(r.windDown);

  GoalSnapshot a{r, std::nullopt, "", t};
  GoalSnapshot b = a;
  EXPECT_EQ(a, b);
  // The start of the active period takes part in the comparison, down to a millisecond.
  b.activeSince = t + std::chrono::milliseconds(1);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace quv::goals
