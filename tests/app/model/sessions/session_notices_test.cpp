// Notice rows for a given session: the shown one gets them at once and mirrors them to the paired device; one
// neither shown nor running keeps them until it is shown, and only then are they mirrored.
#include <gtest/gtest.h>

#include "../send_rig.h"
#include "../session_fixture.h"
#include "../side_calls.h"

namespace quv::app {
namespace {

using test::notices;
using Texts = std::vector<std::string>;

// The rig's own session is the shown one and nothing runs here, so this covers two of the delivery
// paths: straight into the shown transcript, and held until the session is opened.
TEST(SessionNotices, TheShownSessionAtOnceAnIdleHiddenOneWhenItIsShown) {
  test::SendRig rig;
  const std::string other = rig.f.newSession("q").id;
  rig.model().reloadSessions();
  rig.f.setup.log->clear();

  rig.model().sessionNotice(rig.id, "made");
  EXPECT_EQ(notices(*rig.f.s().transcript), Texts{"made"});
  EXPECT_EQ(rig.f.setup.log->only({"remote.remoteNotice"}), Texts{"remote.remoteNotice(made)"});

  rig.model().sessionNotice(other, "later");
  rig.model().sessionNotice(other, "and this");
  // Gives queued work a few turns to land, so a notice wrongly delivered late would show up in the
  // two checks below.
  test::pumpTurns(3);
  EXPECT_EQ(notices(*rig.f.s().transcript), Texts{"made"}) << "not in the shown session";
  EXPECT_EQ(rig.f.setup.log->only({"remote.remoteNotice"}).size(), 1u) << "not mirrored while not shown";

  rig.model().openSession(other);
  ASSERT_TRUE(test::shown(rig.f));
  // The notices are waited for on their own, since the transcript being shown does not by itself
  // prove both rows are in it.
  ASSERT_TRUE(test::pumpUntil([&] { return notices(*rig.f.s().transcript).size() == 2; }));
  EXPECT_EQ(notices(*rig.f.s().transcript), (Texts{"later", "and this"}));
  // The log was last cleared before "made", so this checks the order across both sessions and that
  // "made" was not mirrored a second time.
  EXPECT_EQ(rig.f.setup.log->only({"remote.remoteNotice"}),
            (Texts{"remote.remoteNotice(made)", "remote.remoteNotice(later)", "remote.remoteNotice(and this)"}));
  EXPECT_TRUE(rig.f.s().heldNotices.empty());

}

// The third path: the session is hidden but has a run, so the notice goes into the transcript kept
// for that run. Nothing is held, and selecting the session again brings the row back with it.
TEST(SessionNotices, AHiddenRunningSessionGetsItInItsOwnTranscript) {
  test::SendRig rig;
  const std::string other = rig.f.newSession("q").id;
  rig.model().reloadSessions();
  ASSERT_TRUE(rig.model().send("go"));
  ASSERT_TRUE(rig.started());
  rig.model().openSession(other);
  ASSERT_TRUE(test::shown(rig.f));
  rig.f.setup.log->clear();

  rig.model().sessionNotice(rig.id, "made");
  EXPECT_TRUE(notices(*rig.f.s().transcript).empty());
  EXPECT_TRUE(rig.f.s().heldNotices.empty()) << "the run's copy took it";
  EXPECT_TRUE(rig.f.setup.log->only({"remote.remoteNotice"}).empty());
  rig.model().setSelectedID(rig.id);
  ASSERT_TRUE(test::shown(rig.f));
  EXPECT_EQ(notices(*rig.f.s().transcript), Texts{"made"});
  ASSERT_TRUE(rig.close());
}

}  // namespace
}  // namespace quv::app
