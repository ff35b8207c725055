/*
 * Tests a store that keeps each workgroup as one JSON file in a private folder and guards changes
 * with a `.lock` file beside them. The tests call the store directly, then look at the folder
 * itself for exact file text, modes, inodes and leftover names. The store takes its clock as a
 * function, so tests can fix the creation time, make a lock look old, or act at the very moment
 * the store checks the time. Cases about exclusion between processes and failed saves run a helper
 * process on the same folder and talk to it in lines. Group ids and aliases are generated by the
 * store, so expected values are built from what create returned.
 */
#include "engine/localbus/bus_workgroup_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "engine/base/isotime.h"
#include "engine/localbus/local_bus.h"
#include "peer_process.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;

// A fixed time, so that created_at in the expected file text is known.
const WallTime kNow = *isotime::parse("2026-03-04T05:06:07Z");
const BusSessionRef kOwner{"quv-mac", "owner"};

BusWorkgroupMemberInput member(std::string id, std::string device = "dev") {
  return {"quv-mac", std::move(id), std::move(device)};
}

// Gives distinct sessions m0, m1 and so on, so that a count passed to create or add is not reduced
// by repeats.
std::vector<BusWorkgroupMemberInput> members(int count, std::string_view prefix = "m") {
  std::vector<BusWorkgroupMemberInput> out;
  for (int i = 0; i < count; ++i) out.push_back(member(std::string(prefix) + std::to_string(i)));
  return out;
}

// The clock is fixed unless a test passes its own, and the lock wait is in seconds. Stores made
// from the same folder share files and lock, as separate processes would.
BusWorkgroupStore storeAt(const TempDir& dir, std::function<WallTime()> now = [] { return kNow; },
                          double lockWait = 0.3) {
  return BusWorkgroupStore((dir.path() / "run").string(), std::move(now), lockWait);
}

BusWorkgroupFailure failure(BusWorkgroupError error) { return BusWorkgroupFailure(std::move(error)); }

template <class T>
std::string describeResult(const std::expected<T, BusWorkgroupFailure>& result) {
  return result ? "ok" : describe(result.error());
}

// Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened reads
// as empty text.
std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name in the store's folder that is not a group file.
std::vector<std::string> strayNames(const BusWorkgroupStore& store) {
  std::vector<std::string> out;
  for (const std::string& name : test::namesIn(store.dir())) {
    if (!name.ends_with(".json")) out.push_back(name);
  }
  return out;
}

// Leaves a lock with a chosen modification time and no holder. The folder is made first because
// the store may not have written anything yet. The time is cut to whole seconds, so the lock can
// look up to one second older than asked.
void plantLock(const BusWorkgroupStore& store, WallTime modified) {
  ASSERT_TRUE(local_bus::ensurePrivateDir(store.dir()));
  const std::string path = store.dir() + "/.lock";
  std::ofstream(path).close();
  const auto since = modified.time_since_epoch();
  const timespec times[2] = {
      {static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count()), 0},
      {static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count()), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(BusWorkgroupStore, CreateWritesTheGroupFileAndTheCallersView) {
  TempDir dir;
  auto store = storeAt(dir);
  // Four entries shrink to two members: the caller comes first with its own device, its repeat
  // among the others is dropped, and "a" appears once.
  auto made = store.create(member("owner", "dev-o"), {member("a", "dev-a"), member("owner"), member("a", "dev-x")});
  ASSERT_TRUE(made) << describeResult(made);
  ASSERT_EQ(made->members.size(), 2u);
  const std::string& id = made->workgroupId;
  EXPECT_TRUE(BusWorkgroupStore::isUUID(id)) << id;
  EXPECT_EQ(made->myAlias, made->members[0].alias);
  EXPECT_TRUE(BusWorkgroupStore::isAlias(made->members[0].alias));
  EXPECT_NE(made->members[0].alias, made->members[1].alias);
  EXPECT_TRUE(made->members[0].selfMember);
  EXPECT_FALSE(made->members[1].selfMember);

  // The file, byte for byte: one line, keys sorted, the first device id of a repeated session kept.
  const std::string golden = R"({"created_at":"2026-03-04T05:06:07Z","members":[)"
                             R"({"alias":")" + made->members[0].alias +
                             R"(","client_kind":"quv-mac","device_id":"dev-o","session_id":"owner"},)"
                             R"({"alias":")" + made->members[1].alias +
                             R"(","client_kind":"quv-mac","device_id":"dev-a","session_id":"a"}],)"
                             R"("v":1,"workgroup_id":")" + id + R"("})";
  EXPECT_EQ(fileText(store.dir() + "/" + id + ".json"), golden);
  EXPECT_EQ(test::modeOf(store.dir()), 0700u);
  EXPECT_EQ(test::modeOf(store.dir() + "/" + id + ".json"), 0600u);
  EXPECT_TRUE(strayNames(store).empty());
  EXPECT_EQ(store.read(id)->members[1], (BusWorkgroupFileMember{made->members[1].alias, "quv-mac", "a", "dev-a"}));

  // Only the caller among the others: a group of one.
  auto alone = store.create(member("owner"), {member("owner"), member("owner")});
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->members.size(), 1u);

  // 1 to 15 others, counted before repeats go.
  for (int count : {0, 16}) {
    EXPECT_EQ(store.create(member("owner"), members(count)).error(), failure(BusWorkgroupError::badMemberCount()));
  }
  // Fifteen others and the caller make sixteen, the largest group.
  auto full = store.create(member("owner"), members(15));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->members.size(), 16u);
}

