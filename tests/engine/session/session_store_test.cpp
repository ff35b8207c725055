/*
 * Tests the session store on real folders in a temp directory, where a session is a folder with a
 * transcript of JSON lines and a meta file. Most tests write through the store and then compare
 * raw bytes, file modes or a second read; others plant damaged files, links or odd ids first and
 * check that the failure is the exact one expected and touches nothing. Times are passed in, so
 * the bytes and the listing order can be predicted. The append listener is shared by the whole
 * process, which is why the fixture removes it after each test.
 */
#include "engine/session/session_store.h"

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/base/ids.h"
#include "engine/base/isotime.h"
#include "engine/session/session_locks.h"
#include "engine/session/trash.h"
#include "support/temp_dir.h"
#include "test_files.h"

namespace quv {
namespace {

using testing::slurp;
using testing::spit;
using test::modeOf;

// Dereferences the parse result unchecked, so it is for valid literals only.
WallTime at(std::string_view iso) { return *isotime::parse(iso); }

// Doubled braces are how fmt writes a single one. The version is a parameter so that tests can
// make headers of other formats.
std::string headerLine(int version = 1) {
  return fmt::format(R"({{"format_version":{},"timestamp":"2026-01-01T00:00:00Z","type":"header","uuid":"H"}})",
                     version) +
         "\n";
}

// The text goes into the JSON as it is, without escaping, so it must hold no quotes, backslashes
// or control characters. It also ends up in the uuid, which tells the lines of one transcript
// apart.
std::string userLine(std::string_view text) {
  return fmt::format(R"({{"blocks":[{{"text":"{}","type":"text"}}],"timestamp":"2026-01-01T00:00:01Z",)"
                     R"("type":"user","uuid":"U-{}"}})",
                     text, text) +
         "\n";
}

class SessionStoreTest : public ::testing::Test {
 protected:
  // Listeners capture locals of a test by reference, and those are gone once its body returns. One
  // left in place would be called by the next test's appends.
  void TearDown() override { SessionAppendObserver::shared().set(nullptr); }

  SessionMeta make(WallTime now = at("2026-05-06T07:08:09Z")) {
    auto meta = store.create("/home/me/project", "model-a", "default", now);
    EXPECT_TRUE(meta.has_value()) << meta.error().describe();
    return *meta;
  }
  std::filesystem::path folder(const std::string& id) { return tmp.path() / "sessions" / id; }
  // A session whose transcript holds exactly `bytes`.
  std::string withTranscript(const std::string& bytes) {
    // make also writes a valid meta file, so the transcript is the one thing about the session
    // that can be wrong.
    SessionMeta meta = make();
    spit(*store.transcriptPath(meta.id), bytes);
    return meta.id;
  }

  test::TempDir tmp;
  // Built from `tmp`, so it has to be declared after it: members are initialized in the order of
  // declaration.
  SessionStore store{tmp.path()};
};

TEST_F(SessionStoreTest, CreateMakesAPrivateSessionWithOneHeaderLine) {
  SessionMeta meta = make(at("2026-05-06T07:08:09Z"));
  EXPECT_TRUE(ids::isCanonicalLowerUUID(meta.id)) << meta.id;
  // The folder and the transcript are open to their owner alone.
  EXPECT_EQ(modeOf(folder(meta.id)), 0700u);
  EXPECT_EQ(modeOf(folder(meta.id) / "transcript.jsonl"), 0600u);

  std::string transcript = slurp(folder(meta.id) / "transcript.jsonl");
  ASSERT_EQ(std::count(transcript.begin(), transcript.end(), '\n'), 1);
  // The keys are in alphabetical order, so the uuid, the one value not known beforehand, comes
  // last and a prefix can cover all the rest.
  EXPECT_TRUE(transcript.starts_with(R"({"format_version":1,"timestamp":"2026-05-06T07:08:09Z","type":"header","uuid":")"));

  // The exact bytes fix the format on disk: sorted keys, no spaces, an empty grant list written
  // out, and no key for a title that is not set.
  EXPECT_EQ(slurp(folder(meta.id) / "meta.json"),
            R"({"created_at":"2026-05-06T07:08:09Z","cwd":"/home/me/project","id":")" + meta.id +
                R"(","model":"model-a","permission_mode":"default","session_allowed_tools":[],)"
                R"("updated_at":"2026-05-06T07:08:09Z"})");
  EXPECT_EQ(store.meta(meta.id), meta);
  auto events = store.read(meta.id);
  ASSERT_TRUE(events.has_value());
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ(events->front().formatVersion, 1);
}

TEST_F(SessionStoreTest, AppendsReadBackInOrderAndReachTheListener) {
  std::vector<std::pair<std::string, SessionEvent::Kind>> heard;
  // Set before the session is made, so that the header written by create is heard too.
  SessionAppendObserver::shared().set([&](const std::string& id, const SessionEvent& e) {
    heard.emplace_back(id, e.type);
  });
  SessionMeta meta = make();
  SessionEvent user = SessionEvent::message(Message{Role::user, {TextBlock{"hello"}}}, at("2026-05-06T07:08:10Z"));
  SessionEvent answer = SessionEvent::message(Message{Role::assistant, {TextBlock{"hi"}}}, at("2026-05-06T07:08:11Z"));
  ASSERT_TRUE(store.append(user, meta.id));
  ASSERT_TRUE(store.append(answer, meta.id));

  // A subagent store is a store of its own inside the parent's folder, with its own sessions
  // folder. Its appends reach the same listener under the child's id.
  auto sub = store.subagents(meta.id);
  ASSERT_TRUE(sub.has_value());
  SessionMeta child = *sub->create("/home/me/project", "model-b", "default", at("2026-05-06T07:08:12Z"));
  EXPECT_TRUE(std::filesystem::exists(folder(meta.id) / "subagents" / "sessions" / child.id / "transcript.jsonl"));
  ASSERT_TRUE(sub->append(SessionEvent::persona("p"), child.id));
  ASSERT_TRUE(store.clear(meta.id, at("2026-05-06T07:09:00Z")));

  using K = SessionEvent::Kind;
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, K>>{{meta.id, K::header},
                                                            {meta.id, K::user},
                                                            {meta.id, K::assistant},
                                                            {child.id, K::header},
                                                            {child.id, K::persona}}))
      << "clear's new header is not announced";
  auto childEvents = sub->read(child.id);
  ASSERT_TRUE(childEvents.has_value());
  EXPECT_EQ(childEvents->back().type, K::persona);
}

