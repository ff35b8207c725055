// The permission statistics the model counts from stored transcripts on a worker.
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include "../session_fixture.h"
#include "engine/base/files.h"

namespace quv::app {
namespace {

using test::ModelFixture;

void record(const ModelFixture& f, const std::string& id, std::string_view tool, std::string_view decision,
            std::optional<std::string_view> response = {}) {
  SessionStore store(f.t->env.paths.dataRoot);
  ASSERT_TRUE(store.append(SessionEvent::permission(tool, decision, "rule", response), id));
}

void rawRecord(const ModelFixture& f, const std::string& id, JSONValue payload) {
  SessionEvent event = SessionEvent::permission("X", "allow", "rule");
  event.payload = std::move(payload);
  ASSERT_TRUE(SessionStore(f.t->env.paths.dataRoot).append(event, id));
}

template <class T>
T await(QCoro::Task<T> task) {
  std::optional<T> got;
  auto consume = [&](T value) { got = std::move(value); };
  task.then(consume);
  EXPECT_TRUE(test::pumpUntil([&] { return got.has_value(); }));
  return got.value_or(T{});
}

TEST(PermissionStatsModel, OneSessionSummaries) {
  ModelFixture f;
  const std::string none = f.newSession("a").id, unavailable = f.newSession("b").id, rate = f.newSession("c").id;
  record(f, unavailable, "Bash", "ask", "unavailable");
  record(f, unavailable, "Bash", "ask", "unavailable");
  record(f, rate, "Bash", "ask", "once");
  record(f, rate, "Edit", "ask", "project");
  record(f, rate, "Bash", "ask", "denied");
  AppModel& model = f.make();
  EXPECT_EQ(await(model.permissionStats(none)).summary(), "기록 없음");
  EXPECT_EQ(await(model.permissionStats(unavailable)).summary(),
            "허용 0, 거절 0, 물음 2(승인 0, 거절 0, 물을 수 없음 2) · 승인율 — (답한 물음 없음)");
  EXPECT_EQ(await(model.permissionStats(rate)).summary(),
            "허용 0, 거절 0, 물음 3(승인 2, 거절 1) · 승인율 66.7% (2/3)");
  EXPECT_EQ(await(model.permissionStats("no-such-session")).summary(), "기록 없음");
}

TEST(PermissionStatsModel, AllSessionsCountOnlyContributorsAndSkipUnreadableTranscripts) {
  ModelFixture f;
  const std::string quiet = f.newSession("a").id, odd = f.newSession("b").id, broken = f.newSession("c").id;
  rawRecord(f, odd, JSONObject{{"tool", 3}, {"decision", "allow"}});
  rawRecord(f, odd, JSONObject{{"tool", "Read"}, {"decision", JSONValue(JSONArray{})}});
  rawRecord(f, odd, JSONObject{{"tool", "Read"}, {"decision", "ask"}, {"response", 1}});
  record(f, broken, "Read", "allow");
  {
    const auto path = *SessionStore(f.t->env.paths.dataRoot).transcriptPath(broken);
    std::string bytes = files::readRegularFile(path).value();
    ASSERT_TRUE(files::writeAtomically(path, bytes + "{not json\n"));
  }
  record(f, broken, "Read", "allow");
  // A transcript without its header cannot be read at all.
  const std::string unreadable = f.newSession("e").id;
  record(f, unreadable, "Read", "deny");
  ASSERT_TRUE(files::writeAtomically(*SessionStore(f.t->env.paths.dataRoot).transcriptPath(unreadable),
                                     "{not json\n"));
  // Thirteen tools in a fourth session: totals 13 down to 1, with a tie broken by name.
  const std::string many = f.newSession("d").id;
  for (int tool = 0; tool < 13; ++tool) {
    const std::string name = "T" + std::string(1, char('a' + tool));
    for (int n = 0; n < 13 - tool; ++n) record(f, many, name, n % 2 ? "allow" : "deny");
  }
  record(f, many, "Tl", "allow");  // "Tl" ties "Tk" at 3 and sorts after it
  AppModel& model = f.make();
  const auto all = await(model.allPermissionStats());
  // "odd" contributes the ask with a non-string response; "broken" its records around the damaged line;
  // "unreadable" is skipped when its read fails.
  ASSERT_FALSE(SessionStore(f.t->env.paths.dataRoot).read(unreadable).has_value());
  EXPECT_EQ(all.sessions, 3);
  const auto rows = all.stats.tools();
  ASSERT_GE(rows.size(), 13u);
  EXPECT_EQ(rows[0].tool, "Ta");
  EXPECT_EQ(rows[0].allowed + rows[0].denied, 13);
  EXPECT_EQ(rows[10].tool, "Tk");
  EXPECT_EQ(rows[11].tool, "Tl");
  EXPECT_EQ(all.stats.asked(), 1);
  (void)quiet;
}

TEST(PermissionStatsModel, TheCountStopsBetweenSessions) {
  ModelFixture f;
  const std::string id = f.newSession("a").id;
  record(f, id, "Read", "allow");
  std::stop_source stop;
  stop.request_stop();
  const auto all = AppModel::countAllPermissions(SessionStore(f.t->env.paths.dataRoot), stop.get_token());
  EXPECT_EQ(all, AppModel::AllPermissionStats{});
}

}  // namespace
}  // namespace quv::app
