/*
 * Holds the session index to one rule: it may make a listing faster but may not change it.
 * Sessions are written through the store, a first listing leaves the index file behind, and a
 * fresh SessionStore then lists again with no cache of its own. OpenCounter records which files
 * that second listing opens, and truth() gives the list the meta files yield without an index. The
 * tests damage or outdate the index in between and compare the two, and the last one checks the
 * decoder alone.
 */
#include "engine/session/session_index.h"

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/session/session_store.h"
#include "engine/session/transcript_file.h"
#include "support/temp_dir.h"
#include "test_files.h"

namespace quv {
namespace {

using testing::slurp;
using testing::spit;

// Counts the files the session kit opens while it lives.
class OpenCounter {
 public:
  // The callback keeps a pointer to this object, so the destructor has to take it out again before
  // the list goes away.
  OpenCounter() {
    transcriptfile::watchOpens([this](const std::filesystem::path& path) {
      std::lock_guard g(lock_);
      opened_.push_back(path);
    });
  }
  ~OpenCounter() { transcriptfile::watchOpens(nullptr); }
  // Returns a copy made under the lock, so an open reported meanwhile cannot change the list being
  // compared.
  std::vector<std::filesystem::path> opened() const {
    std::lock_guard g(lock_);
    return opened_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::filesystem::path> opened_;
};

// The members are public because the damage functions below get the fixture as a plain reference,
// through which protected members could not be reached.
class SessionIndexTest : public ::testing::Test {
 public:
  // A session written the way the store writes one: a private folder and its meta file.
  SessionMeta stored(int i) {
    // The fields vary with i so that optional ones are present in some sessions and absent in
    // others: i = 3 has no title, i = 5 has allowed tools, i = 2 is a fork. Start times are a
    // minute apart and updates at most 4 ms later, so a higher i is always the newer session.
    SessionMeta m;
    m.id = fmt::format("{:08x}-0000-4000-8000-{:012x}", i, i);
    m.cwd = fmt::format("/home/me/src/project-{}", i % 7);
    if (i % 3 != 0) m.title = fmt::format("세션 {} — a title", i);
    m.createdAt = WallTime{std::chrono::seconds{1'700'000'000 + 60 * i}};
    m.updatedAt = m.createdAt + std::chrono::milliseconds(i % 5);
    m.model = "model-a";
    m.permissionMode = i % 2 ? "default" : "plan";
    if (i % 4 == 1) m.sessionAllowedTools = {"Bash(make:*)", "Read"};
    if (i % 9 == 2) m.forkedFrom = "00000000-0000-4000-8000-000000000000";
    // The session's folder is made before its meta file is written into it.
    std::filesystem::create_directories(sessions() / m.id);
    EXPECT_TRUE(store.writeMeta(m));
    return m;
  }
  void storeMany(int count) {
    for (int i = 0; i < count; ++i) stored(i);
  }
  std::filesystem::path sessions() const { return tmp.path() / "sessions"; }
  std::filesystem::path index() const { return tmp.path() / "session-index"; }
  // The listing of a store that starts from nothing, with no index to read.
  std::vector<SessionMeta> truth() {
    // The current index, often a damaged one, is put aside and restored afterwards. The listing in
    // between writes an index of its own, which has to be removed, or the test would go on with a
    // good one.
    const bool existed = std::filesystem::exists(index());
    const std::string kept = existed ? slurp(index()) : std::string();
    std::filesystem::remove(index());
    auto listed = SessionStore(tmp.path()).list();
    std::filesystem::remove(index());
    if (existed) spit(index(), kept);
    return listed;
  }

  test::TempDir tmp;
  SessionStore store{tmp.path()};
};

TEST_F(SessionIndexTest, WithAValidIndexTheFirstListingOpensOneFile) {
  storeMany(1'200);
  const std::vector<SessionMeta> first = SessionStore(tmp.path()).list();
  ASSERT_EQ(first.size(), 1'200u);
  ASSERT_TRUE(std::filesystem::is_regular_file(index()));
  EXPECT_EQ(test::modeOf(index()), 0600u);

  OpenCounter counter;
  SessionStore fresh(tmp.path());
  // A new store has nothing in memory, so whatever it avoids reading it must have from the index.
  EXPECT_EQ(fresh.list(), first);
  EXPECT_EQ(counter.opened(), std::vector<std::filesystem::path>{index()});
  // No meta file was decoded, so all 1200 entries came from the index.
  EXPECT_EQ(fresh.metaCache().decodes(), 0u);

  // The split listing the launch uses reads it once too, whatever the number of parts.
  OpenCounter again;
  SessionStore split(tmp.path());
  const std::vector<std::string> names = split.names();
  std::vector<SessionMeta> parts = split.listed(std::span(names).first(names.size() / 2));
  const auto rest = split.listed(std::span(names).subspan(names.size() / 2));
  parts.insert(parts.end(), rest.begin(), rest.end());
  // The halves follow the order of names(), so the joined list has to be sorted before it can
  // match a full listing.
  SessionStore::sortNewestFirst(parts);
  EXPECT_EQ(parts, first);
  EXPECT_EQ(again.opened(), std::vector<std::filesystem::path>{index()});
}

TEST_F(SessionIndexTest, ListingsWriteTheIndexOnlyWhenItNoLongerHoldsThem) {
  storeMany(20);
  // A meta file whose id is not its folder's name is listed, and kept in the index too.
  SessionMeta odd = *store.meta(fmt::format("{:08x}-0000-4000-8000-{:012x}", 3, 3));
  // The id now differs from the folder name odd, so the entry can only be matched to its folder if
  // the index does not take one for the other.
  odd.id = "elsewhere";
  std::filesystem::create_directories(sessions() / "odd");
  spit(sessions() / "odd" / "meta.json", odd.toJSON().jsonString());
  ASSERT_EQ(store.list().size(), 21u);
  struct stat before {};
  ASSERT_EQ(::stat(index().c_str(), &before), 0);
  // Listed again by the same store, which may remember the list, and by a new one, which has to
  // compare with the file.
  store.list();
  SessionStore(tmp.path()).list();
  struct stat same {};
  ASSERT_EQ(::stat(index().c_str(), &same), 0);
  // Writing the index puts a new file in its place, so the inode number tells whether it was
  // written.
  EXPECT_EQ(same.st_ino, before.st_ino) << "nothing changed, nothing written";

  stored(20);
  store.list();
  struct stat after {};
  ASSERT_EQ(::stat(index().c_str(), &after), 0);
  // One session more no longer matches the index, so the listing replaces it. The 22 are the first
  // 20, odd and this one.
  EXPECT_NE(after.st_ino, before.st_ino);
  OpenCounter counter;
  EXPECT_EQ(SessionStore(tmp.path()).list().size(), 22u);
  EXPECT_EQ(counter.opened(), std::vector<std::filesystem::path>{index()});
}

// Whatever became of the index, the listing is the one the meta files give.
TEST_F(SessionIndexTest, AMissingStaleCutOrForeignIndexStillGivesTheRightList) {
  const std::vector<std::pair<std::string, std::function<void(SessionIndexTest&)>>> damages{
      {"missing", [](SessionIndexTest& t) { std::filesystem::remove(t.index()); }},
      {"empty", [](SessionIndexTest& t) { spit(t.index(), ""); }},
      {"cut in half", [](SessionIndexTest& t) { spit(t.index(), slurp(t.index()).substr(0, slurp(t.index()).size() / 2)); }},
      {"last byte cut", [](SessionIndexTest& t) { std::string b = slurp(t.index()); b.pop_back(); spit(t.index(), b); }},
      {"another version",
       [](SessionIndexTest& t) {
         std::string b = slurp(t.index());
         // Changes the first byte after the heading text and leaves the rest as it was.
         b[std::string_view("quv-session-index\n").size()] = 2;
         spit(t.index(), b);
       }},
      {"a title's byte changed",
       [](SessionIndexTest& t) {
         std::string b = slurp(t.index());
         const auto at = b.find("a title");
         ASSERT_NE(at, std::string::npos);
         // Length and layout stay the same, so only a check of the contents can notice.
         b[at] = 'A';
         spit(t.index(), b);
       }},
      {"another folder's index", [](SessionIndexTest& t) {
         // The index is well formed but describes one session that does not exist here, so being
         // readable is not enough for it to be used.
         test::TempDir other;
         SessionStore elsewhere(other.path());
         ASSERT_TRUE(elsewhere.create("/elsewhere", "model-b", "default", WallTime{std::chrono::seconds{1}}));
         elsewhere.list();
         spit(t.index(), slurp(other.path() / "session-index"));
       }},
      {"stale: a title changed, a session gone, one added, one rewritten the same", [](SessionIndexTest& t) {
         // Four changes at once: session 4 gets a new title, 5 disappears, 40 is new, and 6 is
         // written again with the same contents.
         SessionMeta renamed = *t.store.meta(fmt::format("{:08x}-0000-4000-8000-{:012x}", 4, 4));
         renamed.title = "renamed";
         ASSERT_TRUE(t.store.writeMeta(renamed));
         std::filesystem::remove_all(t.sessions() / fmt::format("{:08x}-0000-4000-8000-{:012x}", 5, 5));
         t.stored(40);
         SessionMeta same = *t.store.meta(fmt::format("{:08x}-0000-4000-8000-{:012x}", 6, 6));
         ASSERT_TRUE(t.store.writeMeta(same));
       }},
      {"stale: a meta file broken in place", [](SessionIndexTest& t) {
         const auto meta = t.sessions() / fmt::format("{:08x}-0000-4000-8000-{:012x}", 7, 7) / "meta.json";
         std::string b = slurp(meta);
         // The last byte of the JSON text becomes a space, so the file keeps its length but no
         // longer parses.
         b.back() = ' ';
         spit(meta, b);
       }},
  };
  for (const auto& [what, damage] : damages) {
    SCOPED_TRACE(what);
    // Every case starts from the same 30 sessions and a newly written index, so one case's damage
    // does not reach the next.
    std::filesystem::remove_all(sessions());
    std::filesystem::remove(index());
    storeMany(30);
    SessionStore(tmp.path()).list();
    ASSERT_TRUE(std::filesystem::exists(index()));
    damage(*this);
    // Taken after the damage, since the stale cases change the meta files and with them the right
    // answer.
    const std::vector<SessionMeta> expected = truth();
    SessionStore fresh(tmp.path());
    EXPECT_EQ(fresh.list(), expected);
    // And the index it wrote again holds that list; a meta file that cannot be decoded is tried again.
    OpenCounter counter;
    EXPECT_EQ(SessionStore(tmp.path()).list(), expected);
    // Normally only the index is opened. A broken meta file has no entry to stand in for it, so it
    // is opened as well, which makes two.
    EXPECT_EQ(counter.opened().size(), what.find("broken") == std::string::npos ? 1u : 2u);
  }
}

TEST_F(SessionIndexTest, DecodeRefusesWhatIsNotAWholeIndex) {
  storeMany(3);
  store.list();
  const std::string whole = slurp(index());
  ASSERT_TRUE(sessionindex::decode(whole));
  EXPECT_EQ(sessionindex::decode(whole)->listed, 3u);
  EXPECT_EQ(sessionindex::decode(whole)->entries.size(), 3u);
  // Tries every shorter length, so a write that stopped at any byte is refused and not read as a
  // smaller index.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    EXPECT_FALSE(sessionindex::decode(std::string_view(whole).substr(0, cut))) << cut;
  }
  // Extra bytes at the end are refused too: the text must be exactly one index.
  EXPECT_FALSE(sessionindex::decode(whole + "x"));
  const std::vector<SessionStore::IndexEntry> none;
  // An index with no sessions is valid and decodes to an empty list, unlike an empty file.
  EXPECT_EQ(sessionindex::decode(sessionindex::encode(0, none))->entries.size(), 0u);
}

}  // namespace
}  // namespace quv