TEST_F(SessionStoreTest, ReadGivesTheAppendedEventsBack) {
  SessionMeta meta = make();
  SessionEvent user = SessionEvent::message(Message{Role::user, {TextBlock{"hello"}}}, at("2026-05-06T07:08:10Z"));
  auto appended = store.append(user, meta.id);
  ASSERT_TRUE(appended.has_value()) << appended.error().describe();
  auto events = store.read(meta.id);
  ASSERT_TRUE(events.has_value());
  ASSERT_EQ(events->size(), 2u);
  // Compares the whole event, so the uuid and the timestamp must survive the way to disk and back
  // as well as the text.
  EXPECT_EQ((*events)[1], user);
}

TEST_F(SessionStoreTest, AppendNeverCreatesATranscript) {
  SessionMeta meta = make();
  // The folder and the meta file stay, so a store that opened the transcript with creation allowed
  // would bring it back here, without a header.
  std::filesystem::remove(folder(meta.id) / "transcript.jsonl");
  EXPECT_EQ(store.append(SessionEvent::persona("x"), meta.id).error(), SessionStoreError::notFound(meta.id));
  EXPECT_FALSE(std::filesystem::exists(folder(meta.id) / "transcript.jsonl"));
  EXPECT_EQ(store.append(SessionEvent::persona("x"), "0f3e1c2a-0000-4000-8000-000000000002").error(),
            SessionStoreError::notFound("0f3e1c2a-0000-4000-8000-000000000002"));
}

TEST_F(SessionStoreTest, ForkCopiesTheTranscriptBytesAndDropsSessionGrants) {
  SessionMeta source = make();
  source.title = "Fix the build";
  // A grant holds for the session it was given in. The fork takes over the title but must start
  // without it.
  source.sessionAllowedTools = {"Bash(make:*)"};
  ASSERT_TRUE(store.writeMeta(source));
  ASSERT_TRUE(store.append(SessionEvent::persona("p"), source.id));

  auto fork = store.fork(source.id, at("2026-06-01T00:00:00Z"));
  ASSERT_TRUE(fork.has_value()) << fork.error().describe();
  EXPECT_NE(fork->id, source.id);
  // The copy is byte for byte, so even the header keeps the source's uuid and time; the new
  // identity is in the meta file alone.
  EXPECT_EQ(slurp(folder(fork->id) / "transcript.jsonl"), slurp(folder(source.id) / "transcript.jsonl"));
  EXPECT_EQ(modeOf(folder(fork->id) / "transcript.jsonl"), 0600u);
  EXPECT_EQ(fork->title, "Fix the build");
  EXPECT_TRUE(fork->sessionAllowedTools.empty());
  EXPECT_EQ(fork->forkedFrom, source.id);
  EXPECT_EQ(fork->createdAt, at("2026-06-01T00:00:00Z"));
  EXPECT_EQ(fork->updatedAt, fork->createdAt);
  auto listed = store.list();
  ASSERT_EQ(listed.size(), 2u);
  // The fork is dated June and its source May, so it leads the newest-first listing. Comparing it
  // whole also shows that fork returned what it wrote.
  EXPECT_EQ(listed.front(), *fork);
}