TEST(BusWorkgroupStore, AddKeepsTheLimitAndWritesOnlyForNewcomers) {
  TempDir dir;
  auto store = storeAt(dir);
  // Fourteen others and the owner make fifteen members, which leaves room for exactly one more.
  auto group = store.create(member("owner"), members(14));
  ASSERT_TRUE(group);
  const std::string id = group->workgroupId;
  const std::string path = store.dir() + "/" + id + ".json";

  struct stat before{};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  // Both sessions are members already. A different device id does not make m1 a newcomer, nor does
  // it change the stored entry.
  auto same = store.add(id, kOwner, {member("m0"), member("m1", "other-device")});
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, *group);
  struct stat after{};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // A save replaces the file by way of a temporary one, so a rewrite would show as a new inode
  // even if the text were the same.
  EXPECT_EQ(after.st_ino, before.st_ino) << "nothing new, nothing written";

  // One known session and one new session named twice count as a single newcomer, so 15 + 1 = 16
  // fits the limit.
  auto sixteen = store.add(id, kOwner, {member("m0"), member("new"), member("new")});
  ASSERT_TRUE(sixteen) << describeResult(sixteen);
  ASSERT_EQ(sixteen->members.size(), 16u);
  EXPECT_EQ(sixteen->members.back().sessionId, "new");
  std::set<std::string> aliases;
  for (const auto& m : sixteen->members) aliases.insert(m.alias);
  EXPECT_EQ(aliases.size(), 16u);

  const std::string full = fileText(path);
  EXPECT_EQ(store.add(id, kOwner, {member("one-more")}).error(), failure(BusWorkgroupError::groupFull()));
  // The group is full here as well, so this result shows that membership of the caller is checked
  // before the limit.
  EXPECT_EQ(store.add(id, {"quv-mac", "stranger"}, {member("x")}).error(),
            failure(BusWorkgroupError::notGroupMember()));
  EXPECT_EQ(fileText(path), full);
  EXPECT_TRUE(strayNames(store).empty()) << "the lock goes after a failure too";
}

