// Commands from a paired device through the fake remote host: typed text, slash commands, approval answers
// and interrupts, the remote guard, and the device's "!" lines that only the PC may allow.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/model/remote/remote_model_texts.h"
#include "core/composer/slash_replies.h"
#include "core/composer/slash_texts.h"
#include "core/remote/remote_input_texts.h"
#include "core/remote/remote_status_text.h"
#include "engine/policy/permissions/remote_guard_flag.h"
#include "remote_rig.h"

namespace quv::app {
namespace {

using test::RemoteRig;
namespace texts = remote_model_texts;

JSONValue object(std::initializer_list<std::pair<const std::string, JSONValue>> members) {
  return JSONValue(JSONObject(members));
}

std::vector<std::string> noticeTexts(const ChatTranscript& transcript) { return test::texts(transcript); }

TEST(RemoteCommands, BlankTextTurnsTheGuardOnAndNothingElse) {
  RemoteRig r;
  ASSERT_TRUE(r.registered(r.id()));
  r.type(r.id(), " \n\t ");
  ASSERT_TRUE(test::pumpUntil([] { return RemoteGuardFlag::process().isOn(); }));
  EXPECT_TRUE(r.fixture().s().runs->empty());
  EXPECT_EQ(*r.fixture().s().notice, std::string(remote_input_texts::joined));
}

TEST(RemoteCommands, TwoInputsTellThePCAndCloseTheLanguageServersOnce) {
  RemoteRig r;
  ASSERT_TRUE(r.registered(r.id()));
  r.type(r.id(), "/help");
  EXPECT_EQ(r.line(r.id()), std::string(remote_input_texts::joined));  // the notice, mirrored
  EXPECT_EQ(r.line(r.id()), slash_commands::help());
  r.type(r.id(), "/help");
  EXPECT_EQ(r.line(r.id()), slash_commands::help());
  const auto calls = r.fixture().setup.log->calls();
  EXPECT_EQ(std::ranges::count(calls, std::string("mcp.closeLSP")), 1);
  const auto shown = noticeTexts(*r.fixture().s().transcript);
  EXPECT_EQ(std::ranges::count(shown, std::string(remote_input_texts::joined)), 1);
}

TEST(RemoteCommands, TextWhileRunningIsQueuedAndPlainBangDigitIsSent) {
  RemoteRig r;
  ASSERT_TRUE(r.registered(r.id()));
  r.type(r.id(), "!1 is plain text");
  ASSERT_TRUE(r.rig->started());
  EXPECT_EQ(r.rig->prompts->back(), "!1 is plain text");
  r.type(r.id(), "and one more");
  EXPECT_EQ(r.line(r.id()), std::string(remote_input_texts::joined));
  EXPECT_EQ(r.line(r.id()), std::string(remote_input_texts::queued));
  EXPECT_EQ(*r.fixture().s().queued, std::vector<std::string>{"and one more"});
}

TEST(RemoteCommands, SlashCommandsFollowTheDeviceRules) {
  RemoteRig r;
  ASSERT_TRUE(r.registered(r.id()));
  const std::string other = r.fixture().newSession("q").id;
  r.model().reloadSessions();
  r.model().openSession(other);
  ASSERT_TRUE(test::shown(r.fixture()));
  r.model().openSession(r.id());
  ASSERT_TRUE(test::shown(r.fixture()));
  ASSERT_TRUE(r.registered(other));
  r.type(r.id(), "/help");  // the guard's notice first, out of the way
  ASSERT_EQ(r.line(r.id()), std::string(remote_input_texts::joined));
  ASSERT_EQ(r.line(r.id()), slash_commands::help());

  struct Case {
    std::string sid;
    std::string typed;
    std::string reply;
  };
  const Case cases[] = {
      {other, "/compact", std::string(texts::shownOnly)},  // idle, but not shown
      {r.id(), "/login", "/login" + std::string(remote_input_texts::notFromDevice)},  // refused before it runs
      {r.id(), "/config", "/config" + std::string(remote_input_texts::opensWindowWithArgument)},
      {r.id(), "/resume " + other.substr(0, 1) + "zz-none", slash_commands::noSuchSession(other.substr(0, 1) + "zz-none")},
  };
  for (const Case& c : cases) {
    r.type(c.sid, c.typed);
    EXPECT_EQ(r.line(c.sid), c.reply) << c.typed;
  }
  // Reached by a loop job's line, login answers that it is not for a device while the session is idle.
  const SlashInput login{SlashInput::Command{SlashCommand::login, ""}};
  r.remote->remotePerform(slash_commands::action(login), login, r.id());
  EXPECT_EQ(r.line(r.id()), std::string(texts::notAvailable));
  r.type(r.id(), "/remote");
  EXPECT_EQ(r.line(r.id()), "원격 제어: " + RemoteStatusText::line(*r.remote->remoteState));

  // A run makes the session busy: compact names itself, login stays refused by its busy text.
  r.type(r.id(), "start a run");
  ASSERT_TRUE(r.rig->started());
  r.type(r.id(), "/compact");
  EXPECT_EQ(r.line(r.id()), "/compact" + std::string(slash_commands::whileRunningTail));
  r.remote->remotePerform(slash_commands::action(login), login, r.id());
  EXPECT_EQ(r.line(r.id()), "/login" + std::string(slash_commands::whileRunningTail));
  r.rig->feeds->back().push(test::result(RunResult::Subtype::success));
  ASSERT_TRUE(r.rig->close());
}

TEST(RemoteCommands, ResumeOpensOneExactIdAndRefusesAPrefixOfTwo) {
  RemoteRig r;
  ASSERT_TRUE(r.registered(r.id()));
  // Two stored sessions whose ids share a beginning.
  SessionStore store(r.fixture().t->env.paths.dataRoot);
  const std::string first = "aaaaaaaa-0000-4000-8000-000000000001";
  const std::string second = "aaaaaaaa-0000-4000-8000-000000000002";
  for (const std::string& id : {first, second}) {
    std::filesystem::create_directories(r.fixture().t->env.paths.dataRoot / "sessions" / id);
    SessionMeta meta = r.rig->meta();
    meta.id = id;
    ASSERT_TRUE(store.writeMeta(meta)) << id;
  }
  r.model().reloadSessions();
  r.type(r.id(), "/resume aaaaaaaa-0000");
  EXPECT_EQ(r.line(r.id()), std::string(remote_input_texts::joined));
  EXPECT_EQ(r.line(r.id()), slash_commands::manySessions("aaaaaaaa-0000"));
  r.type(r.id(), "/resume " + first);
  ASSERT_TRUE(test::pumpUntil([&] { return *r.fixture().s().selectedID == std::optional<std::string>(first); }));
}

TEST(RemoteCommands, AskingNotSentUsesOnlyTheReasonOfThatSend) {
  RemoteRig r;
  ASSERT_TRUE(r.registered(r.id()));
  r.model().setNotice(std::string("an older notice"));
  *r.fixture().setup.listsLoading = true;  // send refuses, and says so
  r.type(r.id(), "hello");
  EXPECT_EQ(r.line(r.id()), "an older notice");
  EXPECT_EQ(r.line(r.id()), std::string(remote_input_texts::joined));
  // The refusal's own notice reaches the device as a line of its own, then the refusal.
  auto notSentLine = [&]() -> std::optional<std::string> {
    for (;;) {
      auto line = r.line(r.id());
      if (!line || line->starts_with(texts::notSent)) return line;
    }
  };
  const auto refused = notSentLine();
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->starts_with(texts::notSent)) << *refused;
  EXPECT_NE(*refused, std::string(texts::notSent) + std::string(texts::cannotTake));
  // A refusal that gives no reason of its own does not borrow the notice shown before.
  *r.fixture().setup.listsLoading = false;
  *r.fixture().setup.signedIn = false;
  r.type(r.id(), "again");
  EXPECT_EQ(notSentLine(), std::string(texts::notSent) + std::string(texts::cannotTake));
}

TEST(RemoteCommands, CommandsForSessionsTheLinkDoesNotCarryAreIgnored) {
  RemoteRig r;
  ASSERT_TRUE(r.registered(r.id()));
  r.type("no-such-session", "hello");
  r.command("unknown.type", r.id(), object({{"text", JSONValue("hello")}}));
  r.command("prompt.submit", r.id(), object({{"text", JSONValue(42)}}));  // not a string: empty text
  ASSERT_TRUE(test::pumpUntil([] { return RemoteGuardFlag::process().isOn(); }));
  test::pumpTurns(20);
  EXPECT_TRUE(r.fixture().s().runs->empty());
}

}  // namespace
}  // namespace quv::app