TEST_F(SessionStoreTest, ForkOfAnUnreadableSourceCreatesNothing) {
  // The first line is no header, so the fork has to fail before a folder is made; the listing
  // still holds just the source.
  std::string id = withTranscript("garbage\n" + userLine("a"));
  auto fork = store.fork(id, at("2026-06-01T00:00:00Z"));
  EXPECT_EQ(fork.error(), SessionStoreError::missingHeader(id));
  EXPECT_EQ(store.list().size(), 1u);
}

TEST_F(SessionStoreTest, ClearLeavesOneNewHeaderAndKeepsTheCreationDate) {
  SessionMeta meta = make(at("2026-05-06T07:08:09Z"));
  meta.title = "T";
  meta.sessionAllowedTools = {"Read"};
  ASSERT_TRUE(store.writeMeta(meta));
  ASSERT_TRUE(store.append(SessionEvent::persona("p"), meta.id));

  // Clearing resets the title and the grants along with the transcript. The creation date stays,
  // while the update date and the new header take the time passed in.
  auto cleared = store.clear(meta.id, at("2026-05-07T00:00:00Z"));
  ASSERT_TRUE(cleared.has_value());
  EXPECT_FALSE(cleared->title.has_value());
  EXPECT_TRUE(cleared->sessionAllowedTools.empty());
  EXPECT_EQ(cleared->createdAt, at("2026-05-06T07:08:09Z"));
  EXPECT_EQ(cleared->updatedAt, at("2026-05-07T00:00:00Z"));
  EXPECT_EQ(store.meta(meta.id), *cleared);
  auto events = store.read(meta.id);
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ(events->front().type, SessionEvent::Kind::header);
  EXPECT_EQ(events->front().timestamp, at("2026-05-07T00:00:00Z"));
  EXPECT_EQ(modeOf(folder(meta.id) / "transcript.jsonl"), 0600u);

  // A transcript without a readable header is refused, and its bytes must be the same afterwards.
  std::string broken = withTranscript("not a transcript\n");
  EXPECT_FALSE(store.clear(broken, at("2026-05-07T00:00:00Z")));
  EXPECT_EQ(slurp(folder(broken) / "transcript.jsonl"), "not a transcript\n") << "a failed clear changes nothing";
}

TEST_F(SessionStoreTest, MetaUpdatesFromManyThreadsLoseNothing) {
  const SessionMeta meta = make();
  std::vector<std::jthread> writers;
  for (int i = 0; i < 4; ++i) {
    // `i` is captured by value because the loop goes on while the threads run; by reference they
    // would read a changing or dead variable.
    writers.emplace_back([&, i] {
      for (int j = 0; j < 6; ++j) {
        const std::string grant = fmt::format("Bash(step{}-{})", i, j);
        // All threads pass the same old `meta`, which has no grants. None gets lost because
        // updateMeta applies the change to what is on disk and treats the argument as a fallback.
        // Reading and writing must be one step under a lock, or two threads would start from the
        // same list and one grant would vanish.
        auto written = store.updateMeta(meta, [&](SessionMeta& m) { m.sessionAllowedTools.push_back(grant); });
        EXPECT_TRUE(written.has_value());
      }
    });
  }
  // Destroying the jthreads joins them, so the count below is taken after the last write: 4
  // threads with 6 grants each make 24.
  writers.clear();
  EXPECT_EQ(store.meta(meta.id)->sessionAllowedTools.size(), 24u);

  // A meta file that cannot be read is replaced by the fallback with the change.
  spit(folder(meta.id) / "meta.json", "{");
  SessionMeta fallback = meta;
  // This title was never written to disk, so finding it there later proves that the fallback was
  // used.
  fallback.title = "kept";
  auto written = store.updateMeta(fallback, [](SessionMeta& m) { m.permissionMode = "plan"; });
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(store.meta(meta.id)->title, "kept");
  EXPECT_EQ(store.meta(meta.id)->permissionMode, "plan");
}

