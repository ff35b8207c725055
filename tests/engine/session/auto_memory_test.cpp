/*
 * Follows a session's events through three steps: into a digest file, from the digests in a folder
 * into the MEMORY.md index, and from that index into the text block handed to a later session.
 * Each digest ends in a marker line with id, date and hook, and index lines are made from those
 * markers. That is why tests that care only about the index write small files with digestWith and
 * call rebuildIndex themselves, while flush runs both steps in one call. The marker cache outlives
 * a single test, so the fixture resets it before its tests count reads.
 */
#include "engine/session/auto_memory.h"

#include <sys/stat.h>
#include <utime.h>

#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/base/isotime.h"
#include "engine/base/text.h"
#include "support/temp_dir.h"
#include "test_files.h"

namespace quv {
namespace {

using testing::slurp;
using testing::spit;
namespace am = automemory;

// The parse result is dereferenced unchecked, so pass only well-formed timestamps.
WallTime at(std::string_view iso) { return *isotime::parse(iso); }

// One event holds one text block per string, so a single call can supply several prompts. The
// default time is shared with tools(), so tests that look at dates pass their own.
SessionEvent user(std::vector<std::string> texts, WallTime t = at("2025-01-31T09:00:00Z")) {
  std::vector<Block> blocks;
  for (auto& s : texts) blocks.push_back(TextBlock{std::move(s)});
  return SessionEvent::message(Message{Role::user, std::move(blocks)}, t);
}

// The assistant message opens with a text block, so tool uses are not its first block. Calls get
// ids tu0, tu1 and so on, in order, starting again at tu0 for each message.
SessionEvent tools(std::vector<std::pair<std::string, JSONValue>> calls, WallTime t = at("2025-01-31T09:00:00Z")) {
  std::vector<Block> blocks{TextBlock{"working"}};
  int n = 0;
  for (auto& [name, input] : calls) blocks.push_back(ToolUseBlock{"tu" + std::to_string(n++), name, input});
  return SessionEvent::message(Message{Role::assistant, std::move(blocks)}, t);
}

JSONValue path(std::string p) { return JSONValue(JSONObject{{"file_path", JSONValue(std::move(p))}}); }

// A digest file whose marker has the given fields.
std::string digestWith(std::string_view id, std::string_view date, std::string_view hook) {
  // The id is written twice, in the heading and in the marker.
  return fmt::format("# Session {}\n\nPrompts:\n- x\n\n<!-- quv:auto-memory-entry: {} | {} | {} -->\n", id, id, date,
                     hook);
}

// Sets access and modification time to the same whole second. A failed ASSERT returns only from
// this helper, so the calling test would go on and fail later.
void setMTime(const std::filesystem::path& p, std::int64_t secs) {
  struct timeval times[2] = {{secs, 0}, {secs, 0}};
  ASSERT_EQ(::utimes(p.c_str(), times), 0);
}

// Splits on newlines without inventing a last empty line: "a\n\nb\n" gives "a", "" and "b". When
// no newline is left, nl - start is larger than the rest and substr clamps it, so an unfinished
// last line is kept whole.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    out.emplace_back(text.substr(start, nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

class AutoMemoryTest : public ::testing::Test {
 protected:
  // Without the reset, reads made by an earlier test would add to the exact counts expected below.
  void SetUp() override { am::markers().resetForTesting(); }
  test::TempDir tmp;
  // Built from tmp, so it must stay declared after it. The folder itself does not exist yet: tests
  // that write files directly create it first, and the flush tests rely on flush to do so.
  std::filesystem::path mem = tmp.path() / "projects" / "p" / "memory";
};

TEST(AutoMemoryNamesTest, SlugsHashesAndClips) {
  EXPECT_EQ(am::pathSlug("/Users/me/src/shop"), "-Users-me-src-shop");
  // One dash per character, not per byte: slash, é, slash and 가 give four dashes, where their
  // UTF-8 bytes would give seven.
  EXPECT_EQ(am::pathSlug("/é/가x"), "----x");
  EXPECT_EQ(am::dir("/data", "/a b"), std::filesystem::path("/data/projects/-a-b/memory"));

  std::string longA = "/" + std::string(230, 'a') + "/one";
  std::string longB = "/" + std::string(230, 'a') + "/two";
  std::string slugA = am::pathSlug(longA);
  std::string slugB = am::pathSlug(longB);
  // 200 characters of slug, one dash and eight hex digits make 209.
  ASSERT_EQ(slugA.size(), 209u);
  EXPECT_EQ(slugA.substr(200), "-" + am::djb2Hex(longA));
  // Both paths start with a slash and 230 letters, so the kept parts are equal and only the hash
  // of the full path tells the two apart.
  EXPECT_EQ(slugA.substr(0, 200), slugB.substr(0, 200));
  EXPECT_NE(slugA, slugB);
  // Exactly 200 characters still fit, so no hash is added.
  EXPECT_EQ(am::pathSlug(std::string(200, 'z')), std::string(200, 'z'));

  // The empty string gives the djb2 start value, 5381 or 0x1505. For "a" it is 5381 * 33 + 97 =
  // 177670, or 0x2b606, padded to eight digits.
  EXPECT_EQ(am::djb2Hex(""), "00001505");
  EXPECT_EQ(am::djb2Hex("a"), "0002b606");

  // Runs of blanks, tabs and newlines become one space and the ends are trimmed before the length
  // matters.
  EXPECT_EQ(am::clipLine("  a\n\tb  c ", 10), "a b c");
  EXPECT_EQ(am::clipLine("가나다라", 4), "가나다라");
  // The limit counts characters and includes the ellipsis, so five characters with a limit of 4
  // become three plus the ellipsis.
  EXPECT_EQ(am::clipLine("가나다라마", 4), "가나다…");

  EXPECT_TRUE(am::enabled(std::nullopt));
  // Only a JSON boolean false switches the feature off. A missing setting or the string "false"
  // leaves it on.
  EXPECT_TRUE(am::enabled(JSONValue("false")));
  EXPECT_FALSE(am::enabled(JSONValue(false)));
}

TEST(AutoMemoryDigestTest, LaysOutTheSession) {
  RunResult result;
  result.numTurns = 5;
  result.usage.inputTokens = 18200;
  result.usage.outputTokens = 940;
  SessionEvent resultEvent;
  resultEvent.type = SessionEvent::Kind::result;
  resultEvent.uuid = "R";
  // The one event that is not at 09:00, so the ended line and the marker date can be seen to come
  // from the end of the session. The marker drops the seconds.
  resultEvent.timestamp = at("2025-01-31T09:41:07Z");
  resultEvent.result = result;

  std::vector<SessionEvent> events{
      SessionEvent::header(1, at("2025-01-31T09:00:00Z")),
      user({"fix the failing cart test"}),
      tools({{"Read", path("/Users/me/src/shop/cart.js")}, {"Read", path("/Users/me/src/shop/cart.test.js")},
             {"Edit", path("/Users/me/src/shop/cart.js")}}),
      tools({{"Bash", JSONObject{{"command", "npm test"}}}}),
      user({"run the whole suite again"}),
      resultEvent,
  };
  // Tools are listed in order of first use with their counts. cart.js is read and edited but
  // listed once, and cart.test.js is absent because it was only read. The first prompt doubles as
  // the hook in the marker.
  EXPECT_EQ(am::digest("7c0f2a", "/Users/me/src/shop", events),
            "# Session 7c0f2a \u2014 shop\n"
            "\n"
            "- cwd: /Users/me/src/shop\n"
            "- ended: 2025-01-31T09:41:07Z\n"
            "- result: success, 5 turns, 18200 in / 940 out tokens\n"
            "\n"
            "Prompts:\n"
            "- fix the failing cart test\n"
            "- run the whole suite again\n"
            "\n"
            "Tools: Read\u00D72, Edit\u00D71, Bash\u00D71\n"
            "\n"
            "Files:\n"
            "- /Users/me/src/shop/cart.js\n"
            "\n"
            "<!-- quv:auto-memory-entry: 7c0f2a | 2025-01-31 09:41 | fix the failing cart test -->\n");
}

TEST(AutoMemoryDigestTest, WhatIsCollected) {
  // A digest needs a prompt that is not blank and something beyond it: a tool use, as below, or a
  // second prompt, as in the marker test. One prompt alone, or tool use after a blank prompt,
  // gives nothing.
  EXPECT_FALSE(am::digest("s", "/p", {}));
  EXPECT_FALSE(am::digest("s", "/p", {user({"only one"})}));
  EXPECT_FALSE(am::digest("s", "/p", {user({"  \n "}), tools({{"Read", path("/a")}})}));
  // The trailing slash must not leave the title empty: "/p/" is still named p.
  auto one = am::digest("s", "/p/", {user({"only one"}), tools({{"Read", path("/a")}})});
  ASSERT_TRUE(one);
  EXPECT_TRUE(one->starts_with("# Session s \u2014 p\n"));
  EXPECT_EQ(one->find("- result:"), std::string::npos);

  std::vector<SessionEvent> events;
  std::vector<std::string> many;
  // Fourteen prompts in one event, two more than the digest keeps. The first tests the length
  // limit and the second the folding of a newline.
  for (int i = 0; i < 14; ++i) many.push_back(i == 0 ? std::string(300, 'q') : i == 1 ? "line\nbreak" : "p" + std::to_string(i));
  events.push_back(user(many));
  // These five calls add to the tool counts but name no file: tool names are matched exactly, and
  // the input must be an object with a string under file_path.
  std::vector<std::pair<std::string, JSONValue>> calls{
      {"write", path("/lower")}, {"Editor", path("/longer")}, {"Write", JSONObject{{"file_path", 7}}},
      {"Write", JSONObject{{"path", "/other-key"}}}, {"Edit", JSONValue("not an object")}};
  // 22 calls over 21 paths: the last one names /f0 again, and /f20 is the 21st distinct path.
  for (int i = 0; i < 22; ++i) calls.push_back({i % 2 ? "Edit" : "Write", path("/f" + std::to_string(i % 21))});
  events.push_back(tools(calls));
  std::string d = *am::digest("s", "/p", events);

  std::vector<std::string> got = lines(d);
  auto prompts = std::find(got.begin(), got.end(), "Prompts:");
  ASSERT_NE(prompts, got.end());
  // The 300 letters are cut to 200 characters, the last of them the ellipsis.
  EXPECT_EQ(prompts[1], "- " + std::string(199, 'q') + "\u2026");
  EXPECT_EQ(prompts[2], "- line break");
  EXPECT_EQ(prompts[12], "- p11");
  EXPECT_EQ(prompts[13], "");
  // Eleven of the 22 calls are Write and eleven are Edit. With the two Write calls and the one
  // Edit call above that name no file, that makes 13 and 12.
  EXPECT_NE(d.find("Tools: write\u00D71, Editor\u00D71, Write\u00D713, Edit\u00D712\n"), std::string::npos);
  auto files = std::find(got.begin(), got.end(), "Files:");
  ASSERT_NE(files, got.end());
  EXPECT_EQ(files[1], "- /f0");
  EXPECT_EQ(files[20], "- /f19");
  EXPECT_EQ(files[21], "") << "the 21st distinct file is not listed";
  EXPECT_EQ(d.find("/lower"), std::string::npos);
  EXPECT_EQ(d.find("/longer"), std::string::npos);
}

TEST(AutoMemoryMarkerTest, TheLastMarkerLineDecides) {
  struct Case {
    std::string text;
    std::optional<am::Marker> want;
  };
  // Blanks around the fields are optional, the hook keeps any further bars, and both an empty hook
  // and a missing end mark are accepted. An empty id or fewer than three fields is refused, and a
  // broken last marker does not fall back to a good one above it.
  const std::vector<Case> cases{
      {"x\n<!-- quv:auto-memory-entry: id1 | 2025-01-31 09:41 | hook -->\n", am::Marker{"id1", "2025-01-31 09:41", "hook"}},
      {"\t <!-- quv:auto-memory-entry:id2|d|a | b|c -->  ", am::Marker{"id2", "d", "a | b|c"}},
      {"<!-- quv:auto-memory-entry: id3 | d |  -->", am::Marker{"id3", "d", ""}},
      {"<!-- quv:auto-memory-entry: id4 | d | no end", am::Marker{"id4", "d", "no end"}},
      {"<!-- quv:auto-memory-entry:  | d | h -->", std::nullopt},
      {"<!-- quv:auto-memory-entry: id | d -->", std::nullopt},
      {"<!-- quv:auto-memory-entry: a | d | h -->\n<!-- quv:auto-memory-entry: broken -->\n", std::nullopt},
      {"no marker here\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(am::parseMarker(c.text), c.want) << c.text;

  // A prompt that looks like a marker does not hide the real one below it.
  std::string fake = "<!-- quv:auto-memory-entry: fake | 1999-01-01 00:00 | x -->";
  // The fake marker is also the first prompt and so supplies the hook, which means its text can
  // turn up in the prompt list and in the real marker line alike.
  std::string d = *am::digest("real", "/p", {user({fake}), user({"second"})});
  EXPECT_EQ(am::parseMarker(d)->id, "real");
}

TEST_F(AutoMemoryTest, FlushWritesTheDigestAndTheIndexPrivately) {
  // Having nothing worth writing counts as success, not as an error.
  ASSERT_TRUE(am::flush("one", "/p", {user({"just asking"})}, mem));
  EXPECT_FALSE(std::filesystem::exists(mem)) << "not worth a digest: nothing is written, not even the folder";

  // Only the second event carries the February time, and the index line below shows that date.
  ASSERT_TRUE(am::flush("two", "/p", {user({"do it"}), tools({{"Bash", JSONObject{}}}, at("2025-02-01T10:11:12Z"))}, mem));
  EXPECT_EQ(slurp(mem / "MEMORY.md"), "# quv auto memory\n\n- [2025-02-01 10:11](two.md) \u2014 do it\n");
  struct stat st {};
  // Both parent folders are made by flush too, so their modes are checked along with the last one.
  for (auto p : {tmp.path() / "projects", tmp.path() / "projects" / "p", mem}) {
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
  }
  for (auto p : {mem / "two.md", mem / "MEMORY.md"}) {
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
  }
  // The events are worth a digest, so the failure can only come from the id, which would otherwise
  // lead to a file one folder up.
  auto refused = am::flush("../escape", "/p", {user({"a"}), tools({{"Bash", JSONObject{}}})}, mem);
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(std::filesystem::exists(mem.parent_path() / "escape.md"));
}

TEST_F(AutoMemoryTest, TheIndexIsBoundedAndNewestFirst) {
  std::filesystem::create_directories(mem);
  for (int i = 0; i < 250; ++i) {
    // Session i is dated i minutes after midnight, so a higher number is newer and s249 falls on
    // 04:09.
    spit(mem / fmt::format("s{:03}.md", i), digestWith(fmt::format("s{:03}", i), fmt::format("2025-01-01 {:02}:{:02}", i / 60, i % 60), "h"));
  }
  spit(mem / "broken.md", "no marker\n");
  spit(mem / "notes.txt", "ignored");
  ASSERT_TRUE(am::rebuildIndex(mem));
  auto got = lines(slurp(mem / "MEMORY.md"));
  // Two heading lines, 200 entries, a blank line and the trimmed note.
  ASSERT_EQ(got.size(), 2u + 200u + 2u);
  EXPECT_EQ(got[2], "- [2025-01-01 04:09](s249.md) \u2014 h");
  // The 200 newest are s249 down to s050, which leaves s000 to s049 as the 50 trimmed.
  EXPECT_EQ(got[201], "- [2025-01-01 00:50](s050.md) \u2014 h");
  EXPECT_EQ(got[202], "");
  EXPECT_EQ(got[203], "\u2026 50 older session(s) trimmed (32KiB cap)");
  // digestCount counts files, so broken.md is included although it has no index line and is not in
  // the trimmed number above. notes.txt and MEMORY.md are not counted.
  EXPECT_EQ(am::digestCount(mem), 251u);
  EXPECT_EQ(am::digestCount(tmp.path() / "nowhere"), 0u);
}

TEST_F(AutoMemoryTest, TheByteCapSkipsLongLinesButTakesShorterOnes) {
  std::filesystem::create_directories(mem);
  std::string longHook(72 * 1, 'x');
  std::string wide;
  // 72 characters of 4 bytes make a 288-byte hook, so 150 such lines come to well over 32 KiB.
  // They stay under the 200-entry limit, so it is the byte cap that trims.
  for (int i = 0; i < 72; ++i) wide += "\U0001F600";  // 4 bytes each
  for (int i = 0; i < 150; ++i) {
    spit(mem / fmt::format("w{:03}.md", i), digestWith(fmt::format("w{:03}", i), "2025-02-02 00:00", wide));
  }
  // The older date sorts this entry after all the wide ones, so it is reached only if the index
  // goes on after a line that did not fit.
  spit(mem / "short.md", digestWith("short", "2025-01-01 00:00", "s"));
  ASSERT_TRUE(am::rebuildIndex(mem));
  std::string index = slurp(mem / "MEMORY.md");
  EXPECT_LE(index.size(), am::fileCap);
  EXPECT_NE(index.find("(short.md)"), std::string::npos) << "a later, shorter line still fits";
  EXPECT_NE(index.find("older session(s) trimmed"), std::string::npos);
}

TEST_F(AutoMemoryTest, EqualDatesOrderByModificationThenId) {
  std::filesystem::create_directories(mem);
  spit(mem / "a.md", digestWith("a", "2025-01-01 00:00", "a"));
  spit(mem / "b.md", digestWith("b", "2025-01-01 00:00", "b"));
  spit(mem / "c.md", digestWith("c", "2025-01-01 00:00", "c"));
  // All three dates are equal, so the newer file, a, comes first. b and c also share a
  // modification time, and there the higher id wins.
  setMTime(mem / "a.md", 2000);
  setMTime(mem / "b.md", 1000);
  setMTime(mem / "c.md", 1000);
  ASSERT_TRUE(am::rebuildIndex(mem));
  auto got = lines(slurp(mem / "MEMORY.md"));
  // Two heading lines and three entries: with nothing trimmed there is no note at the end.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_TRUE(got[2].find("(a.md)") != std::string::npos && got[3].find("(c.md)") != std::string::npos &&
              got[4].find("(b.md)") != std::string::npos)
      << slurp(mem / "MEMORY.md");
}

TEST_F(AutoMemoryTest, RebuildsReadOnlyDigestsThatChanged) {
  std::filesystem::create_directories(mem);
  for (int i = 0; i < 5; ++i) spit(mem / fmt::format("d{}.md", i), digestWith(fmt::format("d{}", i), "2025-01-01 00:00", "h"));
  ASSERT_TRUE(am::rebuildIndex(mem));
  // One read per digest the first time; the next rebuild adds none, and rewriting d3.md adds just
  // one.
  EXPECT_EQ(am::markers().reads(), 5u);
  ASSERT_TRUE(am::rebuildIndex(mem));
  EXPECT_EQ(am::markers().reads(), 5u);
  spit(mem / "d3.md", digestWith("d3", "2025-03-03 03:03", "new hook"));
  ASSERT_TRUE(am::rebuildIndex(mem));
  EXPECT_EQ(am::markers().reads(), 6u);
  EXPECT_EQ(lines(slurp(mem / "MEMORY.md"))[2], "- [2025-03-03 03:03](d3.md) \u2014 new hook");
}

TEST_F(AutoMemoryTest, TheBlockShowsOtherSessionsAndCountsTheRest) {
  EXPECT_FALSE(am::block(mem, std::nullopt)) << "no index";
  std::filesystem::create_directories(mem);
  spit(mem / "me.md", digestWith("me", "2025-09-09 09:09", "mine"));
  ASSERT_TRUE(am::rebuildIndex(mem));
  // The index does hold a line here, but it belongs to the asking session, and a block with no
  // entries is not worth showing.
  EXPECT_FALSE(am::block(mem, "me")) << "only the session's own entry";

  for (int i = 0; i < 25; ++i) spit(mem / fmt::format("o{:02}.md", i), digestWith(fmt::format("o{:02}", i), fmt::format("2025-01-01 00:{:02}", i), "other"));
  spit(mem / "junk.md", "no marker");
  ASSERT_TRUE(am::rebuildIndex(mem));
  auto text = am::block(mem, "me");
  ASSERT_TRUE(text);
  std::string want = "== auto memory (previous sessions in this project) ==\nDigest files: " + mem.string() +
                     "\n\n# quv auto memory\n\n";
  // The 20 newest of the other sessions, o24 down to o05.
  for (int i = 24; i >= 5; --i) want += fmt::format("- [2025-01-01 00:{:02}](o{:02}.md) \u2014 other\n", i, i);
  // 27 digests: 20 shown, the session's own not counted, junk.md counted.
  want += "\n\u2026 6 older session(s) not loaded \u2014 their digests are in the folder above\n";
  EXPECT_EQ(*text, want);

  // With no session to leave out, me.md is the newest entry and takes one of the 20 places, so 27
  // - 20 = 7 remain.
  auto all = am::block(mem, std::nullopt);
  EXPECT_NE(all->find("(me.md)"), std::string::npos);
  EXPECT_NE(all->find("\u2026 7 older session(s) not loaded"), std::string::npos);
}

TEST_F(AutoMemoryTest, TheBlockIsCutToTheCapOnACharacterBoundary) {
  std::filesystem::create_directories(mem);
  // The index is written by hand because rebuildIndex would keep it under the cap. The two-byte
  // letters mean that a cut at an arbitrary byte could split a character.
  std::string index = "# quv auto memory\n\n";
  while (index.size() < 40000) index += "- [2025-01-01 00:00](x.md) \u2014 \u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\n";
  // 0xFF cannot occur in valid UTF-8, so passing the file's bytes through untouched could not
  // satisfy the check below if they reached this far.
  spit(mem / "MEMORY.md", index + "\xFF\n");
  auto text = am::block(mem, std::nullopt);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text::isValidUTF8(*text));
  // The cap applies to the part taken from the index, so the introduction before it is left out of
  // the measure.
  std::string body = text->substr(text->find("# quv auto memory"));
  EXPECT_LE(body.size(), am::fileCap);
}

TEST_F(AutoMemoryTest, ParallelFlushesKeepEveryDigestInTheIndex) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 15;
  {
    // The threads join when this scope ends, so the index is read only after the last flush has
    // returned.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop changes it while the threads run.
      threads.emplace_back([&, t] {
        for (int r = 0; r < kRounds; ++r) {
          // A new digest every time: a rebuild that listed the folder too early would miss it.
          auto ok = am::flush(fmt::format("s{}-{}", t, r), "/p",
                              {user({fmt::format("task {}", t)}), tools({{"Bash", JSONObject{}}})}, mem);
          ASSERT_TRUE(ok.has_value()) << ok.error().describe();
        }
      });
    }
  }
  std::string index = slurp(mem / "MEMORY.md");
  for (int t = 0; t < kThreads; ++t) {
    // The 120 digests stay below the 200-entry limit, so a missing line means a lost update and
    // not trimming.
    for (int r = 0; r < kRounds; ++r) EXPECT_NE(index.find(fmt::format("(s{}-{}.md)", t, r)), std::string::npos) << t << "-" << r;
  }
}

}  // namespace
}  // namespace quv
