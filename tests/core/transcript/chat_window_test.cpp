/*
 * Checks which turns of a long chat are shown, when the view follows new output, and how chat
 * settings are read from JSON. The window can be worked out from the segments or from the indexes
 * of the user turns, and the first test holds both ways to the same answers. The follow state
 * remembers the last scroll position, so the order of the steps in its test matters. The settings
 * readers answer with a fallback where a value is missing, of the wrong type or out of range.
 */
#include "core/transcript/chat_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/transcript/chat_follow.h"
#include "core/transcript/chat_settings.h"
#include "transcript_fixtures.h"

namespace quv {
namespace {

ChatSegment userSegment(std::int64_t id) { return ChatSegment{ChatItem{id, ChatItem::User{"u"}}}; }
ChatSegment answerSegment(std::int64_t id) { return ChatSegment{ChatItem{id, ChatItem::Answer{"a", false}}}; }

TEST(ChatWindow, StartAndHiddenTurns) {
  // user A, answer, user B, a group, answer, user C
  const std::vector<ChatSegment> segments = {
      userSegment(0),
      answerSegment(1),
      userSegment(2),
      ChatSegment{ToolGroup{test::itemsOf({test::tool("Read", ToolCard::Status::done)}), "파일 1개 읽음", false}},
      answerSegment(4),
      userSegment(5)};
  struct Case {
    std::int64_t turns;
    std::size_t start;
  };
  // The user turns' indexes give the same window as the segments.
  std::vector<std::size_t> userTurns;
  // Only user segments count as turns; answers and tool groups belong to the turn before them.
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (chat_window::isUserTurn(segments[i])) userTurns.push_back(i);
  }
  ASSERT_EQ(userTurns, (std::vector<std::size_t>{0, 2, 5}));
  // With turns at 0, 2 and 5, asking for two starts at index 2, the second turn from the end. Zero
  // and negative numbers are treated as one turn and start at 5, and asking for three or more
  // starts at 0.
  for (const Case& c : std::vector<Case>{{2, 2}, {1, 5}, {0, 5}, {-3, 5}, {3, 0}, {4, 0}}) {
    EXPECT_EQ(chat_window::start(segments, c.turns), c.start) << c.turns;
    const chat_window::Shown shown = chat_window::shown(userTurns, c.turns);
    EXPECT_EQ(shown.start, c.start) << c.turns;
    // Hidden are the user turns before the start, so a start of 2 hides the one at 0.
    EXPECT_EQ(shown.hidden, chat_window::hiddenTurns(segments, c.start)) << c.turns;
  }
  // Notices before the first turn: all turns shown from the first user turn, none hidden.
  const std::vector<std::size_t> late{2, 4};
  EXPECT_EQ(chat_window::shown(late, 2).start, 2u);
  EXPECT_EQ(chat_window::shown(late, 2).hidden, 0u);
  EXPECT_EQ(chat_window::shown({}, 20).start, 0u);
  EXPECT_EQ(chat_window::hiddenTurns(segments, 2), 1u);
  EXPECT_EQ(chat_window::hiddenTurns(segments, 0), 0u);
  // A start beyond the last segment is allowed and counts all three turns.
  EXPECT_EQ(chat_window::hiddenTurns(segments, 99), 3u);
  EXPECT_EQ(chat_window::start({}, 20), 0u);
  EXPECT_EQ(chat_window::hiddenTurns({}, 3), 0u);
  EXPECT_EQ(chat_window::stepHelp(), "접어 둔 이전 대화를 20개씩 펼칩니다");
}

TEST(ChatFollowState, FollowsUntilScrolledUp) {
  ChatFollow follow;
  EXPECT_EQ(follow.button(), std::nullopt);
  // While following, output() answers true and leaves the state as it was, as the next check
  // shows.
  EXPECT_TRUE(follow.output());
  EXPECT_EQ(follow, ChatFollow());

  // The first move only records the top.
  follow.moved(-100, 1000, 400);
  EXPECT_TRUE(follow.atBottom);
  // This differs from the recorded -100 by 10 points, so it is judged: 400 + 24 is less than 1000
  // - 110, and the view has left the bottom.
  follow.moved(-110, 1000, 400);
  EXPECT_FALSE(follow.atBottom);
  EXPECT_EQ(follow.button(), "↓ 최신으로");
  // New output while scrolled up answers false and is remembered, which changes the button's text
  // until the bottom is reached again.
  EXPECT_FALSE(follow.output());
  EXPECT_EQ(follow.button(), "↓ 새 출력 · 최신으로");
  follow.moved(-576, 1000, 400);  // 400 + 24 is at least 1000 - 576
  EXPECT_TRUE(follow.atBottom);
  EXPECT_FALSE(follow.newWhileScrolled);
  EXPECT_EQ(follow.button(), std::nullopt);

  ChatFollow small;
  small.moved(-575.4, 1000, 400);
  // A move of only 0.4 points is not judged. Otherwise 424 against 1000 - 575 = 425 would end the
  // following.
  small.moved(-575.0, 1000, 400);
  EXPECT_TRUE(small.atBottom);
  small.moved(-100, 1000, 400);
  EXPECT_FALSE(small.atBottom);
  small.moved(-575.4, 1000, 400);
  EXPECT_FALSE(small.atBottom);  // 424 < 424.6
  small.moved(-575.6, 1000, 400);
  EXPECT_FALSE(small.atBottom);  // a move of 0.2 points changes nothing
  // A jump puts the view back at the bottom without a move being measured.
  small.jumped();
  EXPECT_EQ(small.button(), std::nullopt);

  // The form with a caller-kept top stores nothing.
  ChatFollow kept;
  // The first argument is the previous top. Without one this is a first move, so the view stays at
  // the bottom although 424 is far below 500.
  kept.moved(std::nullopt, -500, 1000, 400);
  EXPECT_TRUE(kept.atBottom);
  kept.moved(-100.0, -500, 1000, 400);
  EXPECT_FALSE(kept.atBottom);
  kept.moved(-500.0, -500.3, 1000, 400);
  EXPECT_FALSE(kept.atBottom);
}

TEST(ChatSettingsGetters, TurnLimitsIdleTimeAndThinking) {
  // The parse result is dereferenced without a check, so each text given to it must be valid JSON.
  auto settings = [](std::string json) { return *JSONValue::parse(json); };
  struct Case {
    std::string json;
    std::int64_t maxTurns;
    std::int64_t agentsMaxTurns;
  };
  // Only whole numbers from 1 to 2147483646 count, and anything else gives 0. Strings are not
  // converted, a dotted key is not read as a path, and a root that is no object gives 0 as well.
  for (const Case& c : std::vector<Case>{{R"({"maxTurns": 50})", 50, 0},
                                         {R"({"maxTurns": 50.5})", 0, 0},
                                         {R"({"maxTurns": "50"})", 0, 0},
                                         {R"({"maxTurns": 0})", 0, 0},
                                         {R"({"maxTurns": -3})", 0, 0},
                                         {R"({"maxTurns": 2147483646})", 2147483646, 0},
                                         {R"({"maxTurns": 2147483647})", 0, 0},
                                         {R"({"agents": {"maxTurns": 7}, "maxTurns": 9})", 9, 7},
                                         {R"({"agents.maxTurns": 7})", 0, 0},
                                         {R"({"agents": 7})", 0, 0},
                                         {R"([])", 0, 0}}) {
    EXPECT_EQ(chat_settings::maxTurns(settings(c.json)), c.maxTurns) << c.json;
    EXPECT_EQ(chat_settings::agentsMaxTurns(settings(c.json)), c.agentsMaxTurns) << c.json;
  }
  struct Idle {
    std::string json;
    double seconds;
  };
  // Fractions are cut off, so 30.7 gives 30. Zero is kept as a valid value, while a missing value,
  // a string or 100000 gives 180.
  for (const Idle& c : std::vector<Idle>{{R"({"stream": {"idleSeconds": 30.7}})", 30},
                                         {R"({"stream": {"idleSeconds": 0}})", 0},
                                         {R"({"stream": {"idleSeconds": 100000}})", 180},
                                         {R"({"stream": {"idleSeconds": "30"}})", 180},
                                         {R"({"stream": {}})", 180},
                                         {R"({})", 180}}) {
    EXPECT_EQ(chat_settings::streamIdleSeconds(settings(c.json)), c.seconds) << c.json;
  }
  EXPECT_TRUE(chat_settings::thinkingExpanded(settings(R"({"ui": {"thinking": "expanded"}})")));
  EXPECT_FALSE(chat_settings::thinkingExpanded(settings(R"({"ui": {"thinking": "collapsed"}})")));
  // Only the string "expanded" opens the thinking; a true does not stand in for it.
  EXPECT_FALSE(chat_settings::thinkingExpanded(settings(R"({"ui": {"thinking": true}})")));
  EXPECT_FALSE(chat_settings::thinkingExpanded(settings(R"({})")));
}

}  // namespace
}  // namespace quv
