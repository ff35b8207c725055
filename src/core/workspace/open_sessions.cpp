/*
 * Works out what the session list shows: which ids are open, which age group the others fall into
 * and which groups are folded. Ages come from `ZoneDays`, which turns instants into local day
 * numbers through an ICU calendar; `AgeSorter` subtracts them from today's number, and `byAge`
 * uses one sorter for a whole list. The folded groups travel as text between `save` and `folded`,
 * with the group headings as their stored names.
 */
#include "core/workspace/open_sessions.h"

#include <unicode/ucal.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

namespace quv::open_sessions {

// Local calendar days of instants in one time zone, as day numbers: differences count calendar days even
// across a 23- or 25-hour day. The zone's offset is kept for the span between two of its transitions, so
// dates inside that span cost no calendar work.
class ZoneDays {
 public:
  // Any failure here leaves `calendar_` null, which `day` answers with UTC days instead of an
  // error.
  explicit ZoneDays(std::string_view zone) {
    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 never needs more units than UTF-8 has bytes; the extra one leaves room for the
    // terminator.
    std::u16string id(zone.size() + 1, u'\0');
    int32_t length = 0;
    u_strFromUTF8(id.data(), static_cast<int32_t>(id.size()), &length, zone.data(), static_cast<int32_t>(zone.size()),
                  &status);
    if (U_FAILURE(status)) return;
    calendar_ = ucal_open(id.data(), length, "", UCAL_GREGORIAN, &status);
    if (U_FAILURE(status)) calendar_ = nullptr;
  }
  ~ZoneDays() {
    if (calendar_) ucal_close(calendar_);
  }
  ZoneDays(const ZoneDays&) = delete;
  ZoneDays& operator=(const ZoneDays&) = delete;

  // The day of `t`; without a calendar (an unusable zone), UTC days.
  std::int64_t day(WallTime t) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    // The calendar is asked only when `millis` lies outside the kept span. At an offset of +9
    // hours, 54,000,000 ms (15:00 UTC on day 0) becomes 86,400,000, which is local day 1.
    if (calendar_ && ((millis >= from_ && millis < until_) || learnOffset(millis))) return floorDay(millis + offset_);
    return floorDay(millis);
  }

 private:
  static constexpr std::int64_t dayMillis = 86'400'000;
  static std::int64_t floorDay(std::int64_t millis) {
    // Division truncates toward zero, so times before 1970 are shifted first: -1 ms gives day -1,
    // where plain division would give day 0.
    return millis >= 0 ? millis / dayMillis : (millis - (dayMillis - 1)) / dayMillis;
  }

  // The zone's offset at `millis` and the span around it that keeps that offset; false when the calendar
  // cannot place `millis`.
  bool learnOffset(std::int64_t millis) {
    UErrorCode status = U_ZERO_ERROR;
    // The transition lookups below start from the calendar's time, so it must be set before them.
    ucal_setMillis(calendar_, static_cast<UDate>(millis), &status);
    const int32_t zoneOffset = ucal_get(calendar_, UCAL_ZONE_OFFSET, &status);
    const int32_t dstOffset = ucal_get(calendar_, UCAL_DST_OFFSET, &status);
    // Returns before the kept offset and span are touched, so they still fit each other.
    if (U_FAILURE(status)) return false;
    offset_ = std::int64_t{zoneOffset} + dstOffset;
    // Inclusive, so that an instant exactly on a transition starts its own span. When ICU cannot
    // tell the edges, the fallbacks make the span [millis, millis + 1), and the offset is reused
    // for that one instant only.
    from_ = transition(UCAL_TZ_TRANSITION_PREVIOUS_INCLUSIVE, millis, std::numeric_limits<std::int64_t>::min());
    until_ = transition(UCAL_TZ_TRANSITION_NEXT, millis + 1, std::numeric_limits<std::int64_t>::max());
    return true;
  }

  // The zone's transition of `type` from the calendar's time; `none` when the zone has no such transition,
  // `unknown` when it cannot say.
  std::int64_t transition(UTimeZoneTransitionType type, std::int64_t unknown, std::int64_t none) const {
    UErrorCode status = U_ZERO_ERROR;
    UDate edge = 0;
    const bool found = ucal_getTimeZoneTransitionDate(calendar_, type, &edge, &status);
    if (U_FAILURE(status)) return unknown;
    // A fractional edge rounds up to the first whole millisecond not before it.
    return found ? static_cast<std::int64_t>(std::ceil(edge)) : none;
  }

  UCalendar* calendar_ = nullptr;
  std::int64_t offset_ = 0;
  // The span [from_, until_) in which offset_ holds; empty at first.
  std::int64_t from_ = 0;
  std::int64_t until_ = 0;
};

