// "!" lines: the user's command runs in real bash in the session's folder, sandboxed by the session's mode,
// its record reaches the model's next turn, and every refusal leaves the sessions as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "../send_rig.h"
#include "core/composer/shell_line.h"

namespace quv::app {
namespace {

using test::SendRig;

// Goes through the whole transcript so that the last card wins, and gives nullptr if there is
// none. The pointer leads into the transcript and is good only until that changes.
const ToolCard* lastCard(const ChatTranscript& transcript) {
  const ToolCard* card = nullptr;
  for (const ChatItem& item : transcript.items()) {
    if (const auto* tool = std::get_if<ChatItem::Tool>(&item.kind)) card = &tool->card;
  }
  return card;
}

// Reads the stored transcript and not the one on screen, so it shows what was really saved. Each
// text block of a user event gives one entry.
std::vector<std::string> userRecords(const SendRig& r, const std::string& id) {
  std::vector<std::string> texts;
  const auto events = SessionStore(r.f.t->env.paths.dataRoot).read(id);
  for (const SessionEvent& event : events.value()) {
    if (event.type != SessionEvent::Kind::user || !event.blocks) continue;
    for (const Block& block : *event.blocks) {
      if (const auto* text = std::get_if<TextBlock>(&block)) texts.push_back(text->text);
    }
  }
  return texts;
}

// Waits until no session has a shell command running. It returns the outcome instead of asserting,
// so a caller can restore or remove things before it fails.
bool finished(SendRig& r) {
  return test::pumpUntil([&] { return r.f.s().shellRunning->empty(); });
}

TEST(UserShell, RunsInTheSessionFolderAndTheRecordReachesTheNextTurn) {
  SendRig r(false);
  // Counted requests: no next-prompt suggestion call after the run.
  r.model().setSetting({"ui", "promptSuggestion"}, JSONValue(false));
  r.model().runShell("pwd");
  // The mark is set by the time `runShell` returns, before the loop has turned once. That is what
  // lets a second line be refused at once.
  EXPECT_TRUE(r.f.s().shellRunning->contains(r.id));
  ASSERT_TRUE(finished(r));
  const ToolCard* card = lastCard(*r.f.s().transcript);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->status, ToolCard::Status::done);
  ASSERT_TRUE(card->output);
  // The expected folder is resolved first, so a temporary folder behind a symlink still matches.
  // The newline that `pwd` prints is kept in the card.
  EXPECT_EQ(*card->output, std::filesystem::canonical(r.meta().cwd).string() + "\n");
  const auto records = userRecords(r, r.id);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].starts_with("I ran the following shell command:")) << records[0];
  // The record must be readable back into the command, not just by the model.
  EXPECT_EQ(shell_line::parse(records[0])->command, "pwd");

  r.provider->add(test::script::text("seen"));
  ASSERT_TRUE(r.model().send("what did I run?"));
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  const auto requests = r.provider->requests();
  ASSERT_EQ(requests.size(), 1u);
  // The texts of all messages are joined, so the test does not depend on which message carries the
  // record.
  std::string sent;
  for (const Message& message : requests[0].messages) {
    for (const Block& block : message.blocks) {
      if (const auto* text = std::get_if<TextBlock>(&block)) sent += text->text + "\n";
    }
  }
  EXPECT_NE(sent.find(records[0]), std::string::npos) << sent;
}

TEST(UserShell, AFixedWaitTypedByTheUserRuns) {
  SendRig r;
  const auto bin = r.f.t->home.path() / "bin";
  std::filesystem::create_directories(bin);
  {
    std::ofstream stub(bin / "sleep");
    stub << "#!/bin/sh\necho \"stand-in sleep $*\"\n";
  }
  std::filesystem::permissions(bin / "sleep", std::filesystem::perms::owner_all);
  // Copied into a string, because the pointer from `getenv` may no longer be good after `setenv`.
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
  r.model().runShell("sleep 30");
  const bool ended = finished(r);
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(ended);
  const ToolCard* card = lastCard(*r.f.s().transcript);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->status, ToolCard::Status::done);
  EXPECT_EQ(card->output.value_or(""), "stand-in sleep 30\n");
}

