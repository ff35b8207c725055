/*
 * Checks the one-line session recap from switch to screen: whether it is on, how recent rows
 * become a prompt, what request is sent, how the streamed answer is gathered, and how it is
 * cleaned. A scripted provider stands in for the model and keeps the requests it gets. The second
 * half drives AwayRecapState with fixed times: blur and start give out generation numbers, and a
 * result or timer carrying an outdated number has no effect.
 */
#include "engine/session/session_recap.h"

#include <gtest/gtest.h>

#include "engine/base/text.h"
#include "engine/session/away_recap_state.h"

namespace quv {
namespace {

using recap::Row;
using recap::RowKind;

// A provider that answers every request with a fixed script of events, optionally ending in a failure.
class ScriptedProvider final : public ModelProvider {
 public:
  ScriptedProvider(std::vector<ProviderEvent> events, bool fail) : events_(std::move(events)), fail_(fail) {}
  // The whole script is pushed before the receiver is handed over, so the channel has to hold it
  // all without a reader. A failure comes after the events, which lets a test fail a stream that
  // has already given text.
  ProviderStream stream(ModelRequest request) override {
    requests.push_back(std::move(request));
    auto [tx, rx] = makeChannel<ProviderEvent, ModelError>();
    for (const auto& e : events_) tx.push(e);
    if (fail_) {
      tx.fail(ModelError(OtherError{"http", "HTTP 500"}));
    } else {
      tx.close();
    }
    return std::move(rx);
  }
  std::vector<ModelRequest> requests;

 private:
  std::vector<ProviderEvent> events_;
  bool fail_;
};

// Takes a string rather than a char so that characters of several bytes can be repeated.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(SessionRecapTest, TheSwitch) {
  struct Case {
    std::optional<JSONValue> setting;
    std::optional<std::string> env;
    bool on;
  };
  // The variable switches the recap off with "0" or "off", whatever the case and with spaces and
  // tabs trimmed, even over a setting of true. "no" is not such a word, so there the setting
  // decides. Of the settings, the JSON boolean false switches it off; the string "false" and null
  // do not.
  const std::vector<Case> cases{
      {JSONValue(true), std::string(" OFF\t"), false},
      {std::nullopt, std::string("0"), false},
      {JSONValue(false), std::string("no"), false},
      {std::nullopt, std::string("no"), true},
      {JSONValue("false"), std::nullopt, true},
      {JSONValue(nullptr), std::nullopt, true},
      {JSONValue(true), std::string("\nfalse"), true},  // line breaks are not trimmed
      {std::nullopt, std::nullopt, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recap::isOn(c.setting, c.env), c.on) << (c.env ? *c.env : "(no env)");
  }
}

TEST(SessionRecapTest, PromptLaysOutTheRecentRows) {
  // One row for each rule: user text is trimmed, a tool row keeps its first line, and a row of
  // white space is left out. User and assistant rows get a blank line before them, tool rows do
  // not.
  std::vector<Row> rows{{RowKind::user, "  fix the build\n"},
                        {RowKind::tool, "Bash: make\nmake: *** error 2"},
                        {RowKind::assistant, "Done."},
                        {RowKind::assistant, " \n "}};
  EXPECT_EQ(recap::prompt(rows),
            "Session so far (most recent last):\n"
            "\nUser: fix the build\n"
            "Tool call: Bash: make\n"
            "\nAssistant: Done.\n"
            "\nWrite the recap line.");

  // With no user row among them, these rows give no prompt at all.
  EXPECT_EQ(recap::prompt({{RowKind::assistant, "a"}, {RowKind::tool, "Read: x"}}), std::nullopt);
}

TEST(SessionRecapTest, PromptWindowAndCuts) {
  // The window is the last 40 rows: of row0 to row44, the first five fall out and row5 is the
  // oldest kept. The full stop keeps "row4." from matching row40 to row44.
  std::vector<Row> rows;
  for (int i = 0; i < 45; ++i) rows.push_back({RowKind::user, "row" + std::to_string(i) + "."});
  std::string p = *recap::prompt(rows);
  EXPECT_EQ(p.find("row4."), std::string::npos);
  EXPECT_NE(p.find("row5."), std::string::npos);

  // Limits count scalars, not bytes, and "é" is two bytes. The user text keeps its first 1500
  // scalars (1499 and the X), the answer its last 1500 (dropping "AB" and 98 more), and the tool
  // row its first 200 of 201. The ellipsis comes on top of the limit and stands on the side that
  // was cut.
  std::string longUser = repeat("é", 1499) + "XY" + repeat("z", 99);  // 1600 scalars
  std::string longAnswer = "AB" + repeat("ü", 1598);
  std::string longTool = repeat("t", 199) + "UV";
  p = *recap::prompt({{RowKind::user, longUser}, {RowKind::assistant, longAnswer}, {RowKind::tool, longTool}});
  EXPECT_NE(p.find("User: " + repeat("é", 1499) + "X…\n"), std::string::npos);
  EXPECT_NE(p.find("Assistant: …" + repeat("ü", 1500) + "\n"), std::string::npos);
  EXPECT_NE(p.find("Tool call: " + repeat("t", 199) + "U…\n"), std::string::npos);
}

TEST(SessionRecapTest, RequestShape) {
  ModelRequest r = recap::request("m1", "the prompt");
  EXPECT_EQ(r.model, "m1");
  EXPECT_EQ(r.system, std::string(recap::system));
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], (Message{Role::user, {TextBlock{"the prompt"}}}));
  EXPECT_TRUE(r.tools.empty());
  EXPECT_EQ(r.maxTokens, 1024);
  EXPECT_FALSE(r.temperature);
  EXPECT_FALSE(r.reasoning.off);
  EXPECT_FALSE(r.reasoning.effort);
  EXPECT_EQ(r.blockText, BlockText::deltasOnly);  // the answer is read from its deltas
  // Two line feeds and none at the end: the system text is three lines.
  EXPECT_EQ(std::count(recap::system.begin(), recap::system.end(), '\n'), 2);
  EXPECT_FALSE(recap::system.ends_with("\n"));
}