TEST(BusWorkgroupStore, FilesThatAreNoGroupOfTheirNameAreNoSuchWorkgroup) {
  TempDir dir;
  auto store = storeAt(dir);
  auto group = store.create(member("owner"), {member("a")});
  ASSERT_TRUE(group);
  const std::string id = group->workgroupId;
  const std::string alias = group->members[1].alias;
  const std::string other = "00000000-0000-4000-8000-000000000000";
  const std::string text = fileText(store.dir() + "/" + id + ".json");

  std::string upper = id;
  // The cast matters because toupper is undefined for a negative char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  dir.write("run/workgroups/11111111-1111-4111-8111-111111111111.json",
            R"({"created_at":"x","members":[],"v":2,"workgroup_id":"11111111-1111-4111-8111-111111111111"})");
  dir.write("run/workgroups/22222222-2222-4222-8222-222222222222.json", text);  // names another group
  dir.write("run/workgroups/33333333-3333-4333-8333-333333333333.json", "{not json");

  const auto noSuch = failure(BusWorkgroupError::noSuchGroup());
  // In turn: the real id in capitals, a well-formed id without a file, a file of another version,
  // a file that names a different group, and a file that is not JSON. Callers get one and the same
  // error for all of them, and list() passes over the bad files instead of failing.
  for (const std::string& bad : {upper, other, std::string("11111111-1111-4111-8111-111111111111"),
                                 std::string("22222222-2222-4222-8222-222222222222"),
                                 std::string("33333333-3333-4333-8333-333333333333")}) {
    EXPECT_EQ(store.add(bad, kOwner, {member("b")}).error(), noSuch) << bad;
    EXPECT_EQ(store.remove(bad, kOwner, alias).error(), noSuch) << bad;
    EXPECT_EQ(store.leave(bad, kOwner).error(), noSuch) << bad;
  }
  ASSERT_EQ(store.list().size(), 1u);
  EXPECT_EQ(store.list()[0].workgroupId, id);
}

TEST(BusWorkgroupStore, RemoveAndLeave) {
  TempDir dir;
  auto store = storeAt(dir);
  auto group = store.create(member("owner"), {member("a"), member("b")});
  ASSERT_TRUE(group);
  const std::string id = group->workgroupId;

  // A malformed alias is turned away before the lock: a held lock does not delay it.
  plantLock(store, Clock::system().now());
  // These miss the form by a digit too few, a digit too many, a capital letter or a wrong prefix.
  // If the lock were tried first, a held one could turn the result into lockBusy.
  for (std::string bad : {"wg-0123456", "wg-012345678", "wg-0123456A", "xx-01234567", ""}) {
    EXPECT_EQ(store.remove(id, kOwner, bad).error(), failure(BusWorkgroupError::badAlias())) << bad;
  }
  // Nobody owns the planted lock, so the test takes it away before calls that do need the lock.
  fs::remove(store.dir() + "/.lock");

  const std::string absent = group->members[0].alias == "wg-00000000" ? "wg-00000001" : "wg-00000000";
  // Well formed but not in the group, so this gets past the form check and fails on the lookup.
  EXPECT_EQ(store.remove(id, kOwner, absent).error(), failure(BusWorkgroupError::noSuchAlias()));

  auto removed = store.remove(id, kOwner, group->members[1].alias);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->jsonString(),
            R"({"alias":")" + group->members[1].alias + R"(","removed":true,"workgroup_id":")" + id + R"("})");
  EXPECT_EQ(store.read(id)->members.size(), 2u);

  auto left = store.leave(id, kOwner);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->jsonString(), R"({"left":true,"workgroup_id":")" + id + R"("})");
  // The group still exists with "b" in it, so a second leave fails on membership and not on a
  // missing group.
  EXPECT_EQ(store.leave(id, kOwner).error(), failure(BusWorkgroupError::notGroupMember()));

  // The last member leaves: the group is gone.
  ASSERT_TRUE(store.leave(id, {"quv-mac", "b"}));
  EXPECT_FALSE(fs::exists(store.dir() + "/" + id + ".json"));
  EXPECT_TRUE(store.list().empty());
}