// One command tries a file inside the session's folder and one outside. Plan mode allows neither,
// the default mode only the inner one, and bypassPermissions both.
TEST(UserShell, TheSandboxFollowsTheSessionsMode) {
  if (!AppModel::sandbox().available) GTEST_SKIP() << AppModel::sandbox().reason;
  struct Case {
    std::string mode;
    bool inside;
    bool outside;
  };
  for (const Case& c : std::vector<Case>{{"plan", false, false}, {"default", true, false},
                                         {"bypassPermissions", true, true}}) {
    SCOPED_TRACE(c.mode);
    SendRig r;
    // The test's home lies in the process's private temporary folder, which the sandbox leaves writable: the
    // session's folder and the one outside it are made elsewhere.
    char pattern[] = "/var/tmp/quv-shell-XXXXXX";
    // `mkdtemp` writes the final name over the X's, so the pattern has to be a writable array.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path base(pattern);
    std::filesystem::create_directories(base / "work");
    std::filesystem::create_directories(base / "elsewhere");
    Workspace workspace{SessionStore(r.f.t->env.paths.dataRoot)};
    // The session is made in the default mode and then switched in the store. The model does not
    // see either step, hence the reload before opening it.
    const std::string id = workspace.newSession(base / "work", "model", PermissionMode::defaultMode).value().id;
    ASSERT_TRUE(workspace.update(id, std::nullopt, permission_mode::fromRaw(c.mode).value()));
    r.model().reloadSessions();
    r.model().openSession(id);
    ASSERT_TRUE(test::shown(r.f));
    // The commands are joined by ";" and not "&&", so the outer file is tried even if the inner
    // one was refused. Otherwise a missing outer file would say nothing about the sandbox in plan
    // mode.
    r.model().runShell("touch inside.txt; touch '" + (base / "elsewhere" / "outside.txt").string() + "'");
    const bool ended = finished(r);
    // Both results are read before the folder is removed, and the assertions come after that, so a
    // failure leaves nothing behind in /var/tmp.
    const bool inside = std::filesystem::exists(base / "work" / "inside.txt");
    const bool outside = std::filesystem::exists(base / "elsewhere" / "outside.txt");
    std::filesystem::remove_all(base);
    ASSERT_TRUE(ended);
    EXPECT_EQ(inside, c.inside);
    EXPECT_EQ(outside, c.outside);
  }
}

// Each case brings the session into a state in which no command may start. The line must then
// leave a notice, no file, and no record.
TEST(UserShell, RefusalsRunNothing) {
  const std::string refusal(shell_line::waitForRun);
  struct Case {
    std::string name;
    std::function<void(SendRig&)> arrange;
  };
  const std::vector<Case> cases{
      {"a running session", [](SendRig& r) { ASSERT_TRUE(r.model().send("go")); }},
      {"a second line", [](SendRig& r) { r.model().runShell("sleep 1"); }},
      {"a closed session", [](SendRig& r) {
         // Selecting the id again after closing leaves a selection without an open session, so
         // this is not the same as the "no selection" case.
         r.model().closeSession();
         r.model().setSelectedID(r.id);
       }},
      {"no selection", [](SendRig& r) { r.model().setSelectedID(std::nullopt); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendRig r;
    c.arrange(r);
    const bool wasRunning = r.f.s().shellRunning->contains(r.id);
    const std::size_t records = userRecords(r, r.id).size();
    // Cleared so that the notice checked below can only come from the refused line, not from the
    // arrangement.
    r.model().setNotice(std::nullopt);
    r.model().runShell("touch refused.txt");
    EXPECT_EQ(*r.f.s().notice, refusal);
    EXPECT_EQ(r.f.s().shellRunning->contains(r.id), wasRunning);
    ASSERT_TRUE(finished(r));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(r.meta().cwd) / "refused.txt"));
    // Only "a second line" has a command running at this point. Its record is stored when the
    // command ends, after the count was taken, so that case expects one more and the others the
    // same number.
    EXPECT_EQ(userRecords(r, r.id).size(), records + (wasRunning ? 1u : 0u)) << "only the first line's record";
  }
}

