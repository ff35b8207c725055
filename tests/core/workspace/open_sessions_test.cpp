/*
 * Checks how a model is chosen for a session and how the session list is limited, labelled,
 * grouped by age and folded. Most tests walk a table of inputs and expected results, so a new rule
 * usually means a new row. Ages count calendar days in a named zone, and both the zone and the
 * present moment are passed in, so results depend on neither the machine's clock nor its zone. The
 * reusable age sorter is also compared with days worked out separately by an ICU calendar, over
 * many dates in both directions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/ucal.h>
#include <unicode/unistr.h>

#include "core/workspace/model_choice.h"
#include "core/workspace/open_sessions.h"
#include "engine/base/isotime.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using open_sessions::Age;
using open_sessions::RowState;
using Models = std::vector<std::string>;
using Maybe = std::optional<std::string>;

TEST(ModelChoice, PickWaitingAndReplacement) {
  struct PickRow {
    Maybe saved, defaultModel;
    Models offered;
    Maybe want;
  };
  // The saved model wins if it is offered, then the default if it is offered, then the first on
  // offer. With default X and B, C offered, the result is B; with nothing offered there is no
  // pick.
  const std::vector<PickRow> picks = {
      {"A", "B", {"B", "C"}, "B"},
      {"A", "B", {}, std::nullopt},
      {"C", "B", {"B", "C"}, "C"},
      {std::nullopt, "X", {"B", "C"}, "B"},
      {std::nullopt, std::nullopt, {"C"}, "C"},
  };
  for (const auto& r : picks) {
    EXPECT_EQ(model_choice::pick(r.saved, r.defaultModel, r.offered), r.want) << r.saved.value_or("-");
  }

  struct WaitRow {
    Maybe saved;
    Models offered;
    bool loading;
    bool want;
  };
  // Waiting needs all three: a saved model that is not empty, its absence from the offer, and
  // lists still loading. Once loading ends, a missing model is no longer waited for.
  const std::vector<WaitRow> waits = {
      {"A", {}, true, true},   {"A", {"A"}, true, false}, {"A", {}, false, false},
      {"", {}, true, false},   {std::nullopt, {}, true, false},
  };
  for (const auto& r : waits) {
    EXPECT_EQ(model_choice::waiting(r.saved, r.offered, r.loading), r.want) << r.saved.value_or("-") << r.loading;
  }

  struct ReplaceRow {
    const char* what;
    Maybe saved, defaultModel;
    Models offered;
    bool loading;
    Maybe want;
  };
  // No value means that the saved choice is left alone. A missing saved model is replaced only
  // after loading ends, because a later list may still offer it. An empty saved model counts as
  // none, so it is replaced even while loading.
  const std::vector<ReplaceRow> replacements = {
      {"saved still offered", "A", "B", {"A", "B"}, false, std::nullopt},
      {"lists still loading", "A", "B", {"B"}, true, std::nullopt},
      {"saved gone, default offered", "A", "B", {"B", "C"}, false, "B"},
      {"saved gone, no default", "A", std::nullopt, {"C", "D"}, false, "C"},
      {"nothing offered", "A", "B", {}, false, std::nullopt},
      {"no saved model", std::nullopt, "B", {"C", "B"}, false, "B"},
      {"empty saved model while loading", "", "B", {"B"}, true, "B"},
  };
  for (const auto& r : replacements) {
    EXPECT_EQ(model_choice::replacement(r.saved, r.defaultModel, r.offered, r.loading), r.want) << r.what;
  }
}

TEST(OpenSessions, LimitRowStatesAndGroups) {
  EXPECT_EQ(open_sessions::refusal(0), std::nullopt);
  // The argument is the number already open: at 9 a tenth may still open, at 10 the next is
  // refused.
  EXPECT_EQ(open_sessions::refusal(9), std::nullopt);
  EXPECT_EQ(open_sessions::refusal(10), "열린 세션은 10개까지입니다. 다른 세션을 닫은 뒤 여세요.");
  EXPECT_EQ(open_sessions::refusal(11), open_sessions::full());
  EXPECT_EQ(open_sessions::previewInUse,
            "다른 quv-mac이 쓰고 있어 열 수 없습니다. 목록 메뉴의 \"복사해 이어 가기\"로 복사본에서 이어 가세요.");

  struct Row {
    bool open, running, waiting;
    RowState want;
  };
  // Closed overrides both flags, and waiting overrides running. The last row shows that waiting
  // does not need running to be set.
  const std::vector<Row> rows = {
      {false, true, true, RowState::closed}, {true, false, false, RowState::open},
      {true, true, false, RowState::running}, {true, true, true, RowState::waiting},
      {true, false, true, RowState::waiting},
  };
  for (const auto& r : rows) EXPECT_EQ(open_sessions::rowState(r.open, r.running, r.waiting), r.want);

  // The open group takes the order of the second list and drops X, which the first list does not
  // know. The recent group keeps the first list's order for what remains.
  const auto g = open_sessions::groups({"A", "B", "C"}, {"C", "X", "A"});
  EXPECT_THAT(g.open, testing::ElementsAre("C", "A"));
  EXPECT_THAT(g.recent, testing::ElementsAre("B"));
  EXPECT_EQ(open_sessions::groups({}, {"A"}), open_sessions::Groups{});
}

// A mistyped time in a table throws at value() instead of being compared as some other instant.
WallTime at(std::string_view iso) { return isotime::parse(iso).value(); }

TEST(OpenSessionsAge, CalendarDaysInTheGivenZone) {
  struct Row {
    const char* what;
    std::string_view zone;
    const char* date;
    const char* now;
    Age want;
  };
  // The limits are inclusive: 7 days back is still week and 30 still month. From 12 May to 11 June
  // is 19 + 11 = 30 days, so 11 May is the first older one. The last row repeats the instants of
  // an earlier one and gets another age from the zone alone.
  const std::vector<Row> rows = {
      // Seoul is UTC+9 all year: 00:05 and 23:55 local are ten minutes apart but on two days.
      {"00:05 today", "Asia/Seoul", "2025-06-10T15:05:00Z", "2025-06-11T03:00:00Z", Age::today},
      {"23:55 yesterday", "Asia/Seoul", "2025-06-10T14:55:00Z", "2025-06-11T03:00:00Z", Age::yesterday},
      {"future", "Asia/Seoul", "2025-06-12T03:00:00Z", "2025-06-11T03:00:00Z", Age::today},
      {"7 days back", "Asia/Seoul", "2025-06-04T03:00:00Z", "2025-06-11T03:00:00Z", Age::week},
      {"8 days back", "Asia/Seoul", "2025-06-03T03:00:00Z", "2025-06-11T03:00:00Z", Age::month},
      {"30 days back", "Asia/Seoul", "2025-05-12T03:00:00Z", "2025-06-11T03:00:00Z", Age::month},
      {"31 days back", "Asia/Seoul", "2025-05-11T03:00:00Z", "2025-06-11T03:00:00Z", Age::older},
      // New York springs forward on 2025-03-09 (a 23-hour day): 00:30 on the 9th to 00:10 on the 10th is
      // less than 24 hours but one day; 23:50 on the 8th to 00:10 on the 9th is twenty minutes and one day.
      {"across the spring switch", "America/New_York", "2025-03-09T05:30:00Z", "2025-03-10T04:10:00Z",
       Age::yesterday},
      {"midnight before the switch", "America/New_York", "2025-03-09T04:50:00Z", "2025-03-09T05:10:00Z",
       Age::yesterday},
      // Falling back on 2025-11-02 (a 25-hour day): 00:10 to 23:50 of that day is more than 24 hours apart
      // in the morning's offset but the same day.
      {"inside the 25-hour day", "America/New_York", "2025-11-02T04:10:00Z", "2025-11-03T04:50:00Z", Age::today},
      {"7 days across the switch", "America/New_York", "2025-03-03T12:00:00Z", "2025-03-10T12:00:00Z", Age::week},
      {"same instants in UTC", "UTC", "2025-03-09T04:50:00Z", "2025-03-09T05:10:00Z", Age::today},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(open_sessions::age(at(r.date), at(r.now), r.zone), r.want) << r.what;
  }
  // A session without a date counts as today here; compare the unknown id in the byAge test, which
  // lands in older.
  EXPECT_EQ(open_sessions::age(std::nullopt, at("2025-06-11T03:00:00Z"), "Asia/Seoul"), Age::today);
}

// Local calendar days as an ICU calendar gives them, its fields worked out afresh for each instant.
class CalendarDays {
 public:
  explicit CalendarDays(std::string_view zone) {
    const icu::UnicodeString id = icu::UnicodeString::fromUTF8(icu::StringPiece(zone.data(), zone.size()));
    // A failure is kept in status_. ICU calls do nothing when handed a failed status, so a
    // calendar that did not open is reported by the check in operator().
    calendar_ = ucal_open(id.getBuffer(), id.length(), "", UCAL_GREGORIAN, &status_);
  }
  ~CalendarDays() { ucal_close(calendar_); }
  std::int64_t operator()(WallTime t) {
    // floor rounds down also for times before 1970, where a plain cast would round towards zero
    // and could move an instant past midnight.
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
    ucal_setMillis(calendar_, static_cast<UDate>(millis), &status_);
    // The Julian day is a running number that goes up at local midnight, so subtracting two of
    // them gives calendar days across months, years and offset changes.
    const int32_t day = ucal_get(calendar_, UCAL_JULIAN_DAY, &status_);
    EXPECT_TRUE(U_SUCCESS(status_));
    return day;
  }

 private:
  UErrorCode status_ = U_ZERO_ERROR;
  UCalendar* calendar_ = nullptr;
};

// The expected limits, written out apart from the tested code. A future date gives a negative
// count and falls under today.
Age ageOfDays(std::int64_t days) {
  if (days < 1) return Age::today;
  if (days == 1) return Age::yesterday;
  if (days <= 7) return Age::week;
  return days <= 30 ? Age::month : Age::older;
}

TEST(OpenSessionsAge, OneSorterOverManyDatesAgreesWithTheCalendarAcrossOffsetChanges) {
  // New York switches at 02:00; Santiago at midnight, so in April 23:00-24:00 of the 5th comes again after
  // midnight; Lord Howe moves by half an hour. One sorter goes over the dates newest first and another
  // oldest first, so what each keeps of the zone's offset must be dropped across every switch, either way.
  struct Row {
    std::string_view zone;
    const char* now;
  };
  const std::vector<Row> rows = {
      {"America/New_York", "2025-03-12T15:00:00Z"},  {"America/New_York", "2025-11-05T04:30:00Z"},
      {"America/Santiago", "2025-04-08T03:20:00Z"},  {"America/Santiago", "2025-09-09T04:10:00Z"},
      {"Australia/Lord_Howe", "2025-04-10T13:00:00Z"}, {"Asia/Seoul", "2025-06-11T03:00:00Z"},
  };
  for (const auto& r : rows) {
    const WallTime now = at(r.now);
    // The 23-minute step shares no factor with the 1440 minutes of a day, so the times of day keep
    // shifting, and it is short enough to land inside a half-hour offset change. The range gives
    // 2507 dates, past the 30-day limit.
    std::vector<WallTime> dates;
    // From an hour ahead (the future is today) to 40 days back.
    for (auto back = -60min; back < 24h * 40; back += 23min) dates.push_back(now - back);
    CalendarDays calendarDay(r.zone);
    const std::int64_t today = calendarDay(now);
    // Each sorter must live through the whole loop: one made afresh per date would have no kept
    // offset to get wrong.
    open_sessions::AgeSorter newestFirst(now, r.zone);
    open_sessions::AgeSorter oldestFirst(now, r.zone);
    for (std::size_t i = 0; i < dates.size(); ++i) {
      const WallTime newer = dates[i];
      // The mirrored index walks from the oldest date up. Past the middle of the list `newer` is
      // the earlier of the two; the names describe where each walk starts.
      const WallTime older = dates[dates.size() - 1 - i];
      EXPECT_EQ(newestFirst.age(newer), ageOfDays(today - calendarDay(newer)))
          << r.zone << " " << isotime::formatSeconds(newer);
      EXPECT_EQ(oldestFirst.age(older), ageOfDays(today - calendarDay(older)))
          << r.zone << " " << isotime::formatSeconds(older);
    }
  }
}

TEST(OpenSessionsAge, ByAgeKeepsOrderAndLeavesEmptyGroupsOut) {
  const WallTime now = at("2025-06-11T03:00:00Z");
  const std::map<std::string, WallTime> updated = {
      {"a", at("2025-06-11T01:00:00Z")}, {"b", at("2025-05-01T00:00:00Z")}, {"c", at("2025-06-10T01:00:00Z")},
      {"d", at("2025-06-11T02:00:00Z")}, {"e", at("2025-06-05T00:00:00Z")},
  };
  // Gives no date for an unknown id, which "x" below relies on.
  const auto lookup = [&](const std::string& id) -> std::optional<WallTime> {
    auto it = updated.find(id);
    if (it == updated.end()) return std::nullopt;
    return it->second;
  };
  // Within a group the input order stays: a comes before d although d was updated later. Nothing
  // falls between 8 and 30 days, so month is absent, and "x" without a date joins b in older.
  const auto groups = open_sessions::byAge({"b", "a", "x", "c", "e", "d"}, lookup, now, "Asia/Seoul");
  using Group = std::pair<Age, std::vector<std::string>>;
  EXPECT_THAT(groups, testing::ElementsAre(Group{Age::today, {"a", "d"}}, Group{Age::yesterday, {"c"}},
                                           Group{Age::week, {"e"}}, Group{Age::older, {"b", "x"}}));
}

TEST(OpenSessionsFolded, StoredTextRoundTrips) {
  using Set = std::set<Age>;
  // Nothing stored and an empty text differ: the first gives the default folding, the second means
  // that the user's list has no folded group.
  EXPECT_EQ(open_sessions::folded(std::nullopt), (Set{Age::month, Age::older}));
  EXPECT_EQ(open_sessions::folded(""), Set{});
  // Unknown names and empty pieces between commas are skipped, and the names around them still
  // count.
  EXPECT_EQ(open_sessions::folded("이전,아무거나"), Set{Age::older});
  EXPECT_EQ(open_sessions::folded(",,오늘,,지난 7일,"), (Set{Age::today, Age::week}));
  // The text follows the order of Age, not the order in which the groups were given.
  EXPECT_EQ(open_sessions::save({Age::older, Age::month}), "지난 30일,이전");
  EXPECT_EQ(open_sessions::save({}), "");
  // Includes the empty set, which must come back as empty and not as the default.
  for (const Set& set : {Set{}, Set{Age::today}, Set{Age::today, Age::yesterday, Age::week, Age::month, Age::older}}) {
    EXPECT_EQ(open_sessions::folded(open_sessions::save(set)), set);
  }
}

}  // namespace
}  // namespace quv