TEST(BusWorkgroupStore, ListsByCreationThenIdAndViewsWithPersonas) {
  TempDir dir;
  WallTime now = kNow;
  // The clock reads `now` by reference, so the assignments below move the store's time between
  // calls.
  auto store = storeAt(dir, [&] { return now; });
  auto first = store.create(member("owner"), {member("a")});
  // created_at holds whole seconds, so 05:06:07.5 is stored as 05:06:07 and ties with the first
  // group. The order of the two then rests on their random ids.
  now += 500ms;  // the same second
  auto second = store.create(member("owner"), {member("a")});
  now = kNow - 1s;
  auto earliest = store.create(member("a"), {member("b")});
  ASSERT_TRUE(first && second && earliest);

  std::vector<std::string> expected{first->workgroupId, second->workgroupId};
  // Sorts only the tied pair; the group made at 05:06:06 goes in front whatever its id is.
  std::sort(expected.begin(), expected.end());
  expected.insert(expected.begin(), earliest->workgroupId);
  std::vector<std::string> listed;
  for (const auto& group : store.list()) listed.push_back(group.workgroupId);
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(store.groupsOf(kOwner).size(), 2u);
  EXPECT_EQ(store.groupsOf({"quv-mac", "b"}).size(), 1u);

  auto views = store.views({"quv-mac", "a"}, [](const BusSessionRef& ref) -> std::optional<std::string> {
    if (ref.sessionId == "owner") return "reviewer";
    if (ref.sessionId == "a") return "";
    return std::nullopt;
  });
  ASSERT_EQ(views.size(), 3u);
  // This is the first or the second group, depending on their ids. Both have the owner and then
  // "a" as members, so the checks hold for either.
  const auto& view = views[1];
  ASSERT_EQ(view.members.size(), 2u);
  EXPECT_EQ(view.myAlias, view.members[1].alias);
  EXPECT_EQ(view.json().jsonString(),
            R"({"members":[{"alias":")" + view.members[0].alias +
                R"(","client_kind":"quv-mac","device_id":"dev","persona":"reviewer","self":false,"session_id":"owner"},)"
                R"({"alias":")" + view.members[1].alias +
                R"(","client_kind":"quv-mac","device_id":"dev","self":true,"session_id":"a"}],"my_alias":")" +
                view.myAlias + R"(","workgroup_id":")" + view.workgroupId + R"("})");
  EXPECT_EQ(BusWorkgroupStore::view(*store.read(view.workgroupId), {"quv-mac", "stranger"}).myAlias, "");
}

TEST(BusWorkgroupStore, Rotate) {
  TempDir dir;
  auto store = storeAt(dir);
  auto one = store.create(member("owner"), {member("old")});
  auto two = store.create(member("old"), {member("x")});
  auto three = store.create(member("old"), {member("new")});
  ASSERT_TRUE(one && two && three);

  // Reads every name in the folder, so a leftover lock or temporary file would count as a change
  // too.
  const auto snapshot = [&] {
    std::map<std::string, std::string> files;
    for (const std::string& name : test::namesIn(store.dir())) files[name] = fileText(store.dir() + "/" + name);
    return files;
  };
  const auto before = snapshot();
  // Rotating a session to itself, or one that is in no group, touches no file and counts nothing.
  EXPECT_EQ(store.rotate({"quv-mac", "old"}, {"quv-mac", "old"}), 0);
  EXPECT_EQ(store.rotate({"quv-mac", "nobody"}, {"quv-mac", "new"}), 0);
  EXPECT_EQ(snapshot(), before);

  // The result counts the groups that changed: "old" is in all three.
  EXPECT_EQ(store.rotate({"quv-mac", "old"}, {"quv-mac", "new"}), 3);
  const auto g1 = *store.read(one->workgroupId);
  // The entry keeps its place, alias and device id, and only the session id changes. Other members
  // can go on using the alias they know.
  EXPECT_EQ(g1.members[1], (BusWorkgroupFileMember{one->members[1].alias, "quv-mac", "new", "dev"}));
  const auto g2 = *store.read(two->workgroupId);
  EXPECT_EQ(g2.members[0], (BusWorkgroupFileMember{two->members[0].alias, "quv-mac", "new", "dev"}));
  const auto g3 = *store.read(three->workgroupId);
  ASSERT_EQ(g3.members.size(), 1u) << "the new session was there already: the old entry goes";
  EXPECT_EQ(g3.members[0].sessionId, "new");
  EXPECT_TRUE(store.groupsOf({"quv-mac", "old"}).empty());
}