TEST(UserShell, SwitchingAwayLeavesTheOtherTranscriptAlone) {
  SendRig r;
  const std::string other = r.f.newSession("q").id;
  test::say(r.f, other, "hello");
  r.model().reloadSessions();
  // The half second keeps the command running while the other session is opened, so its output
  // arrives when its own transcript is no longer on screen.
  r.model().runShell("sleep 0.5; echo late");
  r.model().openSession(other);
  ASSERT_TRUE(test::shown(r.f));
  ASSERT_TRUE(finished(r));
  EXPECT_EQ(test::texts(*r.f.s().transcript), std::vector<std::string>{"hello"});
  EXPECT_EQ(lastCard(*r.f.s().transcript), nullptr);
  EXPECT_EQ(userRecords(r, other), std::vector<std::string>{"hello"});
  EXPECT_EQ(userRecords(r, r.id).size(), 1u) << "the record lands in the session the command ran for";
}

TEST(UserShell, ARecordThatCannotBeStoredSaysSoAndTheCardStillEnds) {
  SendRig r;
  r.model().runShell("sleep 0.5; echo gone");
  // The file is removed while the command still sleeps, so storing the record fails after the
  // command itself has succeeded. The card therefore ends as done, with its output, and only the
  // notice tells of the loss.
  std::filesystem::remove(SessionStore(r.f.t->env.paths.dataRoot).transcriptPath(r.id).value());
  ASSERT_TRUE(finished(r));
  ASSERT_TRUE(*r.f.s().notice);
  EXPECT_TRUE((*r.f.s().notice)->starts_with("셸 명령 결과를 저장하지 못했습니다: ")) << **r.f.s().notice;
  const ToolCard* card = lastCard(*r.f.s().transcript);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->status, ToolCard::Status::done);
  EXPECT_EQ(card->output.value_or(""), "gone\n");
}

TEST(UserShell, ADeviceLineWaitsForThePCsApprovalAndADeniedOneRunsNothing) {
  SendRig r;
  r.model().setNotice(std::nullopt);
  // The second argument makes this a line from a device: it goes to the approval call first
  // instead of straight to bash.
  r.model().runShell("touch device.txt", r.id);
  ASSERT_TRUE(finished(r));
  // Turns the loop for another 200 ms, so that a command or notice arriving late would still be
  // caught by the checks below.
  test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(r.f.setup.log->only({"remote.approveDeviceShell"}),
            std::vector<std::string>{"remote.approveDeviceShell(" + r.id + ",touch device.txt)"});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(r.meta().cwd) / "device.txt"));
  EXPECT_TRUE(userRecords(r, r.id).empty());
  EXPECT_EQ(*r.f.s().notice, std::nullopt);

  // A device line for a session that is not open is refused on the device's screen, not in the notice.
  r.model().closeSession();
  // The session is closed now, so the line is turned down before any approval. The person waiting
  // is at the device, which is why the text goes there and the notice on this screen stays empty.
  r.model().runShell("ls", r.id);
  EXPECT_EQ(r.f.setup.log->only({"remote.remoteScreenLine"}),
            std::vector<std::string>{"remote.remoteScreenLine(" + r.id + ",notice," + std::string(shell_line::waitForRun) + ")"});
  EXPECT_EQ(*r.f.s().notice, std::nullopt);
}

}  // namespace
}  // namespace quv::app
