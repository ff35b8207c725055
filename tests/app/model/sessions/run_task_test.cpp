#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "../send_rig.h"
#include "app/model/sessions/state/model_texts.h"
#include "core/settings/quv_strings.h"
#include "engine/policy/permissions/remote_guard_flag.h"
#include "engine/workgroups/workgroup_handover.h"

namespace quv::app {
namespace {

using test::assistant;
using test::result;
using test::SendRig;

EngineEvent text(const std::string& t) { return EngineEvent{EngineEvent::TextDelta{t}}; }
EngineEvent thinking(const std::string& t) { return EngineEvent{EngineEvent::ThinkingDelta{t}}; }
EngineEvent toolStart(const std::string& id, const std::string& name) {
  return EngineEvent{EngineEvent::ToolStarted{id, name, JSONValue(JSONObject{})}};
}
EngineEvent toolEnd(const std::string& id) { return EngineEvent{EngineEvent::ToolFinished{id, ToolOutput{"ok"}}}; }

std::size_t count(const std::vector<std::string>& texts, const std::string& text) {
  return static_cast<std::size_t>(std::ranges::count(texts, text));
}

TEST(RunTask, CountsModelCalls) {
  const struct {
    const char* name;
    std::vector<EngineEvent> events;
    int turns;
  } cases[] = {
      {"text, message, tool, text, message",
       {text("a"), assistant("a"), toolStart("t1", "Read"), toolEnd("t1"), text("b"), assistant("b")},
       2},
      {"two messages without deltas", {assistant("a"), assistant("b")}, 2},
      {"thinking then text in one call", {thinking("x"), text("a"), assistant("a")}, 1},
      {"thinking opens the second call", {text("a"), assistant("a"), thinking("y"), text("b")}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendRig r;
    ASSERT_TRUE(r.model().send("go"));
    ASSERT_TRUE(r.started());
    r.feed(std::vector<EngineEvent>(c.events));
    EXPECT_EQ(*r.f.s().runTurn, c.turns);
    EXPECT_EQ(r.f.s().runs->at(r.id)->turn, c.turns);
    r.feed({result(RunResult::Subtype::success)});
    ASSERT_TRUE(r.close());
  }
}

// Text deltas that follow one another change nothing but the transcript while no paired device mirrors them
// and no trace observes them, so the run task passes over them at once; with the link on each is handled on
// its own. Both ways end in the same transcript and turns.
TEST(RunTask, DeltasPassedOverEndAsDeltasHandledOneByOne) {
  const std::vector<EngineEvent> events = {
      text("a"),         text("b"), text("c"),     assistant("abc"),        text("d"), text("e"),
      thinking("t"),     thinking("u"), text("f"), text("g"),               assistant("defg"),
      assistant("again"), text("h"), toolStart("t1", "Read"), text("i"),   text("j"), toolEnd("t1"),
      text("k"),         assistant("hijk"), text("l"), text("m"),          text("n"),
  };
  struct Outcome {
    std::vector<ChatItem> items;
    int turn = 0;
    std::vector<std::string> mirrored;  // kind and text of each piece the link was given
  };
  const auto run = [&](bool linked) {
    SendRig r;
    *r.f.setup.remoteOn = linked;
    Outcome out;
    EXPECT_TRUE(r.model().send("go"));
    EXPECT_TRUE(r.started());
    r.feed(std::vector<EngineEvent>(events));
    out.items = r.f.s().transcript->items();
    out.turn = *r.f.s().runTurn;
    r.feed({result(RunResult::Subtype::success)});
    EXPECT_TRUE(r.close());
    for (const std::string& call : r.f.setup.log->only({"remote.remoteDelta(" + r.id + ","})) {
      out.mirrored.push_back(call.substr(std::string("remote.remoteDelta(").size() + r.id.size() + 1));
    }
    return out;
  };
  const Outcome passedOver = run(false);
  const Outcome oneByOne = run(true);
  EXPECT_EQ(passedOver.items, oneByOne.items);
  EXPECT_EQ(passedOver.turn, oneByOne.turn);
  EXPECT_EQ(passedOver.turn, 5);
  EXPECT_TRUE(passedOver.mirrored.empty());
  std::vector<std::string> every;
  for (const EngineEvent& event : events) {
    if (const auto* piece = std::get_if<EngineEvent::TextDelta>(&event.value)) every.push_back("text," + piece->text + ")");
    if (const auto* piece = std::get_if<EngineEvent::ThinkingDelta>(&event.value)) {
      every.push_back("thinking," + piece->text + ")");
    }
  }
  EXPECT_EQ(oneByOne.mirrored, every);
}

TEST(RunTask, TracksBashCallsAndCallTokens) {
  SendRig r;
  ASSERT_TRUE(r.model().send("go"));
  ASSERT_TRUE(r.started());
  r.feed({toolStart("b1", "Bash")});
  EXPECT_EQ(r.f.s().remoteBash.at(r.id), "b1");
  r.feed({toolStart("r1", "Read"), toolEnd("r1")});
  EXPECT_EQ(r.f.s().remoteBash.at(r.id), "b1");
  r.feed({toolEnd("b1")});
  EXPECT_FALSE(r.f.s().remoteBash.contains(r.id));

  Usage usage;
  usage.inputTokens = 1200;
  usage.outputTokens = 34;
  r.feed({EngineEvent{EngineEvent::CallUsage{usage}}});
  EXPECT_EQ(r.f.s().usage->contextTokens, 1234);
  EXPECT_EQ(r.f.s().liveCallTokens.at(r.id), 1234);
  r.feed({result(RunResult::Subtype::success)});
  EXPECT_FALSE(r.f.s().liveCallTokens.contains(r.id));
  ASSERT_TRUE(r.close());
}

TEST(RunTask, CountsFailedCompactionsAndSaysSoFromTheThird) {
  SendRig r;
  ASSERT_TRUE(r.model().send("go"));
  ASSERT_TRUE(r.started());
  const std::string longFailure = std::string(150, 'x') + std::string(100, 'y');
  const std::string notice = std::string(model_texts::compactOffStart) + "%" + std::string(model_texts::compactOffEnd) +
                             std::string(150, 'x') + std::string(50, 'y');
  const auto expected = [&](int n) {
    std::string t = notice;
    t.replace(t.find('%'), 1, std::to_string(n));
    return t;
  };
  r.feed({EngineEvent{EngineEvent::CompactFailed{longFailure}}, EngineEvent{EngineEvent::CompactFailed{longFailure}}});
  EXPECT_EQ(r.f.s().compactFailures->at(r.id), 2);
  EXPECT_EQ(*r.f.s().notice, std::nullopt);
  r.feed({EngineEvent{EngineEvent::CompactFailed{longFailure}}});
  EXPECT_EQ(*r.f.s().notice, expected(3));
  r.feed({EngineEvent{EngineEvent::CompactFailed{longFailure}}});
  EXPECT_EQ(*r.f.s().notice, expected(4));
  r.feed({EngineEvent{EngineEvent::Compacted{"auto"}}});
  EXPECT_EQ(r.f.s().compactFailures->at(r.id), 0);
  r.feed({result(RunResult::Subtype::success)});
  ASSERT_TRUE(r.close());
}

TEST(RunTask, MarksOnlyConnectionAndTimeoutFailuresThatMayHaveReachedTheServerUncertain) {
  const std::string uncertain = QuvStrings::t("desktop.mac.send.uncertain", {}, "ko");
  EXPECT_EQ(uncertain,
            "연결이 끊겨 메시지를 서버가 받았는지 확실하지 않습니다. 같은 메시지가 두 번 가지 않도록 자동으로 다시 "
            "보내지 않습니다. 대화를 확인한 뒤 필요하면 다시 보내세요.");
  using Stage = TransportStage;
  const struct {
    RunResult::Subtype subtype;
    std::optional<std::string> kind;
    std::optional<Stage> stage;
    std::size_t rows;
  } cases[] = {
      {RunResult::Subtype::error, "connection", std::nullopt, 1},
      {RunResult::Subtype::error, "timeout", std::nullopt, 1},
      {RunResult::Subtype::error, "connection", Stage::sent, 1},
      {RunResult::Subtype::error, "connection", Stage::headReceived, 1},
      {RunResult::Subtype::error, "timeout", Stage::sent, 1},
      {RunResult::Subtype::error, "connection", Stage::neverSent, 0},
      {RunResult::Subtype::error, "timeout", Stage::neverSent, 0},
      {RunResult::Subtype::error, "rateLimit", std::nullopt, 0},
      {RunResult::Subtype::error, std::nullopt, std::nullopt, 0},
      {RunResult::Subtype::cancelled, "timeout", std::nullopt, 0},
      {RunResult::Subtype::success, "connection", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.value_or("none") + " stage " + std::to_string(c.stage ? static_cast<int>(*c.stage) : -1));
    SendRig r;
    ASSERT_TRUE(r.model().send("go"));
    ASSERT_TRUE(r.started());
    r.feed({result(c.subtype, c.kind, c.stage)});
    ASSERT_TRUE(r.close());
    EXPECT_EQ(count(test::texts(*r.f.s().transcript), uncertain), c.rows);
  }
}

TEST(RunTask, AStreamWithoutResultEndsAsInterrupted) {
  SendRig r;
  ASSERT_TRUE(r.model().send("go"));
  ASSERT_TRUE(r.started());
  r.feed({text("partial")});
  ASSERT_TRUE(r.close());
  // The transcript shows the run as ended by the stand-in result, and the goal was paused.
  bool ended = false;
  for (const ChatItem& item : r.f.s().transcript->items()) {
    if (const auto* done = std::get_if<ChatItem::Result>(&item.kind)) {
      ended = true;
      EXPECT_EQ(done->summary.subtype, RunResult::Subtype::cancelled);
    }
  }
  EXPECT_TRUE(ended);
  EXPECT_TRUE(r.f.setup.log->only({"account.detectWindow"}).size() >= 1);
}

TEST(RunTask, SamplesTheShownDeltasOncePerFrame) {
  // The deltas shown by one frame make one sample, from the first of them to that frame, however many edits
  // brought them.
  SendRig r;
  ASSERT_TRUE(r.model().send("go"));
  ASSERT_TRUE(r.started());
  r.feed({text("a"), text("b")});
  r.feed({text("c")});
  r.model().timing().frame();
  r.feed({text("d"), text("e")});
  r.model().timing().frame();
  r.feed({result(RunResult::Subtype::success)});
  ASSERT_TRUE(r.close());
  const auto lines = r.f.t->timingLines();
  const auto sampled = std::ranges::find_if(lines, [](const std::string& line) {
    return line.starts_with("timing: stream.delta ");
  });
  ASSERT_NE(sampled, lines.end());
  EXPECT_TRUE(sampled->starts_with("timing: stream.delta n=2 ")) << *sampled;
}

TEST(RunTask, AFailingMemoryWriteSaysSoAndTheRunStillEnds) {
  SendRig r(false);
  r.provider->add(test::script::text("done"));
  // Two prompts make the session worth a digest.
  test::say(r.f, r.id, "earlier");
  // A file where the memory folder should be.
  const auto memory = r.f.s().workspace->memoryDir(r.meta().cwd);
  std::filesystem::create_directories(memory.parent_path());
  std::ofstream(memory) << "not a folder";
  ASSERT_TRUE(r.model().send("go"));
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  ASSERT_TRUE(*r.f.s().notice);
  EXPECT_TRUE((*r.f.s().notice)->starts_with(std::string(model_texts::memoryFailed))) << **r.f.s().notice;
}

// The memory flush starts as soon as the stream's end has come, while the last events still go into the
// transcript: it reads all the engine wrote, the run's prompt and result among it.
TEST(RunTask, TheMemoryDigestHoldsTheWholeRun) {
  SendRig r(false);
  r.provider->add(test::script::text("done"));
  test::say(r.f, r.id, "earlier");
  ASSERT_TRUE(r.model().send("go"));
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  std::ifstream file(r.f.s().workspace->memoryDir(r.meta().cwd) / (r.id + ".md"));
  const std::string digest((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(digest.find("- earlier\n- go\n"), std::string::npos) << digest;
  const std::string ended = "- result: " + std::string(RunResult::subtypeText(RunResult::Subtype::success)) + ",";
  EXPECT_NE(digest.find(ended), std::string::npos) << digest;
  EXPECT_EQ(*r.f.s().notice, std::nullopt);
}

// Its own process under CTest: the flag never goes off again. A device heard while the run goes on keeps the
// run's end from writing the session's memory, though the run started with memory on.
TEST(RunTask, NoMemoryIsWrittenOnceAPairedDeviceWasHeard) {
  SendRig r(false);
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> open = gate->get_future().share();
  r.provider->add([open](const ModelRequest&) {
    open.wait();
    return test::script::text("done");
  });
  test::say(r.f, r.id, "earlier");
  ASSERT_TRUE(r.model().send("go"));
  ASSERT_TRUE(test::pumpUntil([&] { return r.provider->requests().size() == 1; }));
  RemoteGuardFlag::process().turnOn();
  gate->set_value();
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  EXPECT_FALSE(std::filesystem::exists(r.f.s().workspace->memoryDir(r.meta().cwd) / (r.id + ".md")));
  EXPECT_EQ(*r.f.s().notice, std::nullopt);
}

TEST(RunTask, OnlyASuccessfulTickLeavesAHandoverReport) {
  for (const auto subtype : {RunResult::Subtype::success, RunResult::Subtype::error}) {
    SCOPED_TRACE(subtype == RunResult::Subtype::success ? "success" : "error");
    SendRig r;
    const WorkgroupHandover handover(r.f.t->env.home);
    const std::string folder = r.meta().cwd;
    r.f.s().tickPending.insert(r.id);
    ASSERT_TRUE(r.model().send("tick"));
    ASSERT_TRUE(r.started());
    EXPECT_FALSE(r.f.s().tickPending.contains(r.id));
    r.feed({assistant("round report"), assistant("  "), result(subtype)});
    ASSERT_TRUE(r.close());
    if (subtype == RunResult::Subtype::success) {
      ASSERT_TRUE(test::pumpUntil([&] { return !handover.load(folder).empty(); }));
      const auto entries = handover.load(folder);
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].report, "round report");
      EXPECT_EQ(entries[0].session, r.id);
    } else {
      test::pumpTurns(5);
      EXPECT_TRUE(handover.load(folder).empty());
    }
  }
}

// The session list a run's end shows is the store's list as it is then, the run's own meta write first among
// the newest, however the list was come by: read while the run ended, or again when the process changed a
// meta or showed another listing in the meantime.
TEST(RunTask, TheListAfterARunEndIsTheStoresList) {
  enum class Meanwhile { nothing, metaWritten, listingShown };
  const struct {
    const char* name;
    Meanwhile meanwhile;
  } cases[] = {
      {"nothing else", Meanwhile::nothing},
      {"the app writes another meta", Meanwhile::metaWritten},
      {"another listing is shown", Meanwhile::listingShown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendRig r;
    const SessionMeta other = r.f.newSession("q");
    r.model().reloadSessions();
    // A store of its own, as the engine's thread or another process has.
    const SessionStore elsewhere(r.f.t->env.paths.dataRoot);
    const SessionStore& ours = r.f.s().workspace->store();
    ASSERT_TRUE(r.model().send("go"));
    ASSERT_TRUE(r.started());
    r.feed({text("a")});
    r.model().timing().frame();  // a delta sample for the run's end to write
    const auto later = [&](int seconds) { return r.f.t->clock->now() + std::chrono::seconds(seconds); };
    // The run's own write, before its stream ends: it makes the session the newest.
    ASSERT_TRUE(elsewhere.updateMeta(r.meta(), [&](SessionMeta& meta) {
      meta.title = "ran";
      meta.updatedAt = later(10);
    }));
    const std::uint64_t decoded = ours.metaCache().decodes();
    // Between the stream's end and the run's end (when the samples are written), once the list has been read.
    const auto log = r.f.t->onTiming;
    r.f.t->onTiming = [&](const std::string& line) {
      log(line);
      if (!line.starts_with("timing: stream.delta ") || c.meanwhile == Meanwhile::nothing) return;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (ours.metaCache().decodes() == decoded && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      const auto rename = [&](SessionMeta& meta) {
        meta.title = "meanwhile";
        meta.updatedAt = later(20);
      };
      if (c.meanwhile == Meanwhile::metaWritten) {
        EXPECT_TRUE(ours.updateMeta(other, rename));
      } else {
        EXPECT_TRUE(elsewhere.updateMeta(other, rename));
        r.model().reloadSessions();
      }
    };
    r.feed({result(RunResult::Subtype::success)});
    ASSERT_TRUE(r.close());
    r.f.t->onTiming = log;
    EXPECT_EQ(*r.f.s().sessions, elsewhere.list());
    ASSERT_EQ(r.f.s().sessions->size(), 2u);
    const SessionMeta& newest = r.f.s().sessions->front();
    if (c.meanwhile == Meanwhile::nothing) {
      EXPECT_EQ(newest.id, r.id);
      EXPECT_EQ(newest.title, "ran");
    } else {
      EXPECT_EQ(newest.id, other.id);
      EXPECT_EQ(newest.title, "meanwhile");
    }
  }
}

TEST(RunTask, AModelDestroyedMidRunEndsQuietly) {
  SendRig r;
  ASSERT_TRUE(r.model().send("go"));
  ASSERT_TRUE(r.started());
  r.feed({text("a")});
  r.f.model.reset();
  r.feeds->back().push(text("b"));
  r.feeds->back().close();
  test::pumpTurns(5);
}

}  // namespace
}  // namespace quv::app
