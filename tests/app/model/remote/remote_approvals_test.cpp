// Approvals on a paired device, with the real agent over a scripted model: what the device is offered, how
// its answers and the PC's reach the run and come back resolved, interrupts, and the device's "!" lines that
// wait for the PC.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/model/remote/remote_model_texts.h"
#include "core/remote/remote_input_texts.h"
#include "engine/policy/permissions/remote_guard_flag.h"
#include "remote_rig.h"

namespace quv::app {
namespace {

using test::RemoteRig;
namespace texts = remote_model_texts;

// The order of the frame is kept, so a comparison with {"deny", "once", "session"} also checks the
// order in which the device gets the choices. The frame must have a body with an options array of
// strings, because each lookup is dereferenced directly; callers assert that the frame arrived
// first.
std::vector<std::string> options(const JSONValue& frame) {
  std::vector<std::string> got;
  for (const JSONValue& option : *frame.find("body")->find("options")->asArray()) got.push_back(*option.asString());
  return got;
}

// The id is only known once the request is out, so tests read it from the offered frame and send
// it back in their answer.
std::string approvalID(const JSONValue& frame) { return *frame.find("body")->find("approval_id")->asString(); }

// The word is a JSONValue and not a string so that a test can also send a malformed answer such as
// the number 1. Without a by argument the member is left out of the body altogether.
JSONValue answer(const std::string& id, JSONValue word, std::optional<std::string> by = std::nullopt) {
  JSONObject body{{"approval_id", JSONValue(id)}, {"answer", std::move(word)}};
  if (by) body.insert_or_assign("by", JSONValue(*by));
  return JSONValue(std::move(body));
}

// A run of the shown session whose model asks for one tool call, then answers "done".
void runCalling(RemoteRig& r, const std::string& tool, JSONObject input) {
  // Both replies are scripted before the send, since the run may ask the model as soon as it
  // starts: the first reply makes the tool call, the second ends the run after the tool's result.
  r.rig->provider->add(test::script::toolCall("c1", tool, JSONValue(std::move(input))));
  r.rig->provider->add(test::script::text("done"));
  // A failed ASSERT here leaves only this helper. The calling test goes on and stops at its own
  // check for the approval frame.
  ASSERT_TRUE(r.model().send("go"));
}

TEST(RemoteApprovals, AnOrdinaryWriteIsOfferedWholeAndTheDeviceAnswersIt) {
  RemoteRig r(false);
  ASSERT_TRUE(r.registered(r.id()));
  const std::string file = r.rig->meta().cwd + "/notes.txt";
  runCalling(r, "Write", JSONObject{{"file_path", JSONValue(file)}, {"content", JSONValue("hi\n")}});
  const auto offered = r.frame("approval.request", r.id());
  ASSERT_TRUE(offered);
  EXPECT_EQ(*offered->find("body")->find("tool")->asString(), "Write");
  // A file write may be granted for the session from the device, unlike the shell call in the next
  // test.
  EXPECT_EQ(options(*offered), (std::vector<std::string>{"deny", "once", "session"}));
  EXPECT_EQ(offered->find("body")->find("session_scope")->jsonString(), R"(["Write"])");

  // Guards: another id, a word that is no answer, a number.
  r.command("approval.answer", r.id(), answer("other-id", JSONValue("once")));
  // The id is right in this answer and the next, so only the word can get them refused: "Once"
  // differs from "once" in case alone, and 1 is not a string.
  r.command("approval.answer", r.id(), answer(approvalID(*offered), JSONValue("Once")));
  r.command("approval.answer", r.id(), answer(approvalID(*offered), JSONValue(1)));
  // Ignored answers give no signal to wait for. The event loop gets a fixed number of turns
  // instead, so a wrongly accepted answer would have had time to clear the approval.
  test::pumpTurns(50);
  EXPECT_TRUE(r.fixture().s().pendingApproval->has_value());

  // Text typed while it waits is refused.
  r.type(r.id(), "another thing");
  EXPECT_EQ(r.line(r.id()), std::string(remote_input_texts::joined));
  EXPECT_EQ(r.line(r.id()), std::string(remote_input_texts::busyApproval));

  r.command("approval.answer", r.id(), answer(approvalID(*offered), JSONValue("once"), "phone-1"));
  const auto resolved = r.frame("approval.resolved", r.id());
  ASSERT_TRUE(resolved);
  // The whole body is compared as text, so an extra member would fail the test too. The name the
  // device gave, "phone-1", must come back unchanged.
  EXPECT_EQ(resolved->find("body")->jsonString(),
            R"({"answer":"once","approval_id":")" + approvalID(*offered) + R"(","by":"phone-1"})");
  // The resolved frame reports the answer, not the write, so the file is looked for only after the
  // run has ended.
  ASSERT_TRUE(test::pumpUntil([&] { return !r.fixture().s().runs->contains(r.id()); }));
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(RemoteApprovals, AShellCallOffersOnlyDenyAndADeviceOnceLeavesItWaiting) {
  RemoteRig r(false);
  ASSERT_TRUE(r.registered(r.id()));
  runCalling(r, "Bash", JSONObject{{"command", JSONValue("touch by-the-run.txt")}});
  const auto offered = r.frame("approval.request", r.id());
  ASSERT_TRUE(offered);
  // A shell command can be stopped from the device but not allowed from it. With no session choice
  // on offer there is no session_scope either.
  EXPECT_EQ(options(*offered), std::vector<std::string>{"deny"});
  EXPECT_EQ(offered->find("body")->find("session_scope"), nullptr);
  // Both words are valid answers that were not offered for this call. Leaving them out of the
  // options is not enough; they must also have no effect when a device sends them anyway.
  r.command("approval.answer", r.id(), answer(approvalID(*offered), JSONValue("once")));
  r.command("approval.answer", r.id(), answer(approvalID(*offered), JSONValue("session")));
  test::pumpTurns(50);
  EXPECT_TRUE(r.fixture().s().pendingApproval->has_value());
  // The PC answers: the device learns it with the PC's word and "tui".
  r.model().answer(ApprovalDecision::allowOnce());
  // The two device answers above resolved nothing, so this frame can only come from the PC's
  // answer.
  const auto resolved = r.frame("approval.resolved", r.id());
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved->find("body")->find("answer")->asString(), "once");
  EXPECT_EQ(*resolved->find("body")->find("by")->asString(), "tui");
  ASSERT_TRUE(test::pumpUntil([&] { return !r.fixture().s().runs->contains(r.id()); }));
}

TEST(RemoteApprovals, ASessionAnswerGrantsWithoutARuleAndLongInputsArriveCut) {
  RemoteRig r(false);
  ASSERT_TRUE(r.registered(r.id()));
  const std::string big(100'000, 'x');
  runCalling(r, "Write", JSONObject{{"file_path", JSONValue(r.rig->meta().cwd + "/big.txt")}, {"content", JSONValue(big)}});
  const auto offered = r.frame("approval.request", r.id());
  ASSERT_TRUE(offered);
  const std::string shown = *offered->find("body")->find("input")->find("content")->asString();
  // The content is 100,000 characters long; the device gets the first 4,096 and then the marker,
  // which comes on top of that limit. The cut applies to what is shown, and the choices stay the
  // same as for a short write.
  EXPECT_EQ(shown, std::string(4'096, 'x') + std::string(remote_input_texts::cutMarker));
  EXPECT_EQ(options(*offered), (std::vector<std::string>{"deny", "once", "session"}));
  r.command("approval.answer", r.id(), answer(approvalID(*offered), JSONValue("session")));
  const auto resolved = r.frame("approval.resolved", r.id());
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved->find("body")->find("answer")->asString(), "session");
  // This answer was sent without a by member, and "device" stands in for the missing name.
  EXPECT_EQ(*resolved->find("body")->find("by")->asString(), "device");
  ASSERT_TRUE(test::pumpUntil([&] { return !r.fixture().s().runs->contains(r.id()); }));
  // Granted for the session, and no rule was written: the settings file holds only the remote switch.
  std::ifstream settings(r.fixture().t->env.paths.dataRoot / "settings.json");
  // The comparison is exact down to the spacing, so even a rewrite of the file with the same
  // meaning would be noticed.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(settings), {}), R"({"remote": {"enabled": true}})");
  EXPECT_TRUE(std::filesystem::exists(r.rig->meta().cwd + "/big.txt"));
}

TEST(RemoteApprovals, InterruptCancelsTheApprovalsAndEndsTheRun) {
  RemoteRig r(false);
  ASSERT_TRUE(r.registered(r.id()));
  r.command("session.interrupt", r.id(), JSONValue(JSONObject{}));  // no run: nothing
  r.type(r.id(), "");  // commands are handled in order: once this one turned the guard on, the first is done
  // The guard is shared by the whole process. Waiting for it proves something only because the
  // model fixture switches it off again when it is destroyed, so an earlier test cannot have left
  // it on.
  ASSERT_TRUE(test::pumpUntil([] { return RemoteGuardFlag::process().isOn(); }));
  EXPECT_TRUE(r.fixture().s().runs->empty());
  runCalling(r, "Bash", JSONObject{{"command", JSONValue("touch never.txt")}});
  const auto offered = r.frame("approval.request", r.id());
  ASSERT_TRUE(offered);
  r.command("session.interrupt", r.id(), JSONValue(JSONObject{}));
  // An interrupt must end the run although nobody has answered its approval; a run still waiting
  // for an answer would stay in runs and fail here.
  ASSERT_TRUE(test::pumpUntil([&] { return !r.fixture().s().runs->contains(r.id()); }));
  const auto resolved = r.frame("approval.resolved", r.id());
  ASSERT_TRUE(resolved);
  // The device sees the cancelled approval as a "deny", so its request does not stay open.
  EXPECT_EQ(*resolved->find("body")->find("answer")->asString(), "deny");
  EXPECT_FALSE(std::filesystem::exists(r.rig->meta().cwd + "/never.txt"));
  EXPECT_FALSE(r.fixture().s().waitingIDs->contains(r.id()));
}

TEST(RemoteApprovals, ADeviceShellLineRunsOnlyOnceThePCAllowsIt) {
  RemoteRig r(false);
  ASSERT_TRUE(r.registered(r.id()));
  const std::string made = r.rig->meta().cwd + "/x";
  r.type(r.id(), "!touch x");
  EXPECT_EQ(r.line(r.id()), std::string(remote_input_texts::joined));
  EXPECT_EQ(r.line(r.id()), std::string(texts::shellWaits));
  ASSERT_TRUE(r.fixture().s().pendingApproval->has_value());
  // No model asked for this command, yet it waits on the PC in the same form as a Bash call by the
  // agent, with a reason of its own.
  EXPECT_EQ((*r.fixture().s().pendingApproval)->toolName, "Bash");
  EXPECT_EQ((*r.fixture().s().pendingApproval)->reason, std::string(texts::shellReason));
  EXPECT_TRUE(r.fixture().s().waitingIDs->contains(r.id()));
  // Time for the command to run by mistake before the check that its file is missing.
  test::pumpTurns(50);
  EXPECT_FALSE(std::filesystem::exists(made));
  r.model().answer(ApprovalDecision::allowOnce());
  // No event loop turns lie between the PC's answer and these two checks: answering must clear the
  // approval and the waiting mark at once. The command itself finishes later, so its file is
  // pumped for.
  EXPECT_FALSE(r.fixture().s().pendingApproval->has_value());
  EXPECT_FALSE(r.fixture().s().waitingIDs->contains(r.id()));
  ASSERT_TRUE(test::pumpUntil([&] { return std::filesystem::exists(made); }));
  // The record of the command reaches the device.
  EXPECT_TRUE(r.eventWith(r.id(), "I ran the following shell command"));
  // Never offered to the device.
  EXPECT_FALSE(std::ranges::any_of(r.frames, [](const JSONValue& f) { return *f.find("type")->asString() == "approval.request"; }));
}

TEST(RemoteApprovals, ADeniedOrOvertakenShellLineIsNotRun) {
  RemoteRig r(true);
  ASSERT_TRUE(r.registered(r.id()));
  r.type(r.id(), "!touch denied");
  EXPECT_EQ(r.line(r.id()), std::string(remote_input_texts::joined));
  EXPECT_EQ(r.line(r.id()), std::string(texts::shellWaits));
  // A denial is reported back to the device as a line, so the one who typed the command learns
  // that it was dropped.
  r.model().answer(ApprovalDecision::deny("no"));
  EXPECT_EQ(r.line(r.id()), std::string(texts::shellNotRun));
  EXPECT_FALSE(r.fixture().s().pendingApproval->has_value());

  // A run starting in the session drops a waiting line.
  r.type(r.id(), "!touch overtaken");
  // No joined notice comes before this line, as it already went out with the first shell line.
  EXPECT_EQ(r.line(r.id()), std::string(texts::shellWaits));
  // The approval is still unanswered here. Starting the run must settle it as not run, or a later
  // answer on the PC could start the command in the middle of the run.
  ASSERT_TRUE(r.model().send("a run"));
  EXPECT_EQ(r.line(r.id()), std::string(texts::shellNotRun));
  EXPECT_FALSE(r.fixture().s().waitingIDs->contains(r.id()));
  // Both files are checked only after these turns, so a command that started late would show up
  // too.
  test::pumpTurns(50);
  EXPECT_FALSE(std::filesystem::exists(r.rig->meta().cwd + "/denied"));
  EXPECT_FALSE(std::filesystem::exists(r.rig->meta().cwd + "/overtaken"));
}

}  // namespace
}  // namespace quv::app