TEST(SessionRecapTest, AskCollectsDeltasElseBlocks) {
  Usage first{10, 2};
  Usage last{12, 3};
  // Without any text delta the answer is built from the text blocks, in order, and the thinking
  // block is left out.
  ScriptedProvider blocksOnly({ProviderEvent::block(TextBlock{"from "}), ProviderEvent::block(ThinkingBlock{"hm"}),
                               ProviderEvent::block(TextBlock{"blocks"}), ProviderEvent::usage(first),
                               ProviderEvent::finished("end_turn")},
                              false);
  auto a = recap::ask(blocksOnly, "m", "p");
  EXPECT_EQ(a.text, "from blocks");
  EXPECT_EQ(a.usage, first);
  EXPECT_EQ(blocksOnly.requests.at(0), recap::request("m", "p"));

  // Once deltas exist the text block is ignored, so the answer is not doubled. The later usage
  // replaces the earlier one: the result is 12 and 3, not the sums 22 and 5.
  ScriptedProvider both({ProviderEvent::textDelta("del"), ProviderEvent::block(TextBlock{"ignored"}),
                         ProviderEvent::usage(first), ProviderEvent::textDelta("tas"), ProviderEvent::usage(last)},
                        false);
  a = recap::ask(both, "m", "p");
  EXPECT_EQ(a.text, "deltas");
  EXPECT_EQ(a.usage, last);

  // A failed stream gives no text, not even the part that arrived, but the usage already reported
  // is kept.
  ScriptedProvider failing({ProviderEvent::textDelta("partial"), ProviderEvent::usage(first)}, true);
  a = recap::ask(failing, "m", "p");
  EXPECT_EQ(a.text, "");
  EXPECT_EQ(a.usage, first);

  ScriptedProvider failsAtOnce({}, true);
  a = recap::ask(failsAtOnce, "m", "p");
  EXPECT_EQ(a.text, "");
  EXPECT_FALSE(a.usage);
}

TEST(SessionRecapTest, CleanMakesOnePlainLine) {
  EXPECT_EQ(recap::clean("  Fixed the\n\n build;\ttests   pass.\n"), "Fixed the build; tests pass.");
  // Quotes are peeled off in pairs from the outside in, first the curly pair and then the straight
  // one. The single quotes inside are not at both ends, so they stay.
  EXPECT_EQ(recap::clean("\u201C\"Quoted 'inside' stays\"\u201D"), "Quoted 'inside' stays");
  EXPECT_EQ(recap::clean("`'\u2018x\u2019'`"), "x");
  // A leading mark is dropped, since recap::line puts its own in front.
  EXPECT_EQ(recap::clean("※ recap: done"), "recap: done");
  EXPECT_EQ(recap::clean("a\u0007b\u0085c"), "ab c");  // U+0085 is white space, BEL a control
  EXPECT_EQ(recap::clean(""), "");
  // Here the ellipsis counts towards the limit: 500 characters become 399 and the ellipsis, 400 in
  // all. A text of exactly 400 is left whole.
  std::string cut = recap::clean(repeat("가", 500));
  EXPECT_EQ(text::scalarCount(cut), 400u);
  EXPECT_EQ(cut, repeat("가", 399) + "…");
  EXPECT_EQ(recap::clean(repeat("b", 400)), repeat("b", 400));
  EXPECT_EQ(recap::line("all green"), "※ recap: all green");
}

