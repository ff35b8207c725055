/*
 * Checks how a transcript's items are condensed for the chat view. segments() folds runs of
 * finished tool calls into groups with a counted summary, and a group at the end of a running
 * transcript is live: liveCall() picks its current call and liveLine() describes it. The remaining
 * helpers turn single values into short text, such as shell commands, durations, previews and
 * output tails, each with its own length limit. The expected values are written out literally, so
 * they also fix those limits and the Korean wording.
 */
#include "core/transcript/chat_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "transcript_fixtures.h"

namespace quv {
namespace {

using Status = ToolCard::Status;
using test::itemsOf;
using test::tool;
namespace cd = chat_display;

constexpr auto done = Status::done;
constexpr auto failed = Status::failed;
constexpr auto running = Status::running;
constexpr auto queued = Status::queued;

// These two give finished items, not streaming ones; their text is fixed because grouping looks at
// the kind.
ChatItem::Kind answer() { return ChatItem::Answer{"text", false}; }
ChatItem::Kind thinking() { return ChatItem::Thinking{"hm", false}; }

// Segments written compactly: "i<id>" for an item, "g<first id>-<last id>[L]:<summary>" for a group.
std::vector<std::string> shape(const std::vector<ChatSegment>& segments) {
  std::vector<std::string> out;
  for (const ChatSegment& s : segments) {
    // item() is null for a group, so after the continue below the group pointer can be
    // dereferenced.
    if (const ChatItem* item = s.item()) {
      out.push_back("i" + std::to_string(item->id));
      continue;
    }
    const ToolGroup& g = *s.group();
    out.push_back("g" + std::to_string(g.items.front().id) + "-" + std::to_string(g.items.back().id) +
                  (g.live ? "L" : "") + ":" + g.summary);
  }
  return out;
}

TEST(ChatDisplaySegments, GroupingTable) {
  using Shape = std::vector<std::string>;
  struct Case {
    std::string name;
    std::vector<ChatItem::Kind> kinds;
    bool running;
    Shape shape;
  };
  // Done calls of foldable tools join one group; a failed call or another tool such as Edit stands
  // alone and splits it. Thinking between two calls is absorbed, but trailing thinking stays
  // outside unless the group is live. A call still in progress after the run has ended leaves even
  // the done call before it ungrouped. In a live group the summary counts finished calls only, so
  // Read done plus Bash running reads as one file.
  const std::vector<Case> cases = {
      {"three done calls and an answer",
       {tool("Read", done), tool("Read", done), tool("Grep", done), answer()},
       false,
       {"g0-2:파일 2개 읽음, 패턴 1개 검색", "i3"}},
      {"a single shell call", {tool("Bash", done)}, false, {"g0-0:셸 명령 1개 실행"}},
      {"a failed call stands alone",
       {tool("Read", done), tool("Read", failed), tool("Read", done)},
       false,
       {"g0-0:파일 1개 읽음", "i1", "g2-2:파일 1개 읽음"}},
      {"thinking inside and after a group",
       {tool("Read", done), thinking(), tool("Read", done), thinking(), answer()},
       false,
       {"g0-2:파일 2개 읽음", "i3", "i4"}},
      {"another tool splits",
       {tool("Read", done), tool("Edit", done), tool("Read", done)},
       false,
       {"g0-0:파일 1개 읽음", "i1", "g2-2:파일 1개 읽음"}},
      {"a call left in progress forms no group", {tool("Read", done), tool("Read", running)}, false, {"i0", "i1"}},
      {"keys counted together", {tool("Grep", done), tool("Glob", done)}, false, {"g0-1:패턴 2개 검색"}},
      {"keys in order of first appearance",
       {tool("Bash", done), tool("Read", done), tool("Bash", done)},
       false,
       {"g0-2:셸 명령 2개 실행, 파일 1개 읽음"}},
      {"web tools",
       {tool("WebFetch", done), tool("WebSearch", done), tool("WebSearch", done)},
       false,
       {"g0-2:페이지 1개 가져옴, 웹 검색 2번"}},
      {"live tail counts finished calls",
       {answer(), tool("Read", done), tool("Bash", running)},
       true,
       {"i0", "g1-2L:파일 1개 읽음"}},
      {"live tail of calls not started", {tool("Bash", queued)}, true, {"g0-0L:"}},
      {"a failed last call ends the live tail",
       {tool("Read", done), tool("Bash", failed)},
       true,
       {"g0-0:파일 1개 읽음", "i1"}},
      {"an answer last: no live group", {tool("Read", done), answer()}, true, {"g0-0:파일 1개 읽음", "i1"}},
      {"thinking before the live tail is drawn alone",
       {answer(), thinking(), tool("Read", done), thinking()},
       true,
       {"i0", "i1", "g2-3L:파일 1개 읽음"}},
      {"a done group ending at the list end while running is live",
       {tool("Read", done), tool("Read", done)},
       true,
       {"g0-1L:파일 2개 읽음"}},
      {"empty", {}, true, {}},
  };
  // Ids are given in list order from 0, which is why the shapes can name items by their position.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shape(cd::segments(test::itemsOf(c.kinds), c.running)), c.shape);
  }
}

TEST(ChatDisplaySegments, IdsOfSegments) {
  const auto items = itemsOf({answer(), tool("Read", done), tool("Read", done)});
  const auto segments = cd::segments(items, false);
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].id(), 0);
  // A group's id is minus its first item's id, minus one: first item 1 gives -2. Groups stay below
  // zero even when they start at item 0, so they cannot clash with item ids.
  EXPECT_EQ(segments[1].id(), -2);
  EXPECT_EQ(ToolGroup{}.id(), -1);
  EXPECT_EQ(cd::groupEnd(items, 0, false), std::nullopt);
  // The end is one past the last item, 3 for items 1 and 2. With running true the same run of
  // calls touches the end of the list and is live, so it has no end yet.
  EXPECT_EQ(cd::groupEnd(items, 1, false), 3u);
  EXPECT_EQ(cd::groupEnd(items, 1, true), std::nullopt);
}