TEST(BusWorkgroupStore, StaleLockIsBrokenAndAFreshOneMakesTheStoreWait) {
  TempDir dir;
  // Eleven seconds old by the store's clock (the file itself is new).
  auto later = storeAt(dir, [] { return Clock::system().now() + 11s; });
  plantLock(later, Clock::system().now());
  auto made = later.create(member("owner"), {member("a")});
  ASSERT_TRUE(made) << describeResult(made);
  EXPECT_TRUE(strayNames(later).empty());

  // A lock held by another process: the change waits lockWait, then fails and leaves the other's lock alone.
  auto store = storeAt(dir, [] { return Clock::system().now(); }, 0.3);
  test::PeerProcess holder({"wg-hold", (dir.path() / "run").string()});
  // Waits for the helper to report that it has the lock; without this the add below could get in
  // first.
  ASSERT_EQ(holder.nextLine(), "held");
  const auto start = std::chrono::steady_clock::now();
  auto busy = store.add(made->workgroupId, kOwner, {member("b")});
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), failure(BusWorkgroupError::lockBusy()));
  EXPECT_EQ(describe(busy.error()), "lock_busy: workgroup lock is busy");
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 5s);
  EXPECT_TRUE(fs::exists(store.dir() + "/.lock"));
  // Reading works while another process holds the lock, and the failed add has changed nothing.
  EXPECT_EQ(store.read(made->workgroupId)->members.size(), 2u);

  // A stop ends the wait at once.
  auto patient = storeAt(dir, [] { return Clock::system().now(); }, 60);
  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  EXPECT_EQ(patient.leave(made->workgroupId, kOwner, stop.get_token()).error(),
            failure(BusWorkgroupError::lockBusy()));

  // The end of its input tells the helper to let go of the lock and exit. The same add that failed
  // before then succeeds.
  holder.closeInput();
  ASSERT_TRUE(holder.waitExit(5s));
  EXPECT_FALSE(fs::exists(store.dir() + "/.lock"));
  EXPECT_TRUE(store.add(made->workgroupId, kOwner, {member("b")}));
}

TEST(BusWorkgroupStore, BreakingAStaleLockSparesAFreshOneTakenMeanwhile) {
  TempDir dir;
  // The group is made through a separate store, so that the first clock call of the store under
  // test falls in its check of the planted lock.
  auto setup = storeAt(dir);
  auto made = setup.create(member("owner"), {member("a")});
  ASSERT_TRUE(made);
  plantLock(setup, Clock::system().now() - 60s);
  const std::string lock = setup.dir() + "/.lock";

  // Right after this store judged the planted lock stale, another waiter breaks it and takes the lock itself.
  int calls = 0;
  struct stat fresh{};
  auto store = storeAt(
      dir,
      [&] {
        // The store has already looked at the old lock when it asks for the time. Swapping the
        // file at this point means its verdict is about a lock that no longer exists. EXPECT is
        // used because ASSERT cannot return from a lambda that yields a value.
        if (calls++ == 0) {
          fs::remove(lock);
          std::ofstream(lock).close();
          EXPECT_EQ(::stat(lock.c_str(), &fresh), 0);
        }
        return Clock::system().now();
      },
      0.3);
  auto added = store.add(made->workgroupId, kOwner, {member("b")});
  // The fresh lock is never released, so a correct add can only run out of its 0.3 seconds.
  // Success would mean that the store had removed a lock it never judged.
  ASSERT_FALSE(added) << "both would hold the lock";
  EXPECT_EQ(added.error(), failure(BusWorkgroupError::lockBusy()));
  struct stat after{};
  ASSERT_EQ(::stat(lock.c_str(), &after), 0) << "the other holder's lock stays";
  // The same inode shows that this is the very file the other waiter made, not one removed and
  // made again.
  EXPECT_EQ(after.st_ino, fresh.st_ino);
  EXPECT_EQ(store.read(made->workgroupId)->members.size(), 2u);
  EXPECT_EQ(strayNames(store), std::vector<std::string>{".lock"});
}

