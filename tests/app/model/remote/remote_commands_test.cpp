// Commands from a paired device through the fake remote host: typed text, slash commands, approval answers
// and interrupts, the remote guard, and the device's "!" lines that only the PC may allow.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/model/remote_model_texts.h"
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
  EXPECT_EQ(r.fixture().setup.log->only({"mcp.closeLSP"}).size(), 1u);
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
  const std::string longer = other + "x";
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
      {r.id(), "/login", std::string(texts::notAvailable)},
      {r.id(), "/config", "/config" + std::string(remote_input_texts::opensWindowWithArgument)},
      {r.id(), "/resume " + other.substr(0, 1) + "zz-none", slash_commands::noSuchSession(other.substr(0, 1) + "zz-none")},
  };
  for (const Case& c : cases) {
    r.type(c.sid, c.typed);
    EXPECT_EQ(r.line(c.sid), c.reply) << c.typed;
  }
  r.type(r.id(), "/remote");
  EXPECT_EQ(r.line(r.id()), "원격 제어: " + RemoteStatusText::line(*r.remote->remoteState));

  // A run makes the session busy: compact names itself, login stays refused by its busy text.
  r.type(r.id(), "start a run");
  ASSERT_TRUE(r.rig->started());
  r.type(r.id(), "/compact");
  EXPECT_EQ(r.line(r.id()), "/compact" + std::string(slash_commands::whileRunningTail));
  r.type(r.id(), "/login");
  EXPECT_EQ(r.line(r.id()), "/login" + std::string(slash_commands::whileRunningTail));
  r.rig->feeds->back().push(test::result(RunResult::Subtype::success));
  ASSERT_TRUE(r.rig->close());
}

TEST(RemoteCommands, ResumeOpensOneExactIdAndRefusesAPrefixOfTwo) {
  RemoteRig r;
  ASSERT_TRUE(r.registered(r.id()));
  // Two stored sessions whose ids share a beginning, and a third whose id is the first's plus more.
  SessionStore store(r.fixture().t->env.paths.dataRoot);
  auto make = [&](const std::string& id) {
    SessionMeta meta = r.rig->meta();
    meta.id = id;
    ASSERT_TRUE(store.writeMeta(meta));
  };
  make("abc1");
  make("abc2");
  make("abc1-later");
  r.model().reloadSessions();
  r.type(r.id(), "/resume abc");
  EXPECT_EQ(r.line(r.id()), std::string(remote_input_texts::joined));
  EXPECT_EQ(r.line(r.id()), slash_commands::manySessions("abc"));
  r.type(r.id(), "/resume abc1");
  ASSERT_TRUE(test::pumpUntil([&] { return *r.fixture().s().selectedID == std::optional<std::string>("abc1"); }));
}

TEST(RemoteCommands, AskingNotSentUsesOnlyTheReasonOfThatSend) {
  RemoteRig r;
  ASSERT_TRUE(r.registered(r.id()));
  r.model().setNotice(std::string("an older notice"));
  *r.fixture().setup.listsLoading = true;  // send refuses, and says so
  r.type(r.id(), "hello");
  EXPECT_EQ(r.line(r.id()), "an older notice");
  EXPECT_EQ(r.line(r.id()), std::string(remote_input_texts::joined));
  const auto refused = r.line(r.id());
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->starts_with(texts::notSent)) << *refused;
  EXPECT_NE(*refused, std::string(texts::notSent) + std::string(texts::cannotTake));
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