class AwayRecapStateTest : public ::testing::Test {
 protected:
  WallTime t0 = WallTime{std::chrono::seconds{1'800'000'000}};
  AwayRecapState s;
};

TEST_F(AwayRecapStateTest, TheAwayTimerStartsOnlyWhenEverythingHolds) {
  // The two blurs leave the generation at 2, though the first answers no number and so starts no
  // timer.
  EXPECT_EQ(s.blur(t0, false), std::nullopt);
  auto gen = s.blur(t0, true);
  ASSERT_EQ(gen, 2);
  // The base case passes with three turns. The lines after it change one argument at a time, and
  // the last gives an outdated generation.
  EXPECT_TRUE(s.awayTimerStarts(*gen, true, false, 3));
  EXPECT_FALSE(s.awayTimerStarts(*gen, true, false, 2));
  EXPECT_FALSE(s.awayTimerStarts(*gen, false, false, 3));
  EXPECT_FALSE(s.awayTimerStarts(*gen, true, true, 3));
  EXPECT_FALSE(s.awayTimerStarts(*gen - 1, true, false, 3));

  // Work goes on in copies, so that each condition is tried from the same blurred state.
  AwayRecapState flying = s;
  flying.start();
  EXPECT_FALSE(flying.awayTimerStarts(*gen, true, false, 3));

  AwayRecapState shown = s;
  // A recap already shown at 3 turns blocks another until the count moves on to 4.
  shown.shownTurns = 3;
  EXPECT_FALSE(shown.awayTimerStarts(*gen, true, false, 3));
  EXPECT_TRUE(shown.awayTimerStarts(*gen, true, false, 4));

  AwayRecapState back = s;
  back.focus(t0 + std::chrono::seconds(5), 3);
  EXPECT_FALSE(back.awayTimerStarts(*gen, true, false, 3)) << "a focus change makes the timer stale";
}

TEST_F(AwayRecapStateTest, AReadyRecapIsShownOnceAfterALongEnoughAbsence) {
  s.blur(t0, true);
  auto gen = s.start();
  // The user is still away, so the finished text is put by in `ready` and nothing is shown yet.
  EXPECT_EQ(s.result(gen, "recap text", 3, false), AwayRecapState::Shown::nothing());
  EXPECT_FALSE(s.inFlight);
  ASSERT_TRUE(s.ready);

  AwayRecapState early = s;
  // The absence must last at least 180 seconds: 179 is too short and leaves the recap waiting.
  EXPECT_EQ(early.focus(t0 + std::chrono::seconds(179), 3), AwayRecapState::Shown::nothing());
  EXPECT_TRUE(early.ready) << "kept for a later return";

  // The recap was made at 3 turns; at 4 it no longer fits the conversation and is not shown.
  AwayRecapState otherTurns = s;
  EXPECT_EQ(otherTurns.focus(t0 + std::chrono::seconds(180), 4), AwayRecapState::Shown::nothing());

  EXPECT_EQ(s.focus(t0 + std::chrono::seconds(180), 3), AwayRecapState::Shown::show("recap text"));
  EXPECT_EQ(s.shownTurns, 3);
  // This absence lasts 700 seconds, long enough by itself, so the silence comes from the recap
  // having been used up.
  s.blur(t0 + std::chrono::seconds(200), true);
  EXPECT_EQ(s.focus(t0 + std::chrono::seconds(900), 3), AwayRecapState::Shown::nothing()) << "shown exactly once";
}

TEST_F(AwayRecapStateTest, ComingBackWhileTheRecapRunsShowsItOnArrival) {
  s.blur(t0, true);
  auto gen = s.start();
  // The user is back after 200 seconds but the text is not there yet. `onArrive` remembers that,
  // and result then shows it at once instead of putting it by.
  EXPECT_EQ(s.focus(t0 + std::chrono::seconds(200), 5), AwayRecapState::Shown::nothing());
  EXPECT_TRUE(s.onArrive);
  EXPECT_EQ(s.result(gen, "now", 5, false), AwayRecapState::Shown::show("now"));
  EXPECT_FALSE(s.onArrive);
  EXPECT_EQ(s.shownTurns, 5);
}

TEST_F(AwayRecapStateTest, EmptyStaleAndDroppedResults) {
  auto gen = s.start();
  // Copied before result runs, because result ends the flight. The last argument marks a request
  // made by hand: an empty answer is reported as failed there and passed over in silence
  // otherwise.
  AwayRecapState automatic = s;
  EXPECT_EQ(s.result(gen, "", 3, true), AwayRecapState::Shown::failed());
  EXPECT_EQ(automatic.result(gen, "", 3, false), AwayRecapState::Shown::nothing());

  // A second start outdates the first. The late answer must not end the newer flight, so
  // `inFlight` stays set until the newer result comes.
  auto older = s.start();
  auto newer = s.start();
  EXPECT_EQ(s.result(older, "late", 3, true), AwayRecapState::Shown::nothing());
  EXPECT_TRUE(s.inFlight);
  EXPECT_EQ(s.result(newer, "manual", 3, true), AwayRecapState::Shown::show("manual"));

  gen = s.start();
  s.drop();
  // Comparing whole states shows that a result arriving after drop changes no field.
  AwayRecapState before = s;
  EXPECT_EQ(s.result(gen, "too late", 3, true), AwayRecapState::Shown::nothing());
  EXPECT_FALSE(s.inFlight);
  EXPECT_EQ(s, before);
}

}  // namespace
}  // namespace quv