TEST_F(SessionStoreTest, ReadingTranscripts) {
  struct Read {
    std::size_t events;
    std::vector<std::int64_t> skipped;  // the unreadable lines, by number
  };
  struct Case {
    std::string name;
    std::string bytes;
    std::variant<Read, SessionStoreError> want;  // what was read, or the failure
  };
  // The uuid is a number here, which would damage a known kind. An unknown kind is passed over
  // before its fields are checked, and it is not counted among the skipped lines.
  const std::string unknownKind = R"({"type":"from_the_future","uuid":7,"whatever":[1,2]})" "\n";
  const std::vector<Case> cases{
      {"blank lines vanish and are not counted", headerLine() + "\n\n" + userLine("a") + "\n", Read{2, {}}},
      {"a blank line then junk names line 2", headerLine() + "\nnot json\n" + userLine("a"), Read{2, {2}}},
      {"an unknown kind is skipped", headerLine() + unknownKind + userLine("b"), Read{2, {}}},
      {"a known kind without uuid", headerLine() + R"({"type":"user"})" "\n", Read{1, {2}}},
      {"an empty object", headerLine() + "{}\n", Read{1, {2}}},
      {"an array", headerLine() + userLine("a") + "[]\n", Read{2, {3}}},
      {"a non-string type", headerLine() + R"({"type":3})" "\n", Read{1, {2}}},
      {"damaged lines keep the others and their numbers",
       headerLine() + userLine("a") + "{\"type\":\"user\",\"uu\n" + userLine("b") + "\xff\xfe\n" + userLine("c"),
       Read{4, {3, 5}}},
      {"an empty transcript", "", SessionStoreError::missingHeader("")},
      {"a header without a version",
       R"({"timestamp":"2026-01-01T00:00:00Z","type":"header","uuid":"H"})" "\n",
       SessionStoreError::missingHeader("")},
      {"a first line that is no header", userLine("a") + headerLine(), SessionStoreError::missingHeader("")},
      {"a damaged header", "{\"format_vers\n" + userLine("a"), SessionStoreError::missingHeader("")},
      {"a newer format", headerLine(2), SessionStoreError::unsupportedFormat(2)},
      {"format 0 is read", headerLine(0) + userLine("a"), Read{2, {}}},
      {"later headers are kept", headerLine() + headerLine(5), Read{2, {}}},
  };
  for (const auto& c : cases) {
    std::string id = withTranscript(c.bytes);
    auto got = store.readTranscript(id);
    // Read an event at a time: the same events handed over, or the same failure with none handed.
    std::vector<SessionEvent> handed;
    // The callback takes over each event by move, so the returned value carries the line numbers
    // and an empty event list.
    auto each = store.readTranscriptEach(id, [&](SessionEvent&& event) { handed.push_back(std::move(event)); });
    if (auto* read = std::get_if<Read>(&c.want)) {
      ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().describe();
      EXPECT_EQ(got->events.size(), read->events) << c.name;
      EXPECT_EQ(got->skippedLines, read->skipped) << c.name;
      EXPECT_EQ(store.read(id)->size(), read->events) << c.name;
      ASSERT_TRUE(each.has_value()) << c.name;
      EXPECT_EQ(handed, got->events) << c.name;
      EXPECT_TRUE(each->events.empty()) << c.name;
      EXPECT_EQ(each->skippedLines, read->skipped) << c.name;
    } else {
      SessionStoreError want = std::get<SessionStoreError>(c.want);
      // The table is built before the sessions exist, so the id in the expected error is filled in
      // here. The unsupported format error names no session and is left alone.
      if (auto* m = std::get_if<SessionStoreError::MissingHeader>(&want.value)) m->id = id;
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error(), want) << c.name << ": " << got.error().describe();
      ASSERT_FALSE(each.has_value()) << c.name;
      EXPECT_EQ(each.error(), want) << c.name;
      // The header is judged before anything is handed over, so a caller never has to take back
      // events of a transcript that fails.
      EXPECT_TRUE(handed.empty()) << c.name;
    }
  }
  std::filesystem::remove(folder(withTranscript("")) / "transcript.jsonl");
  EXPECT_EQ(store.read("0f3e1c2a-0000-4000-8000-00000000000f").error(),
            SessionStoreError::notFound("0f3e1c2a-0000-4000-8000-00000000000f"));
}

TEST_F(SessionStoreTest, ATornLastLineIsSkippedAndCutBeforeTheNextAppend) {
  std::string whole = headerLine() + userLine("a");
  // A write that was cut short: the third line has no line feed and is not complete JSON. Both
  // signs are needed for a line to count as torn.
  std::string id = withTranscript(whole + R"({"blocks":[{"text":"interr)");
  auto read = store.readTranscript(id);
  ASSERT_TRUE(read.has_value()) << read.error().describe();
  EXPECT_EQ(read->events.size(), 2u);
  EXPECT_EQ(read->tornLine, 3);

  SessionEvent next = SessionEvent::persona("after", at("2026-01-01T00:00:02Z"));
  ASSERT_TRUE(store.append(next, id));
  // The torn bytes are gone. Had the append just gone on at the end of the file, the new event
  // would have joined the fragment in one unreadable line.
  EXPECT_EQ(slurp(*store.transcriptPath(id)), whole + *SessionStore::encodeLine(next));
  read = store.readTranscript(id);
  EXPECT_EQ(read->events.size(), 3u);
  EXPECT_FALSE(read->tornLine.has_value());

  // A last line that lost only its line feed is whole: it is kept and terminated.
  std::string unterminated = whole + userLine("b");
  // Takes off just the line feed, leaving complete JSON. Cutting this line like a torn one would
  // lose a real event, so the append adds the missing line feed first.
  unterminated.pop_back();
  id = withTranscript(unterminated);
  EXPECT_EQ(store.read(id)->size(), 3u);
  ASSERT_TRUE(store.append(next, id));
  EXPECT_EQ(slurp(*store.transcriptPath(id)), unterminated + "\n" + *SessionStore::encodeLine(next));

  // Junk that ends with a line feed is not a torn append: it is skipped as a damaged line and stays.
  id = withTranscript(whole + "{\"blocks\n");
  read = store.readTranscript(id);
  EXPECT_EQ(read->events.size(), 2u);
  EXPECT_EQ(read->skippedLines, std::vector<std::int64_t>{3});
  EXPECT_FALSE(read->tornLine.has_value());
  ASSERT_TRUE(store.append(next, id));
  // Bytes before the last line feed are left as they are, readable or not; mending is limited to
  // the unfinished tail.
  EXPECT_EQ(slurp(*store.transcriptPath(id)), whole + "{\"blocks\n" + *SessionStore::encodeLine(next));
}