TEST(BusWorkgroupStore, ConcurrentAddsAcrossProcessesWithStaleLocksLoseNoMember) {
  TempDir dir;
  const std::string run = (dir.path() / "run").string();
  // The wait is long because eight joins per group compete for one lock that is also blocked by
  // abandoned files again and again.
  BusWorkgroupStore store(run, [] { return Clock::system().now(); }, 12);
  std::vector<std::string> groups;
  for (int i = 0; i < 4; ++i) {
    auto made = store.create(member("owner"), {member("seed")});
    ASSERT_TRUE(made);
    groups.push_back(made->workgroupId);
  }

  // Abandoned locks keep appearing while both processes work: each is broken as stale by some waiter.
  std::atomic<bool> planting = true;
  std::jthread planter([&] {
    while (planting) {
      const std::string path = store.dir() + "/.lock";
      // O_EXCL makes the planter create a lock only while there is none, so it never takes over a
      // held one.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        // One second after the epoch is old enough for any waiter to judge the lock stale at once.
        const timespec old[2] = {{1, 0}, {1, 0}};
        ::futimens(fd, old);
        ::close(fd);
      }
      std::this_thread::sleep_for(3ms);
    }
  });

  std::vector<std::string> args{"wg-join", run, "peer"};
  args.insert(args.end(), groups.begin(), groups.end());
  test::PeerProcess peer(args);
  std::vector<std::jthread> threads;
  std::atomic<int> failures = 0;
  for (int n = 0; n < 4; ++n) {
    threads.emplace_back([&, n] {
      for (const std::string& id : groups) {
        // Each add reads the group, extends it and writes it back. If two ran at once, the later
        // write would drop the other's member, which the check of sessions below would reveal.
        if (!store.add(id, kOwner, {member("here-" + std::to_string(n))})) ++failures;
      }
    });
  }
  // Destroying a jthread joins it, so all local adds have ended after this line.
  threads.clear();
  EXPECT_EQ(peer.nextLine(std::chrono::seconds(60)), "done");
  // The planter watches this flag and not a stop token, so the flag must be cleared before the
  // join or the join would never return.
  planting = false;
  planter.join();
  EXPECT_EQ(failures, 0);

  for (const std::string& id : groups) {
    const auto group = store.read(id);
    ASSERT_TRUE(group) << id;
    std::set<std::string> sessions;
    for (const auto& m : group->members) sessions.insert(m.sessionId);
    // The owner, "seed", four sessions from here and four from the peer make ten, well under the
    // limit of sixteen, so no add may fail for lack of room.
    EXPECT_EQ(sessions.size(), 10u) << id;
    for (const std::string tag : {"here", "peer"}) {
      for (int n = 0; n < 4; ++n) EXPECT_TRUE(sessions.contains(tag + "-" + std::to_string(n))) << id << " " << tag;
    }
  }
}

TEST(BusWorkgroupStore, FailedSaveKeepsTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  auto store = storeAt(dir);
  auto made = store.create(member("owner"), {member("a")});
  ASSERT_TRUE(made);
  const std::string path = store.dir() + "/" + made->workgroupId + ".json";
  const std::string before = fileText(path);

  test::PeerProcess capped({"wg-add-capped", (dir.path() / "run").string(), made->workgroupId});
  const auto line = capped.nextLine();
  ASSERT_TRUE(line);
  // The temporary file sits in the store's folder under a hidden name that begins with the group
  // id. The part between id and `.tmp` is not known to the test, so only the two ends of the
  // message are compared.
  EXPECT_TRUE(line->starts_with("error io(\"" + store.dir() + "/." + made->workgroupId + ".")) << *line;
  EXPECT_TRUE(line->ends_with(".tmp: write failed\")")) << *line;
  // The new text goes to the temporary file first, so a write that fails there never reaches the
  // group file.
  EXPECT_EQ(fileText(path), before);
  EXPECT_TRUE(strayNames(store).empty());
}

}  // namespace
}  // namespace quv