namespace {

// Future dates give negative numbers and count as today. Days 2 to 7 are `week`, 8 to 30 `month`,
// and 31 onwards `older`.
Age ageOfDays(std::int64_t days) {
  if (days < 1) return Age::today;
  if (days == 1) return Age::yesterday;
  if (days <= 7) return Age::week;
  if (days <= 30) return Age::month;
  return Age::older;
}

}  // namespace

// These texts are also what `save` stores: after a change to one, text saved earlier no longer
// matches and that group comes back unfolded.
std::string_view rawValue(Age age) {
  switch (age) {
    case Age::today: return "오늘";
    case Age::yesterday: return "어제";
    case Age::week: return "지난 7일";
    case Age::month: return "지난 30일";
    case Age::older: return "이전";
  }
  return "";
}

std::optional<Age> ageFromRaw(std::string_view text) {
  for (Age age : allAges) {
    if (rawValue(age) == text) return age;
  }
  return std::nullopt;
}

bool foldedAtFirst(Age age) { return age == Age::month || age == Age::older; }

const std::string& full() {
  static const std::string text = fmt::format("열린 세션은 {}개까지입니다. 다른 세션을 닫은 뒤 여세요.", max);
  return text;
}

// With a limit of 10, nine open sessions still allow another and ten do not.
std::optional<std::string> refusal(int open) {
  if (open < max) return std::nullopt;
  return full();
}

RowState rowState(bool open, bool running, bool waiting) {
  if (!open) return RowState::closed;
  if (waiting) return RowState::waiting;
  if (running) return RowState::running;
  return RowState::open;
}

// With {a, b, c} listed and {c, x, c, a} open, `open` becomes {c, a} and `recent` {b}: the
// unlisted x and the second c are dropped.
Groups groups(const std::vector<std::string>& listed, const std::vector<std::string>& open) {
  Groups out;
  auto contains = [](const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  for (const auto& id : open) {
    if (contains(listed, id) && !contains(out.open, id)) out.open.push_back(id);
  }
  for (const auto& id : listed) {
    if (!contains(out.open, id)) out.recent.push_back(id);
  }
  return out;
}

// `today_` is computed through `days_`, so `days_` must stay declared before it in the class.
AgeSorter::AgeSorter(WallTime now, std::string_view zone)
    : days_(std::make_unique<ZoneDays>(zone)), today_(days_->day(now)) {}

// Defined here because the unique_ptr can delete a `ZoneDays` only where that class is complete.
AgeSorter::~AgeSorter() = default;

Age AgeSorter::age(WallTime date) { return ageOfDays(today_ - days_->day(date)); }

Age age(const std::optional<WallTime>& date, WallTime now, std::string_view zone) {
  // A missing date is today here, but `byAge` puts an id without a date under `older`.
  if (!date) return Age::today;
  return AgeSorter(now, zone).age(*date);
}

std::vector<std::pair<Age, std::vector<std::string>>> byAge(
    const std::vector<std::string>& ids, const std::function<std::optional<WallTime>(const std::string&)>& updated,
    WallTime now, std::string_view zone) {
  AgeSorter sorter(now, zone);
  std::map<Age, std::vector<std::string>> grouped;
  for (const auto& id : ids) {
    // Calling an empty std::function would throw, so without one every id counts as undated.
    const std::optional<WallTime> when = updated ? updated(id) : std::nullopt;
    grouped[when ? sorter.age(*when) : Age::older].push_back(id);
  }
  std::vector<std::pair<Age, std::vector<std::string>>> out;
  for (Age age : allAges) {
    if (auto it = grouped.find(age); it != grouped.end()) out.emplace_back(age, std::move(it->second));
  }
  return out;
}

std::set<Age> folded(const std::optional<std::string>& saved) {
  std::set<Age> out;
  if (!saved) {
    for (Age age : allAges) {
      if (foldedAtFirst(age)) out.insert(age);
    }
    return out;
  }
  std::string_view rest = *saved;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view piece = rest.substr(0, comma);
    if (auto age = ageFromRaw(piece)) out.insert(*age);
    // Must come before the remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would never end.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

std::string save(const std::set<Age>& folded) {
  std::string out;
  // Following `allAges` keeps the text in display order. An empty set gives an empty text, which
  // `folded` reads as no group folded, unlike a missing value, which brings back the defaults.
  for (Age age : allAges) {
    if (!folded.contains(age)) continue;
    if (!out.empty()) out += ',';
    out += rawValue(age);
  }
  return out;
}

}  // namespace quv::open_sessions
