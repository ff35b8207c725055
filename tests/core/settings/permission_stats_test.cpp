// The permission statistics over session records: totals, rate, summary and the per-tool table, and the
// one-line form of a mode recommendation.
#include "core/settings/permission_stats.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

// The third argument is the same for every record because the statistics do not group by it: a key
// is made of tool, decision and response. Leaving the response out stands for a question without a
// recorded answer.
SessionEvent record(std::string_view tool, std::string_view decision, std::optional<std::string_view> response = {}) {
  return SessionEvent::permission(tool, decision, "rule", response);
}

TEST(PermissionStats, Empty) {
  // A session with events but no permission record must look the same as no session.
  const PermissionStats stats({SessionEvent::header(1, WallTime{})});
  EXPECT_TRUE(stats.isEmpty());
  EXPECT_EQ(stats.summary(), "기록 없음");
  // The rate has no value here, not zero, since there is no answered question to divide by.
  EXPECT_EQ(stats.rate(), std::nullopt);
  EXPECT_TRUE(stats.tools().empty());
}

TEST(PermissionStats, TotalsAndTexts) {
  const struct {
    std::vector<SessionEvent> events;
    std::string summary;
  } cases[] = {
      {{record("Read", "allow"), record("Read", "allow")},
       "허용 2, 거절 0, 물음 0(승인 0, 거절 0) · 승인율 — (답한 물음 없음)"},
      {{record("Bash", "ask", "session"), record("Bash", "ask", "denied")},
       "허용 0, 거절 0, 물음 2(승인 1, 거절 1) · 승인율 50.0% (1/2)"},
      {{record("Bash", "ask", "once"), record("Edit", "ask", "user"), record("Bash", "ask", "denied"),
        record("Web", "ask", "unavailable"), record("Web", "ask"), record("Rm", "deny")},
       "허용 0, 거절 1, 물음 5(승인 2, 거절 1, 물을 수 없음 1) · 승인율 66.7% (2/3)"},
  };
  // The rate is approvals over answered questions. In the last case "once" and "user" approve and
  // "denied" refuses, giving 2/3 = 66.7%. The "unavailable" question and the one without a
  // response raise the asked total to 5 but stay out of the rate.
  for (const auto& c : cases) EXPECT_EQ(PermissionStats(c.events).summary(), c.summary);
}

TEST(PermissionStats, SkipsMalformedRecordsAndCountsUnknownValues) {
  // Each bad record starts as a valid one and has only its payload replaced, so it keeps the
  // permission event type and must be skipped for its content.
  SessionEvent noTool = record("X", "allow");
  noTool.payload = JSONObject{{"decision", "allow"}};
  SessionEvent numberTool = record("X", "allow");
  numberTool.payload = JSONObject{{"tool", 3}, {"decision", "allow"}};
  SessionEvent notObject = record("X", "allow");
  notObject.payload = JSONValue("allow");
  // The opposite case: a payload that would count, in an event of another type. The type decides
  // first.
  SessionEvent other = SessionEvent::dispatchName("n");
  other.payload = JSONObject{{"tool", "Read"}, {"decision", "allow"}};
  PermissionStats stats({noTool, numberTool, notObject, other, record("Odd", "maybe", "whenever")});
  // An unknown decision and response are kept under their own key, so newer values are not lost,
  // though none of the three totals includes them.
  EXPECT_EQ(stats.counts(), (std::map<PermissionStats::Key, std::int64_t>{{{"Odd", "maybe", "whenever"}, 1}}));
  EXPECT_EQ(stats.allowed() + stats.denied() + stats.asked(), 0);
  // The row exists with zeros.
  EXPECT_EQ(stats.tools(), std::vector<PermissionStats::ToolRow>{{"Odd"}});
  // Adding more sessions sums up.
  stats.add({record("Odd", "maybe", "whenever")});
  // add() sums into the counts already held and does not replace them.
  EXPECT_EQ(stats.counts().at({"Odd", "maybe", "whenever"}), 2);
}

TEST(PermissionStats, ToolRowsByTotalThenName) {
  const PermissionStats stats({record("Write", "allow"), record("Bash", "ask", "project"), record("Bash", "deny"),
                               record("Web", "ask", "unavailable"), record("Edit", "ask", "denied"),
                               record("Bash", "allow"), record("Ärger", "allow"), record("Zed", "allow")});
  using Row = PermissionStats::ToolRow;
  // Bash comes first with 1+1+1 = 3, then the rows totalling 1 by name, then Web with 0, because
  // an unavailable question fits no column. Names sort by bytes: "Ä" starts with 0xC3 in UTF-8 and
  // so follows "Z".
  EXPECT_EQ(stats.tools(), (std::vector<Row>{{"Bash", 1, 1, 1, 0},
                                             {"Edit", 0, 0, 0, 1},
                                             {"Write", 1, 0, 0, 0},
                                             {"Zed", 1, 0, 0, 0},
                                             {"Ärger", 1, 0, 0, 0},
                                             {"Web", 0, 0, 0, 0}}));
}

TEST(ModeRecommendationText, Line) {
  // An empty reason drops the dash as well, leaving only the mode.
  EXPECT_EQ(mode_recommendation_text::line({PermissionMode::plan, ""}), "plan mode");
  EXPECT_EQ(mode_recommendation_text::line({PermissionMode::acceptEdits, "many edits"}), "edits mode — many edits");
  EXPECT_EQ(mode_recommendation_text::applied, "분류기 추천, 이번 세션만");
}

}  // namespace
}  // namespace quv
