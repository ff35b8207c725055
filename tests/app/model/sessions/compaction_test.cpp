// Compacting the shown conversation by hand: the refusals and failures leave everything as it was, a
// compaction goes on in a new session that takes the old one's place, and the old transcript is untouched.
#include <gtest/gtest.h>

#include <future>

#include "../new_session_hook.h"
#include "../send_rig.h"
#include "app/model/sessions/state/model_texts.h"
#include "engine/agent/session_messages.h"
#include "engine/base/files.h"
#include "engine/session/session_locks.h"

namespace quv::app {
namespace {

using test::SendRig;

struct CompactRig : SendRig {
  std::string transcriptBytes;
  CompactRig() {
    SessionStore store(f.t->env.paths.dataRoot);
    EXPECT_TRUE(store.append(SessionEvent::persona("architect"), id));
    test::say(f, id, "first question");
    EXPECT_TRUE(store.append(SessionEvent::message(Message{Role::assistant, {TextBlock{"first answer"}}}), id));
    // The session was read before its persona was recorded.
    f.s().personas.modify([&](StringMap<std::string>& personas) { personas.erase(id); });
    transcriptBytes = bytes();
  }
  std::string bytes() const {
    return files::readRegularFile(SessionStore(f.t->env.paths.dataRoot).transcriptPath(id).value()).value_or("<unreadable>");
  }
  // Starts a compaction and waits for its notice.
  bool compact(const std::string& directive) {
    model().setNotice(std::nullopt);
    model().compactConversation(directive);
    return test::pumpUntil([&] { return f.s().notice->has_value(); });
  }
  std::string notice() { return f.s().notice->value_or(""); }
  std::size_t listed() { return f.s().sessions->size(); }
};

TEST(Compaction, NothingToCompactNeverStartsOne) {
  SendRig r;
  r.model().compactConversation("");
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().notice->has_value(); }));
  EXPECT_EQ(*r.f.s().notice, std::string(model_texts::compactNothing));
  EXPECT_EQ(r.f.count(SessionsField::isCompacting), 0);
}

TEST(Compaction, AnEmptyDirectiveBelowTheWindowGoesOnInANewSessionWithoutAModelCall) {
  CompactRig r;
  (*r.f.setup.models)[0].contextWindow = 200'000;
  *r.f.setup.dispatchName = "crew-7";
  const std::string old = r.id;
  r.f.setup.log->clear();
  ASSERT_TRUE(r.compact(""));
  EXPECT_EQ(r.notice(), std::string(model_texts::compacted));
  EXPECT_TRUE(r.provider->requests().empty());
  EXPECT_FALSE(*r.f.s().isCompacting);
  const std::string next = r.f.s().selectedID->value_or("");
  ASSERT_FALSE(next.empty());
  ASSERT_NE(next, old);
  EXPECT_EQ(*r.f.s().openIDs, std::vector<std::string>{next}) << "the new session takes the old tab";
  EXPECT_EQ(r.bytes(), r.transcriptBytes) << "the old transcript is untouched";

  SessionStore store(r.f.t->env.paths.dataRoot);
  const auto events = store.read(next).value();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].type, SessionEvent::Kind::dispatchName);
  EXPECT_EQ(events.back().type, SessionEvent::Kind::persona);
  EXPECT_EQ(resumedMessages(events), resumedMessages(store.read(old).value()));

  SessionLocks other(r.f.t->env.paths.dataRoot);
  EXPECT_FALSE(other.acquire(next)) << "this instance holds the new session";
  EXPECT_TRUE(other.acquire(old)) << "and let the old one go";
  auto calls = r.f.setup.log->only({"dispatch.moveDispatchName", "loops.move", "loops.rotatedBack", "remote.remoteSync"});
  calls.resize(std::min<std::size_t>(calls.size(), 8));  // then the shown session's own syncs
  EXPECT_EQ(calls,
            (std::vector<std::string>{
                "dispatch.moveDispatchName(" + old + "," + next + ")", "loops.moveBackMember(" + old + "," + next + ")",
                "remote.remoteSync", "loops.moveBackFolder(" + old + "," + next + ")",
                "loops.moveOrchState(" + old + "," + next + ")", "loops.moveLoopJobs(" + old + "," + next + ")",
                "loops.rotatedBack(" + old + "," + next + ")", "remote.remoteSync"}));
}

TEST(Compaction, ANewSessionAnotherInstanceHoldsIsSelectedButTheOldTabStays) {
  CompactRig r;
  const std::string old = r.id;
  // Another instance takes the new session as soon as it is written, before this one can open it.
  SessionLocks other(r.f.t->env.paths.dataRoot);
  test::OnNewSession hold({old}, [&](const std::string& id) { EXPECT_TRUE(other.acquire(id)); });
  ASSERT_TRUE(r.compact(""));
  EXPECT_EQ(r.notice(), std::string(model_texts::compacted));
  const std::optional<std::string> next = hold.id();
  ASSERT_TRUE(next);
  EXPECT_EQ(*r.f.s().selectedID, *next) << "the selection still moves";
  EXPECT_EQ(*r.f.s().openIDs, std::vector<std::string>{old}) << "the old tab keeps its session";
  EXPECT_TRUE(other.isHeld(*next));
  SessionLocks third(r.f.t->env.paths.dataRoot);
  EXPECT_FALSE(third.acquire(old)) << "the old session's lock is kept";
  EXPECT_EQ(r.bytes(), r.transcriptBytes);
}