TEST_F(SessionStoreTest, ListIsNewestFirstAndSkipsWhatCannotBeRead) {
  SessionMeta a = make(at("2026-01-01T00:00:00Z"));
  SessionMeta b = make(at("2026-03-01T00:00:00Z"));
  // Has the same time as the session before it, to show how a tie is settled.
  SessionMeta c = make(at("2026-03-01T00:00:00Z"));
  SessionMeta noMeta = make(at("2026-04-01T00:00:00Z"));
  std::filesystem::remove(folder(noMeta.id) / "meta.json");
  SessionMeta broken = make(at("2026-04-01T00:00:00Z"));
  // Valid JSON, but without the list of grants. That key is required, so reading it gives a
  // decoding error and the listing leaves the session out.
  spit(folder(broken.id) / "meta.json",
       R"({"created_at":"2026-04-01T00:00:00Z","cwd":"/","id":")" + broken.id +
           R"(","model":"m","permission_mode":"default","updated_at":"2026-04-01T00:00:00Z"})");
  // A plain file and a hidden folder among the sessions must not show up in the listing or break
  // it.
  spit(tmp.path() / "sessions" / "stray-file", "x");
  std::filesystem::create_directories(tmp.path() / "sessions" / ".hidden");

  EXPECT_EQ(std::get<SessionStoreError::Decoding>(store.meta(broken.id).error().value).message.empty(), false);
  std::vector<std::string> ids;
  for (const auto& m : store.list()) ids.push_back(m.id);
  std::vector<std::string> tied{b.id, c.id};
  // Sorting through reverse iterators gives descending order: of two sessions with the same time,
  // the one with the greater id comes first.
  std::sort(tied.rbegin(), tied.rend());
  EXPECT_EQ(ids, (std::vector<std::string>{tied[0], tied[1], a.id}));
}

TEST_F(SessionStoreTest, ListDecodesOnlyMetaFilesThatChanged) {
  std::vector<SessionMeta> metas;
  for (int i = 0; i < 4; ++i) metas.push_back(make());
  EXPECT_EQ(store.list().size(), 4u);
  // The counter goes up for each meta file that is really decoded. Four files cost four, and the
  // second listing costs nothing.
  EXPECT_EQ(store.metaCache().decodes(), 4u);
  EXPECT_EQ(store.list().size(), 4u);
  EXPECT_EQ(store.metaCache().decodes(), 4u) << "nothing changed, nothing decoded";

  // The same content rewritten keeps time and size close, but the atomic replace gives a new file number.
  ASSERT_TRUE(store.writeMeta(metas[1]));
  metas[2].title = "renamed";
  // Two of the four files were replaced, one with the same content and one with a new title. Both
  // are decoded again and the other two are not: 4 and 2 make 6.
  ASSERT_TRUE(store.writeMeta(metas[2]));
  auto listed = store.list();
  EXPECT_EQ(store.metaCache().decodes(), 6u);
  EXPECT_NE(std::find(listed.begin(), listed.end(), metas[2]), listed.end());

  SessionStore copy = store;
  copy.list();
  EXPECT_EQ(store.metaCache().decodes(), 6u) << "copies of a store share its cache";
  SessionStore fresh(tmp.path());
  fresh.list();
  EXPECT_EQ(fresh.metaCache().decodes(), 0u) << "a new store starts from the listing index";
  // Without the index a new store has nothing to start from and must decode all four files, which
  // shows that the zero above came from the index.
  std::filesystem::remove(tmp.path() / "session-index");
  SessionStore bare(tmp.path());
  bare.list();
  EXPECT_EQ(bare.metaCache().decodes(), 4u);
}