TEST(ChatDisplayLive, LiveCallAndLine) {
  std::vector<ChatItem> items = itemsOf({tool("Grep", done), tool("Bash", running), tool("Read", queued)});
  // Only Bash has a start time, so it is chosen over the queued Read. The line below then shows
  // 14.25 - 10 = 4.25 seconds as 4.2.
  items[1].card()->startedAt = test::at(10);
  items[1].card()->input = JSONObject{{"command", "make test"}, {"description", "Run the tests"}};
  items[2].card()->input = JSONObject{{"file_path", "src/a.c"}};
  EXPECT_EQ(cd::liveCall(items)->name, "Bash");
  ToolGroup group{items, "패턴 1개 검색", true};
  EXPECT_EQ(cd::liveLine(group, test::at(14.25)), "패턴 1개 검색 · Run the tests · 4.2초");

  // Neither started: the earliest in progress, named by tool and summary.
  items[1].card()->status = queued;
  items[1].card()->startedAt.reset();
  items[1].card()->input = JSONObject{{"command", "ls"}};
  items[1].card()->name = "Read";
  EXPECT_EQ(cd::liveCall(items)->id, items[1].card()->id);
  group = ToolGroup{items, "", true};
  // An empty summary leaves no leading separator, and a call without a start time shows no
  // duration.
  EXPECT_EQ(cd::liveLine(group, test::at(0)), "Read ls");
  items[1].card()->input = JSONObject{{"command", std::string(100, 'c')}};
  group = ToolGroup{items, "", true};
  // The long command is cut to 75 characters; with "Read " that makes 80 before the ellipsis.
  EXPECT_EQ(cd::liveLine(group, test::at(0)), "Read " + std::string(75, 'c') + "…");
  // With nothing in progress there is no live call, and the line falls back to the bare summary.
  EXPECT_EQ(cd::liveCall(itemsOf({tool("Read", done)})), std::nullopt);
  EXPECT_EQ(cd::liveLine(ToolGroup{itemsOf({tool("Read", done)}), "파일 1개 읽음", true}, test::at(0)),
            "파일 1개 읽음");
}