TEST(Compaction, TheDirectiveReachesTheSummary) {
  CompactRig r;
  r.provider->add(test::script::text("We settled the API."));
  ASSERT_TRUE(r.compact("keep the API notes"));
  EXPECT_EQ(r.notice(), std::string(model_texts::compacted));
  const auto requests = r.provider->requests();
  ASSERT_EQ(requests.size(), 1u);
  std::string asked;
  for (const Message& message : requests[0].messages) {
    for (const Block& block : message.blocks) {
      if (const auto* text = std::get_if<TextBlock>(&block)) asked += text->text;
    }
  }
  asked += requests[0].system.value_or("");
  EXPECT_NE(asked.find("keep the API notes"), std::string::npos) << asked;
  const auto messages = resumedMessages(SessionStore(r.f.t->env.paths.dataRoot).read(**r.f.s().selectedID).value());
  ASSERT_FALSE(messages.empty());
  const auto* summary = std::get_if<TextBlock>(&messages[0].blocks.at(0));
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->text.starts_with(compaction::summaryPrefix)) << summary->text;
  EXPECT_NE(summary->text.find("We settled the API."), std::string::npos);
}

TEST(Compaction, RefusalsAndFailuresLeaveEverythingAsItWas) {
  struct Case {
    std::string name;
    std::function<void(CompactRig&)> arrange;
    std::string notice;
  };
  const std::vector<Case> cases{
      {"lists loading", [](CompactRig& r) { *r.f.setup.listsLoading = true; },
       std::string(model_texts::compactModelsLoading)},
      {"the server fails",
       [](CompactRig& r) {
         r.provider->add(test::Script{test::ScriptStep::Fail{ModelError(ProviderError::http(500, "down"))}});
       },
       std::string(model_texts::compactFailed)},
      {"a hook that blocks",
       [](CompactRig& r) {
         ASSERT_TRUE(files::writeAtomically(
             r.f.t->env.paths.dataRoot / "settings.json",
             R"({"hooks": {"PreCompact": [{"command": "grep -q '\"manual\"' && echo 'not now' >&2 && exit 2"}]}})",
             0600));
         r.model().settingsChanged();
       },
       std::string(model_texts::compactHookBlocked) + "not now"},
      {"broken hooks settings",
       [](CompactRig& r) {
         ASSERT_TRUE(files::writeAtomically(r.f.t->env.paths.dataRoot / "settings.json", R"({"hooks": 7})", 0600));
         r.model().settingsChanged();
       },
       std::string(model_texts::hooksUnusable)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompactRig r;
    c.arrange(r);
    const std::size_t listed = r.listed();
    ASSERT_TRUE(r.compact(c.name == "lists loading" ? "" : "summarise"));
    EXPECT_TRUE(r.notice().starts_with(c.notice)) << r.notice();
    EXPECT_FALSE(*r.f.s().isCompacting);
    EXPECT_EQ(*r.f.s().selectedID, r.id);
    EXPECT_EQ(r.listed(), listed) << "no new session";
    EXPECT_EQ(r.bytes(), r.transcriptBytes);
  }
}

TEST(Compaction, WhileTheSummaryIsAwaitedASecondCompactionAndAClearDoNothing) {
  CompactRig r;
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> open = gate->get_future().share();
  r.provider->add([open](const ModelRequest&) {
    open.wait();
    return test::script::text("summary");
  });
  r.model().compactConversation("summarise");
  ASSERT_TRUE(test::pumpUntil([&] { return r.provider->requests().size() == 1; }));
  EXPECT_TRUE(*r.f.s().isCompacting);
  EXPECT_FALSE(r.model().canCompact());
  r.model().compactConversation("again");
  r.model().clearConversation();
  test::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(r.provider->requests().size(), 1u);
  EXPECT_EQ(r.bytes(), r.transcriptBytes);
  gate->set_value();
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().notice->has_value(); }));
  EXPECT_EQ(r.notice(), std::string(model_texts::compacted));
  EXPECT_FALSE(*r.f.s().isCompacting);
}

TEST(Compaction, RotatedMembersRejoinOneByOneFifteenSecondsApart) {
  CompactRig r;
  *r.f.setup.rotated = {"b1", "b2", "b3"};
  ASSERT_TRUE(r.compact(""));
  const auto rejoined = [&] { return r.f.setup.log->only({"loops.rejoinBack"}); };
  EXPECT_TRUE(rejoined().empty());
  for (std::size_t n = 1; n <= 3; ++n) {
    r.f.t->manualClock().advance(std::chrono::seconds(14));
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(rejoined().size(), n - 1);
    r.f.t->manualClock().advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::pumpUntil([&] { return rejoined().size() == n; }));
  }
  EXPECT_EQ(rejoined(), (std::vector<std::string>{"loops.rejoinBack(b1)", "loops.rejoinBack(b2)", "loops.rejoinBack(b3)"}));
}

}  // namespace
}  // namespace quv::app