// A listing shares the cached metas rather than copying them; a listing taken before a meta file changed
// keeps what it listed, and its copy as a vector is the same list.
TEST_F(SessionStoreTest, ListingsShareTheCachedMetasAndKeepWhatTheyListed) {
  std::vector<SessionMeta> metas;
  // The times end in 00, 01 and 02, so the listing runs in reverse: metas[2], metas[1], metas[0].
  for (int i = 0; i < 3; ++i) metas.push_back(make(at("2026-05-06T07:08:0" + std::to_string(i) + "Z")));
  const SessionList first = store.list();
  const SessionList again = store.list();
  ASSERT_EQ(first.size(), 3u);
  // Equal addresses mean that both listings point at the same object; equal values would prove
  // less.
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(&first[i], &again[i]) << "shared, not copied";
  EXPECT_EQ(first.front().id, metas[2].id);
  // Turning a listing into a vector copies the metas, which gives a fixed picture to compare with
  // after the change.
  const std::vector<SessionMeta> copied = first;
  EXPECT_EQ(first, copied);
  EXPECT_EQ(copied, (std::vector<SessionMeta>{metas[2], metas[1], metas[0]}));

  // The update time is not touched, so the renamed session keeps its place at index 1 and the
  // listings can be compared position by position.
  metas[1].title = "renamed";
  ASSERT_TRUE(store.writeMeta(metas[1]));
  const SessionList after = store.list();
  EXPECT_EQ(after[1], metas[1]);
  EXPECT_EQ(first, copied) << "the earlier listing still holds what it listed";
  EXPECT_NE(first, after);
  // The rename replaces one entry. The object for the unchanged file is handed out again, and the
  // old one lives on in the earlier listing.
  EXPECT_EQ(&first[0], &after[0]) << "the unchanged metas are still shared";
}

// A listed session whose folder becomes a link, even to that very folder moved aside (same meta file,
// same stamp), or a file, drops out of both listings though its meta is cached.
TEST_F(SessionStoreTest, ListingsDropFoldersThatBecameLinksOrFilesDespiteTheCache) {
  const SessionMeta kept = make(at("2026-01-01T00:00:00Z"));
  const SessionMeta linked = make(at("2026-02-01T00:00:00Z"));
  const SessionMeta filed = make(at("2026-03-01T00:00:00Z"));
  // This listing decodes all three metas, so the checks below run against a full cache.
  ASSERT_EQ(store.list().size(), 3u);
  const std::filesystem::path sessions = tmp.path() / "sessions";
  std::filesystem::rename(sessions / linked.id, tmp.path() / "aside");
  // The link leads to the same meta file with the same inode, size and times, so the stamp in the
  // cache still matches. Only a look at the folder entry itself can tell that it is now a link.
  std::filesystem::create_directory_symlink(tmp.path() / "aside", sessions / linked.id);
  std::filesystem::remove_all(sessions / filed.id);
  spit(sessions / filed.id, "x");

  const std::vector<SessionMeta> whole = store.list();
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].id, kept.id);
  const std::vector<std::string> names = store.names();
  // Listing by name is a second way to the same result and must drop the same two entries.
  EXPECT_EQ(store.listed(names), whole);
  EXPECT_EQ(store.metaCache().decodes(), 3u) << "the kept session came from the cache";
}

TEST_F(SessionStoreTest, RemoveHandsTheFolderToDiscardOnlyForAKnownSession) {
  SessionMeta meta = make();
  std::vector<std::filesystem::path> discarded;
  // Records the path and reports success without moving anything, so the folder is still there for
  // the refused removal further down.
  auto discard = [&](const std::filesystem::path& p) -> std::expected<void, files::FileError> {
    discarded.push_back(p);
    return {};
  };
  ASSERT_TRUE(store.remove(meta.id, discard));
  EXPECT_EQ(discarded, std::vector<std::filesystem::path>{folder(meta.id)});

  std::string bare = withTranscript(headerLine());
  // Without a meta file the session counts as unknown, so discard is not called, although the
  // folder and transcript exist.
  std::filesystem::remove(folder(bare) / "meta.json");
  EXPECT_EQ(store.remove(bare, discard).error(), SessionStoreError::notFound(bare));
  EXPECT_EQ(discarded.size(), 1u);

  auto refuse = [](const std::filesystem::path& p) -> std::expected<void, files::FileError> {
    // EXDEV is what rename gives when the target is on another file system.
    return std::unexpected(files::FileError{EXDEV, p, "rename: Invalid cross-device link"});
  };
  // The error of discard must come through with its code, so that a caller can tell why the folder
  // was not moved.
  auto failed = store.remove(meta.id, refuse);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(std::get<SessionStoreError::File>(failed.error().value).error.code, EXDEV);
}

TEST_F(SessionStoreTest, RemoveMovesTheSessionToTheTrash) {
  SessionMeta meta = make();
  Trash trash(tmp.path() / "Trash");
  // The real discarder in place of the recording one: the folder lands whole under files, and a
  // record with the same name and the ending .trashinfo goes under info.
  ASSERT_TRUE(store.remove(meta.id, trash.discarder()));
  EXPECT_FALSE(std::filesystem::exists(folder(meta.id)));
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "Trash" / "files" / meta.id / "transcript.jsonl"));
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "Trash" / "info" / (meta.id + ".trashinfo")));
  EXPECT_TRUE(store.list().empty());
}