TEST(ChatDisplayShell, ShownDescriptionAndCommand) {
  auto bash = [](JSONValue input) { return test::card("Bash", running, std::move(input)); };
  // Only the description's first line is used, trimmed. The cases after it need a Bash card with
  // both a description and a nonempty command; anything less gives nullopt.
  EXPECT_EQ(cd::shellShown(bash(JSONObject{{"description", "  first\nsecond  "}, {"command", "ls"}})),
            (cd::ShellShown{"first", "ls"}));
  EXPECT_EQ(cd::shellShown(bash(JSONObject{{"description", "x"}, {"command", ""}})), std::nullopt);
  EXPECT_EQ(cd::shellShown(bash(JSONObject{{"command", "ls"}})), std::nullopt);
  EXPECT_EQ(cd::shellShown(test::card("Read", running, JSONObject{{"description", "x"}, {"command", "ls"}})),
            std::nullopt);
  EXPECT_EQ(cd::shellShown(bash(JSONObject{{"description", std::string(100, 'd')}, {"command", "ls"}}))->desc,
            std::string(100, 'd'));
  // The ellipsis counts towards the limit of 100: 150 characters become 99 plus the mark, while
  // exactly 100 stay whole.
  EXPECT_EQ(cd::shellShown(bash(JSONObject{{"description", std::string(150, 'd')}, {"command", "ls"}}))->desc,
            std::string(99, 'd') + "…");
  // Controls and bidirectional overrides are removed; the command keeps its line feeds and tabs. A CR LF is
  // one character, so it does not end the description's first line (and is removed as control).
  const auto cleaned = cd::shellShown(bash(JSONObject{{"description", "a\u202Eb\x1b[1m\r\nc"},
                                                      {"command",
                                                       " \tfor x;\n\tdo \x07"
                                                       "echo \u2066x; done\n"}}));
  ASSERT_TRUE(cleaned);
  // Only the escape character itself is dropped, so the "[1m" that followed it remains as ordinary
  // text.
  EXPECT_EQ(cleaned->desc, "ab[1mc");
  // Outer whitespace is trimmed, the inner line feed and tab stay. The input literal is split
  // after \x07 because a hex escape would otherwise swallow the "e" of "echo".
  EXPECT_EQ(cleaned->cmd, "for x;\n\tdo echo x; done");
}

