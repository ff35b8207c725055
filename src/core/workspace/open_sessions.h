// OpenSessions: the rules and texts of the session list: the limit on open sessions, a row's state, the
// split into open sessions and the rest, the grouping of the rest by age and the stored folded groups.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/clock.h"

namespace quv::open_sessions {

// The age groups in display order; each raw value is also the group's heading.
enum class Age { today, yesterday, week, month, older };
inline constexpr std::array<Age, 5> allAges{Age::today, Age::yesterday, Age::week, Age::month, Age::older};
std::string_view rawValue(Age age);
std::optional<Age> ageFromRaw(std::string_view text);
// Month and older start folded.
bool foldedAtFirst(Age age);

enum class RowState { closed, open, running, waiting };

inline constexpr int max = 10;
// "열린 세션은 10개까지입니다. 다른 세션을 닫은 뒤 여세요."
const std::string& full();
inline constexpr std::string_view openGroup = "열린 세션";
inline constexpr std::string_view previewTitle = "닫힌 세션입니다 (읽기 전용)";
inline constexpr std::string_view previewHint =
    "열면 이어서 대화하고 다른 세션에서 요청을 받습니다. 목록에서 더블클릭하거나 Enter로도 엽니다.";
inline constexpr std::string_view previewInUse =
    "다른 quv-mac이 쓰고 있어 열 수 없습니다. 목록 메뉴의 \"복사해 이어 가기\"로 복사본에서 이어 가세요.";
inline constexpr std::string_view openHelp = "열림: 다른 세션에서 요청을 받을 수 있습니다";
inline constexpr std::string_view closedHelp = "닫힘: 열어야 요청을 받습니다";
// The user-defaults key of the folded groups.
inline constexpr std::string_view foldedKey = "sessionListFolded";

// `full` once `open` sessions reach the limit.
std::optional<std::string> refusal(int open);
// Waiting wins over running; a session that is not open is closed.
RowState rowState(bool open, bool running, bool waiting);

struct Groups {
  std::vector<std::string> open;    // open ids that are listed, in opening order
  std::vector<std::string> recent;  // the other listed ids, in list order
  friend bool operator==(const Groups&, const Groups&) = default;
};
Groups groups(const std::vector<std::string>& listed, const std::vector<std::string>& open);

class ZoneDays;

// Sorts dates into age groups against one `now` in one IANA time zone: whole calendar days from the date's
// day to today's (daylight-saving days count as one day), future dates being today. Cheap per date: the
// zone's offset is looked up again only for a date across one of the zone's changes of offset.
class AgeSorter {
 public:
  AgeSorter(WallTime now, std::string_view zone);
  ~AgeSorter();
  AgeSorter(const AgeSorter&) = delete;
  AgeSorter& operator=(const AgeSorter&) = delete;

  Age age(WallTime date);

 private:
  std::unique_ptr<ZoneDays> days_;
  std::int64_t today_ = 0;
};

// Whole calendar days from the date's day to today's in the IANA time zone `zone` (daylight-saving days
// count as one day); missing or future dates are today.
Age age(const std::optional<WallTime>& date, WallTime now, std::string_view zone);
// The ids grouped by age in display order, each group keeping the input order; empty groups left out and
// ids without an update time counted as older.
std::vector<std::pair<Age, std::vector<std::string>>> byAge(
    const std::vector<std::string>& ids, const std::function<std::optional<WallTime>(const std::string&)>& updated,
    WallTime now, std::string_view zone);

// The stored text read back: nothing stored gives the groups folded at first; the text's comma-separated
// raw values otherwise (unknown pieces ignored, so the empty text folds nothing).
std::set<Age> folded(const std::optional<std::string>& saved);
std::string save(const std::set<Age>& folded);

}  // namespace quv::open_sessions