TEST_F(SessionStoreTest, HostileIdsAreRefusedByEveryOperation) {
  // A well-formed session one level above the sessions folder: "../outside" would reach it.
  std::filesystem::create_directories(tmp.path() / "outside");
  spit(tmp.path() / "outside" / "transcript.jsonl", headerLine());
  // The id in this file matches the one asked for and all required keys are there, so nothing but
  // the check of the id can refuse it.
  spit(tmp.path() / "outside" / "meta.json",
       R"({"created_at":"2026-04-01T00:00:00Z","cwd":"/","id":"../outside","model":"m",)"
       R"("permission_mode":"default","session_allowed_tools":[],"updated_at":"2026-04-01T00:00:00Z"})");
  // Created so that "../outside" really resolves; otherwise the path would fail by itself and
  // prove nothing.
  std::filesystem::create_directories(tmp.path() / "sessions");
  const std::string before = slurp(tmp.path() / "outside" / "transcript.jsonl");

  SessionLocks locks(store);
  // The length is given because the text holds a null byte. As a C string it would end at "ok", so
  // the path opened would differ from the id that was asked for.
  const std::vector<std::string> hostile{"../outside", "", ".hidden", "..", ".", "a/b", std::string("ok\0x", 4),
                                         "/etc"};
  for (const auto& id : hostile) {
    // The answer is the same as for a session that does not exist.
    const auto refused = SessionStoreError::notFound(id);
    bool discardCalled = false;
    SessionMeta m;
    m.id = id;
    EXPECT_EQ(store.subagents(id).error(), refused);
    EXPECT_EQ(store.transcriptPath(id).error(), refused);
    EXPECT_EQ(store.lockPath(id).error(), refused);
    EXPECT_EQ(store.read(id).error(), refused);
    EXPECT_EQ(store.readTranscript(id).error(), refused);
    EXPECT_EQ(store.append(SessionEvent::persona("x"), id).error(), refused);
    EXPECT_EQ(store.meta(id).error(), refused);
    EXPECT_EQ(store.writeMeta(m).error(), refused);
    EXPECT_EQ(store.fork(id, at("2026-01-01T00:00:00Z")).error(), refused);
    EXPECT_EQ(store.clear(id, at("2026-01-01T00:00:00Z")).error(), refused);
    EXPECT_EQ(store.remove(id, [&](const std::filesystem::path&) -> std::expected<void, files::FileError> {
      discardCalled = true;
      return {};
    }).error(), refused);
    EXPECT_FALSE(discardCalled);
    // As with a missing folder, acquire says yes without a lock; isHeld and the check for a lock
    // file below show that nothing was taken.
    EXPECT_TRUE(locks.acquire(id));
    EXPECT_FALSE(locks.isHeld(id));
    EXPECT_FALSE(locks.inUseElsewhere(id));
  }
  EXPECT_EQ(slurp(tmp.path() / "outside" / "transcript.jsonl"), before);
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "outside" / "lock"));
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "outside" / "meta.json"));
  // Neither the folder outside nor anything left by the refused calls may turn up as a session.
  EXPECT_TRUE(store.list().empty());
}

// Every file below `root` with its bytes (folders and links by name), to see that nothing changed.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    // The link test comes first because is_directory follows links and would call a link to a
    // folder a folder. The iterator does not go into linked folders by default, so what lies
    // behind a link is not listed.
    out[name] = entry.is_symlink() ? "link" : entry.is_directory() ? "folder" : slurp(entry.path());
  }
  return out;
}

