// What the dispatch and bug sheets call in the app model: tools, inbox and reading with their counters, renaming
// the selected session on dispatch, and the bug board with the app's version and system line.
#include <gtest/gtest.h>

#include "../dispatch_rig.h"
#include "app/model/dispatch/dispatch_texts.h"
#include "core/status/dispatch_setup.h"

namespace quv::app {
namespace {

using test::pumpTurns;
using test::pumpUntil;

// Runs a sheet call to its end on the event loop.
template <class T>
struct Ran {
  // Stays empty until the awaited call has finished, so its presence doubles as the "done" flag
  // that run() polls.
  std::optional<T> value;
};
// Awaits the task and puts its result where the caller's pointer leads, so the target has to
// outlive the coroutine; run() keeps it in its own frame while it pumps.
template <class T>
QCoro::Task<> keep(QCoro::Task<T> task, Ran<T>* into) {
  into->value.emplace(co_await std::move(task));
}
// Turns a coroutine into a plain call: starts it through keep(), then turns the event loop until a
// result is there and moves it out. The caller gets the call's own expected value, failures
// included.
template <class T>
T run(QCoro::Task<T> task) {
  Ran<T> ran;
  auto kept = keep(std::move(task), &ran);
  EXPECT_TRUE(pumpUntil([&] { return ran.value.has_value(); }));
  return std::move(*ran.value);
}

// A sealed request from one open session to another, as a session's agent would send it.
void sendSealed(DispatchRig& rig, const std::string& from, const std::string& to) {
  // The tools are looked up in the manager the model itself uses. A failed ASSERT here leaves only
  // this helper and not the calling test.
  auto tools = DispatchTools::find(*rig.mcp->mcp());
  ASSERT_TRUE(tools);
  const JSONObject arguments{
      {"kind", "request"},
      {"to", JSONObject{{"kind", "session"}, {"client_kind", "quv-mac"}, {"session_id", to}}},
      {"title", "please look"},
      {"body", "at this"}};
  // The scope names the sending session, so a request can come from a session other than the
  // selected one.
  const auto sent = tools->sendMessage(arguments, MCPCallScope{from, {}});
  ASSERT_TRUE(sent) << sent.error().describe();
}

TEST(DispatchSheets, WithDispatchOffEveryCallHasNoServerAndNoCounterMoves) {
  DispatchRig rig;
  // Replaces the "session_remote": true that the rig's constructor wrote, and has to happen before
  // make() builds the model.
  rig.writeSettings(R"({"session_remote": false})");
  const std::string a = rig.newSession("alpha");
  AppModel& model = rig.make();
  // Only the account is awaited: makeRunning() waits for a presence maker, which is not expected
  // with dispatch off. With the account present, the failures below cannot be put down to a
  // missing sign-in.
  ASSERT_TRUE(pumpUntil([&] { return static_cast<bool>(*rig.a().account); }));
  model.openSession(a);
  pumpTurns(10);

  // A failure need not be a dispatch error, so the pointer is checked before its kind is compared.
  const auto isNoServer = [](const DispatchFailure& failure) {
    return failure.dispatch() && failure.dispatch()->kind == DispatchError::Kind::noServer;
  };
  const auto tools = rig.d().dispatchTools();
  ASSERT_FALSE(tools);
  EXPECT_TRUE(isNoServer(tools.error()));
  const auto inbox = run(rig.d().loadInbox());
  ASSERT_FALSE(inbox);
  EXPECT_TRUE(isNoServer(inbox.error()));
  const auto read = run(rig.d().readRequest("m-1"));
  ASSERT_FALSE(read);
  EXPECT_TRUE(isNoServer(read.error()));
  EXPECT_EQ(*rig.d().dispatchUnread, 0);
  EXPECT_TRUE(rig.d().dispatchUnreadBy->empty());
  // The refusals are decided in the app: no call reached the fake service.
  EXPECT_TRUE(rig.server.service().calls().empty());
}

TEST(DispatchSheets, TheInboxAndReadingSetTheCountersOfTheSelectedSession) {
  DispatchRig rig;
  const std::string a = rig.newSession("alpha"), b = rig.newSession("beta");
  AppModel& model = rig.makeRunning();
  rig.open({a, b});
  model.setSelectedID(a);
  ASSERT_TRUE(pumpUntil([&] { return *rig.d().dispatchLink == DispatchLink::online; }));
  ASSERT_EQ(*rig.d().dispatchUnread, 0);

  // One request arrives between heartbeats: the counters still say 0 and reading keeps them there.
  sendSealed(rig, b, a);
  const auto stored = rig.server.service().stored();
  ASSERT_EQ(stored.size(), 1u);
  // sendSealed() gives no id back, so it is taken from the one message the service has stored.
  const auto read = run(rig.d().readRequest(*stored[0].at("id").asString()));
  ASSERT_TRUE(read) << read.error().describe();
  EXPECT_EQ(read->title, "please look");
  EXPECT_EQ(*rig.d().dispatchUnread, 0);
  EXPECT_EQ(rig.d().dispatchUnreadBy->at(a), 0);

  // Five requests have now been sent and the first was read, so the inbox has to count 4 and not
  // 5.
  for (int i = 0; i < 4; ++i) sendSealed(rig, b, a);
  const auto inbox = run(rig.d().loadInbox());
  ASSERT_TRUE(inbox) << inbox.error().describe();
  EXPECT_EQ(inbox->unread, 4);
  EXPECT_EQ(*rig.d().dispatchUnread, 4);
  EXPECT_EQ(rig.d().dispatchUnreadBy->at(a), 4);
  // The inbox was asked for on behalf of the selected session, the same one whose counter was set.
  EXPECT_EQ(rig.server.service().calls("dispatch_inbox").back().sessionID, a);
}

TEST(DispatchSheets, RenamingChecksTheNameDropsItForEmptyOrDashAndSurvivesAFailedAppend) {
  DispatchRig rig;
  const std::string a = rig.newSession("alpha");
  AppModel& model = rig.makeRunning();
  // Nothing is open or selected yet, so even a well-formed name is answered with the no-session
  // text.
  EXPECT_EQ(rig.d().renameDispatchSession("api"), std::string(dispatch_texts::noSession));
  rig.open({a});
  model.setSelectedID(a);

  const std::string refused = std::string(dispatch_texts::nameRefused) + std::string(dispatch::nameRule);
  // One name starts with a dot, one is 65 characters long and one has a space inside; all three
  // get the same full text back.
  for (const std::string& typed : std::vector<std::string>{".x", std::string(65, 'a'), "a b"}) {
    EXPECT_EQ(rig.d().renameDispatchSession(typed), refused) << '"' << typed << '"';
  }
  // A refused name leaves no entry at all, unlike a dropped one, which leaves an empty entry (see
  // the end of this test).
  EXPECT_FALSE(rig.d().agentNames().contains(a));

  // No value means success. The outer spaces are trimmed before the check, so "  api  " passes and
  // is kept as "api".
  EXPECT_EQ(rig.d().renameDispatchSession("  api  "), std::nullopt);
  EXPECT_EQ(rig.d().agentNames().at(a), "api");
  EXPECT_EQ(rig.d().reported().at(a).agent, "api");
  SessionStore store(rig.t->env.paths.dataRoot);
  // Read back through a separate store, so this checks the file on disk and not the model's
  // memory.
  const auto events = store.read(a);
  ASSERT_TRUE(events);
  EXPECT_EQ(dispatch_setup::savedName(*events, false), "api") << "kept for the next start";

  // The transcript cannot take the record: the name still holds for this run.
  const auto transcript = store.transcriptPath(a).value();
  std::filesystem::rename(transcript, transcript.string() + ".moved");
  // A folder at the transcript's path makes opening it for an append fail.
  std::filesystem::create_directories(transcript);
  EXPECT_EQ(rig.d().renameDispatchSession("ops"), std::nullopt);
  EXPECT_EQ(rig.d().reported().at(a).agent, "ops");

  // An empty name or a dash drops the session's own name: the announced one falls back to the settings'.
  for (const std::string& typed : std::vector<std::string>{"", " - "}) {
    // Set again in each round, so that each drop starts from a real name and not from the blank
    // left by the round before.
    ASSERT_EQ(rig.d().renameDispatchSession("ops"), std::nullopt);
    EXPECT_EQ(rig.d().renameDispatchSession(typed), std::nullopt) << '"' << typed << '"';
    EXPECT_EQ(rig.d().agentNames().at(a), "") << '"' << typed << '"';
    EXPECT_EQ(rig.d().reported().at(a).agent, "") << '"' << typed << '"';
  }
}

TEST(DispatchSheets, BugReportsCarryTheVersionAndTheSystemLine) {
  DispatchRig rig;
  rig.server.addBug(JSONObject{{"id", "b-1"}, {"kind", "bug"}, {"product", "APP"}, {"title", "old one"},
                               {"status", "open"}});
  rig.makeRunning();

  const auto mine = run(rig.d().loadBugs());
  ASSERT_TRUE(mine) << mine.error().describe();
  ASSERT_EQ(mine->size(), 1u);
  EXPECT_EQ(mine->front().title, "old one");

  // The draft is given neither a version nor a system line, so the two checked below were added by
  // the model when it filed the report.
  const auto draft = BugTools::draft("APP", "bug", "It broke", "Steps", {});
  ASSERT_TRUE(draft);
  const auto filed = run(rig.d().reportBug(*draft));
  ASSERT_TRUE(filed) << filed.error().describe();
  EXPECT_EQ(filed->title, "It broke");
  const auto calls = rig.server.bugCalls("bug_report");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(*calls[0].find("version")->asString(), rig.model->version());
  EXPECT_EQ(*calls[0].find("os")->asString(), AppModel::osLine());
  // Ties this test to a Linux build.
  EXPECT_TRUE(AppModel::osLine().starts_with("Linux ")) << AppModel::osLine();
}

}  // namespace
}  // namespace quv::app
