#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/workspace/early_session_listing.h"
#include "core/workspace/session_listing.h"
#include "engine/session/transcript_file.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using IdSet = std::set<std::string, std::less<>>;

// A data folder with sessions of several ages, one whose meta does not decode, a session folder that is a
// link, and a session whose lock another lock table holds.
struct Stored {
  test::TempDir dir;
  fs::path root = dir.path() / "data";
  SessionStore store{root};
  SessionLocks other{store};
  std::vector<std::string> ids;  // newest first
  std::string broken;

  Stored() {
    const WallTime now = Clock::system().now();
    for (int i = 0; i < 4; ++i) {
      ids.push_back(store.create("/p" + std::to_string(i), "m1", "default", now - std::chrono::minutes(i))->id);
    }
    broken = store.create("/broken", "m1", "default", now)->id;
    dir.write(fs::relative(root / "sessions" / broken / "meta.json", dir.path()), "{");
    fs::create_directory_symlink(root / "sessions" / ids[0], root / "sessions" / "linked");
    EXPECT_TRUE(other.acquire(ids[2]));
  }
};

std::vector<std::string> idsOf(const std::vector<SessionMeta>& sessions) {
  std::vector<std::string> out;
  for (const SessionMeta& meta : sessions) out.push_back(meta.id);
  return out;
}

TEST(SessionListing, TheEarlyListingIsTheListingOfItsStore) {
  Stored s;
  const SessionListing direct = SessionListing::of(s.store, SessionLocks(s.store));
  EXPECT_EQ(idsOf(direct.sessions), s.ids);
  EXPECT_EQ(direct.inUse, IdSet{s.ids[2]});

  const auto early = EarlySessionListing::start(s.root);
  EXPECT_EQ(early->dataRoot(), s.root);
  const auto listed = early->take();
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->sessions, direct.sessions);
  EXPECT_EQ(listed->inUse, direct.inUse);
  EXPECT_FALSE(early->take().has_value()) << "handed out once";

  // The store it hands on keeps the metas it decoded: listing through a copy decodes only the broken one
  // again.
  const std::uint64_t decoded = early->store().metaCache().decodes();
  EXPECT_EQ(SessionStore(early->store()).list(), direct.sessions);
  EXPECT_EQ(early->store().metaCache().decodes(), decoded + 1);
}

// The kernel can take longer to hand out its table of file locks than the whole listing takes: the listing
// does not wait for it, and finds the session held elsewhere by trying the locks itself.
TEST(SessionListing, TheEarlyListingDoesNotWaitForTheLockTable) {
  Stored s;
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  const auto early = EarlySessionListing::start(s.root, [opened] {
    opened.wait();
    return SessionLocks::flockedFiles();
  });
  auto taken = std::async(std::launch::async, [&] { return early->take(); });
  const bool done = taken.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  gate.set_value();  // a listing that waits for the table ends too, so that the test ends either way
  ASSERT_TRUE(done) << "the listing waited for the lock table";
  const auto listed = taken.get();
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(idsOf(listed->sessions), s.ids);
  EXPECT_EQ(listed->inUse, IdSet{s.ids[2]});
}

// The first listing writes the listing index once it is taken; the next launch's listing reads that one file
// and the meta it could not decode, whatever the number of readers.
TEST(SessionListing, TheNextLaunchListsFromTheIndex) {
  Stored s;
  SessionListing first;
  {
    const auto early = EarlySessionListing::start(s.root);
    first = *early->take();
  }
  ASSERT_TRUE(fs::is_regular_file(s.root / "session-index"));
  std::mutex lock;
  std::vector<fs::path> opened;
  transcriptfile::watchOpens([&](const fs::path& path) {
    std::lock_guard g(lock);
    opened.push_back(path);
  });
  const auto next = EarlySessionListing::start(s.root)->take();
  transcriptfile::watchOpens(nullptr);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->sessions, first.sessions);
  EXPECT_EQ(next->inUse, first.inUse);
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<fs::path>{s.root / "session-index", s.root / "sessions" / s.broken / "meta.json"}));
}

// Parts whose times interleave, with equal times across parts (the greater id first), join into the one
// order of a listing read whole.
TEST(SessionListing, PartsJoinIntoTheOrderOfTheWholeListing) {
  test::TempDir dir;
  const SessionStore store(dir.path() / "data");
  const SessionLocks locks(store);
  const WallTime now = Clock::system().now();
  for (int i = 0; i < 11; ++i) {
    ASSERT_TRUE(store.create("/p" + std::to_string(i), "m1", "default", now - std::chrono::minutes(i % 4)));
  }
  const std::vector<std::string> names = store.names();
  const std::span<const std::string> all(names);
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{5}}) {
    std::vector<SessionListing> parts;
    parts.push_back(SessionListing::part(store, locks, all.subspan(0, cut)));
    parts.push_back(SessionListing::part(store, locks, all.subspan(cut, 3)));
    parts.push_back(SessionListing::part(store, locks, all.subspan(cut + 3)));
    EXPECT_EQ(SessionListing::joined(std::move(parts)).sessions, store.list()) << "first part of " << cut;
  }
}

TEST(SessionListing, AMissingDataFolderListsNothingAndAListingNeverTakenIsJoined) {
  test::TempDir dir;
  const auto listed = EarlySessionListing::start(dir.path() / "none")->take();
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->sessions.empty());
  EXPECT_TRUE(listed->inUse.empty());

  Stored s;
  EarlySessionListing::start(s.root).reset();
}

}  // namespace
}  // namespace quv