TEST_F(SessionStoreTest, LinksInsideTheStoreAreNeverFollowed) {
  // A well-formed session with subagents outside the store, reached by a link at each level in turn.
  const std::filesystem::path outside = tmp.path() / "outside";
  const std::string metaText =
      R"({"created_at":"2026-04-01T00:00:00Z","cwd":"/","id":"x","model":"m",)"
      R"("permission_mode":"default","session_allowed_tools":[],"updated_at":"2026-04-01T00:00:00Z"})";
  std::filesystem::create_directories(outside / "sessions" / "x" / "subagents" / "sessions" / "y");
  for (const auto& dir : {outside / "sessions" / "x", outside / "sessions" / "x" / "subagents" / "sessions" / "y"}) {
    spit(dir / "transcript.jsonl", headerLine());
    // The id in this text is "x" in both places, also in the folder "y".
    spit(dir / "meta.json", metaText);
  }
  // Taken once, before any link exists, and compared after each layout, so a write through a link
  // shows up as a changed or added entry.
  const auto before = snapshot(outside);

  struct Layout {
    const char* name;
    std::filesystem::path link;    // made a link to the same place under `outside`
    std::filesystem::path target;
  };
  const std::filesystem::path sessions = tmp.path() / "sessions";
  const Layout layouts[] = {
      {"session folder", sessions / "x", outside / "sessions" / "x"},
      {"subagents folder", sessions / "x" / "subagents", outside / "sessions" / "x" / "subagents"},
      {"subagents' sessions folder", sessions / "x" / "subagents" / "sessions",
       outside / "sessions" / "x" / "subagents" / "sessions"},
      {"subagent session folder", sessions / "x" / "subagents" / "sessions" / "y",
       outside / "sessions" / "x" / "subagents" / "sessions" / "y"},
  };
  for (const Layout& layout : layouts) {
    // Starting afresh leaves one link per round: the folders above it are real and all below it is
    // reached through it.
    std::filesystem::remove_all(sessions);
    std::filesystem::create_directories(layout.link.parent_path());
    // A relative link is resolved from the folder it lies in, so the target is worked out from
    // there. For the first layout that is ../outside/sessions/x.
    std::filesystem::create_directory_symlink(std::filesystem::relative(layout.target, layout.link.parent_path()),
                                              layout.link);
    // The store that reaches the link: the outer one for "x", the subagent store of "x" for "y".
    const bool inner = layout.link != sessions / "x";
    auto subagents = store.subagents("x");
    // For a link above "y" the store may refuse to give out a subagent store at all. That is
    // refusal enough, and without a store there is nothing more to try.
    if (inner && !subagents) {
      EXPECT_EQ(subagents.error(), SessionStoreError::notFound("x")) << layout.name;
      continue;
    }
    // Both branches are existing stores, so this binds a reference without a copy. When "x" itself
    // is the link, the outer store is used and the failed `subagents` is not dereferenced.
    const SessionStore& s = inner ? *subagents : store;
    const std::string id = inner ? "y" : "x";
    const auto refused = SessionStoreError::notFound(id);
    SessionMeta m;
    m.id = id;
    bool discardCalled = false;
    EXPECT_EQ(s.subagents(id).error(), refused) << layout.name;
    EXPECT_EQ(s.transcriptPath(id).error(), refused) << layout.name;
    EXPECT_EQ(s.lockPath(id).error(), refused) << layout.name;
    EXPECT_EQ(s.read(id).error(), refused) << layout.name;
    EXPECT_EQ(s.append(SessionEvent::persona("x"), id).error(), refused) << layout.name;
    EXPECT_EQ(s.meta(id).error(), refused) << layout.name;
    // Writes are tried along with reads, since a write that followed the link would change files
    // outside the store.
    EXPECT_EQ(s.writeMeta(m).error(), refused) << layout.name;
    EXPECT_EQ(s.fork(id, at("2026-01-01T00:00:00Z")).error(), refused) << layout.name;
    EXPECT_EQ(s.clear(id, at("2026-01-01T00:00:00Z")).error(), refused) << layout.name;
    EXPECT_EQ(s.remove(id, [&](const std::filesystem::path&) -> std::expected<void, files::FileError> {
      discardCalled = true;
      return {};
    }).error(), refused) << layout.name;
    EXPECT_FALSE(discardCalled) << layout.name;
    EXPECT_TRUE(s.list().empty()) << layout.name;
    // A new session made through a linked folder is refused too.
    if (layout.link.filename() == "sessions") {
      EXPECT_FALSE(s.create("/", "m", "default", at("2026-01-01T00:00:00Z"))) << layout.name;
    }
    SessionLocks locks(s);
    EXPECT_TRUE(locks.acquire(id)) << layout.name;
    EXPECT_FALSE(locks.isHeld(id)) << layout.name;
    EXPECT_FALSE(locks.inUseElsewhere(id)) << layout.name;
    // Compared last, after all the calls and the lock attempt; a lock file made through the link
    // would be an extra entry.
    EXPECT_EQ(snapshot(outside), before) << layout.name;
  }
}

TEST_F(SessionStoreTest, ConcurrentAppendsNeverInterleave) {
  SessionMeta meta = make();
  // A second store over the same folder: appends must exclude each other between store objects
  // too, not just within one.
  SessionStore other(tmp.path());
  // Atomic because the listener may be called from several threads at once.
  std::atomic<int> heard{0};
  // Set after make, so the header is not counted.
  SessionAppendObserver::shared().set([&](const std::string&, const SessionEvent&) { heard.fetch_add(1); });
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  {
    // The inner block ends the threads' lives: their destructors join, so the transcript is read
    // after the last append.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        // Threads 1 and 3 use one store, 0 and 2 the other, so there is contention both within a
        // store and between the two.
        const SessionStore& s = t % 2 ? store : other;
        for (int i = 0; i < kEach; ++i) {
          // Each thread has its own letter and length: 100, 3100, 6100 and 9100 characters for
          // threads 0 to 3. Lines of such different sizes, if mixed, would no longer parse.
          SessionEvent e = SessionEvent::message(
              Message{Role::user, {TextBlock{std::string(static_cast<std::size_t>(100 + t * 3000), 'a' + t)}}});
          ASSERT_TRUE(s.append(e, meta.id));
        }
      });
    }
  }
  auto events = store.read(meta.id);
  ASSERT_TRUE(events.has_value()) << events.error().describe();
  // One header and 4 times 50 events make 201. A mixed line would be skipped as damaged and lower
  // the count, while the listener must have heard exactly 200.
  EXPECT_EQ(events->size(), 1u + kThreads * kEach);
  EXPECT_EQ(heard.load(), kThreads * kEach);
}

}  // namespace
}  // namespace quv