TEST(ChatDisplayTexts, CommandLinesDurationsAndCounts) {
  EXPECT_EQ(cd::commandLines("a\nb"), (std::vector<std::string>{"$ a", "  b"}));
  // Six lines are kept and the mark goes on the sixth instead of a line of its own; exactly six
  // lines get no mark.
  const auto eight = cd::commandLines("1\n2\n3\n4\n5\n6\n7\n8");
  ASSERT_EQ(eight.size(), 6u);
  EXPECT_EQ(eight[5], "  6 …");
  EXPECT_EQ(cd::commandLines("1\n2\n3\n4\n5\n6").back(), "  6");
  // Here the ellipsis comes on top of the 200 characters kept.
  EXPECT_EQ(cd::commandLines(std::string(201, 'x'))[0], "$ " + std::string(200, 'x') + "…");
  // CR LF counts as one character and is not a line break, so this stays a single line.
  EXPECT_EQ(cd::commandLines("a\r\nb"), (std::vector<std::string>{"$ a\r\nb"}));

  struct Case {
    double seconds;
    std::string call;
    std::string plain;
  };
  // The first text keeps tenths below a minute and lists all smaller units above it; the second
  // rounds down and drops detail. The unit is chosen before rounding, so 59.9999 gives "60.0초" and
  // not a minute. 3725 is 1 hour, 2 minutes and 5 seconds, and the second form leaves out the
  // seconds once hours appear.
  for (const Case& c : std::vector<Case>{{-3, "0.0초", "0초"},
                                         {0.05, "0.1초", "0초"},
                                         {59.9, "59.9초", "59초"},
                                         {59.9999, "60.0초", "59초"},
                                         {60, "1분 0초", "1분"},
                                         {61, "1분 1초", "1분 1초"},
                                         {61.5, "1분 1초", "1분 1초"},
                                         {3600, "1시간 0분 0초", "1시간 0분"},
                                         {3725, "1시간 2분 5초", "1시간 2분"}}) {
    EXPECT_EQ(cd::callDuration(c.seconds), c.call) << c.seconds;
    EXPECT_EQ(cd::duration(c.seconds), c.plain) << c.seconds;
  }
  // Less than a second is treated like an unknown time and left out.
  EXPECT_EQ(cd::thinkingHeader(0.5, false), "생각 과정");
  EXPECT_EQ(cd::thinkingHeader(std::nullopt, false), "생각 과정");
  EXPECT_EQ(cd::thinkingHeader(65, false), "생각 과정 · 1분 5초");
  // While thinking is still going on, a known time is not shown.
  EXPECT_EQ(cd::thinkingHeader(65, true), "생각하는 중…");
  // Counts line feeds plus one, so empty text is 1 line and a closing line feed adds one.
  EXPECT_EQ(cd::lineCount(""), "✓ 1줄");
  EXPECT_EQ(cd::lineCount("a\nb\n"), "✓ 3줄");
  EXPECT_EQ(cd::lineCount("a\r\nb"), "✓ 1줄");
}

TEST(ChatDisplayTexts, PreviewsAndTails) {
  ToolCard read = test::card("Read", done);
  EXPECT_EQ(cd::preview(read), std::nullopt);
  read.output = "1\n2\n3\n4\n5";
  // A successful Read shows no preview even with output; once failed, its first three lines appear
  // with the number of lines left over, 5 - 3 = 2.
  EXPECT_EQ(cd::preview(read), std::nullopt);
  read.status = failed;
  EXPECT_EQ(cd::preview(read), (cd::Preview{"1\n2\n3", 2}));
  ToolCard bash = test::card("Bash", done);
  bash.output = "";
  // Empty output still gives a preview, unlike the missing output of the first card.
  EXPECT_EQ(cd::preview(bash), (cd::Preview{"", 0}));
  bash.output = "a\n\nb";
  EXPECT_EQ(cd::preview(bash), (cd::Preview{"a\n\nb", 0}));
  EXPECT_TRUE(cd::quiet("Glob"));
  // Bash is not quiet although its calls fold into groups, so the two properties are independent.
  EXPECT_FALSE(cd::quiet("Bash"));
  EXPECT_FALSE(cd::foldable("Edit"));

  // Blank lines are dropped before the last three are taken, and a tab becomes four spaces.
  EXPECT_EQ(cd::tailLines("x\n\n   \ny\tz", 3), (std::vector<std::string>{"x", "y    z"}));
  EXPECT_EQ(cd::tailLines("\xEF\xBF\xBD\xEF\xBF\xBD"
                          "a\nb\nc\nd",
                          3),
            (std::vector<std::string>{"b", "c", "d"}));
  // Colour sequences are removed whole here, unlike in shellShown, and text after a carriage
  // return replaces what stood before it on the line.
  EXPECT_EQ(cd::tailLines("\x1b[31mred\x1b[0m\nold\rnew", 3), (std::vector<std::string>{"red", "new"}));
  EXPECT_EQ(cd::tailLines(std::string(250, 'w'), 3), (std::vector<std::string>{std::string(200, 'w') + "…"}));
}

}  // namespace
}  // namespace quv
