/*
 * Opens, selects and lists sessions in an app model over a real session store in a temporary home,
 * then checks the published state, the logged calls and how often transcripts were read. Opening
 * takes the session's lock and selects it at once, while its transcript arrives from a read that
 * finishes later, so the tests pump until it is shown before looking at the text. A read gate
 * stops a chosen read midway, which lets selections, edits and file changes overtake it. Further
 * cases cover the cache of read transcripts, sessions locked elsewhere, and a running session that
 * keeps its transcript without any read.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../session_fixture.h"
#include "core/workspace/early_session_listing.h"
#include "engine/policy/prompts/persona.h"
#include "engine/session/session_locks.h"

namespace quv::app {
namespace {

using test::ModelFixture;
using test::ReadGate;
using Texts = std::vector<std::string>;

// Compared whole, both as the notice and as the argument of the mirrored call, so it has to match
// the model's wording exactly.
const std::string inUseText =
    "이 세션은 다른 quv-mac이 쓰고 있어 열지 않았습니다. 그쪽에서 이어 가거나, 세션 목록의 \"복사해 이어 가기\"로 "
    "복사본에서 이어 가세요.";

// Returns the ids in creation order, with folders named p0, p1 and so on. The tests call it before
// the model is made, so the model's first listing already has these sessions.
std::vector<std::string> makeSessions(ModelFixture& f, int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back(f.newSession("p" + std::to_string(i)).id);
  return ids;
}

bool isOpen(const ModelFixture& f, const std::string& id) {
  const auto& open = *f.model->state().openIDs;
  return std::ranges::find(open, id) != open.end();
}

// Both sides of the limit: with 9 open, ids[9] becomes the tenth and is selected and locked; with
// 10 open, ids[10] is refused and the open list stays as it was.
TEST(SessionOpen, TheLimitRefusesTheEleventh) {
  for (const int already : {9, 10}) {
    SCOPED_TRACE(already);
    ModelFixture f;
    const auto ids = makeSessions(f, already + 1);
    AppModel& model = f.make();
    // No pumping between the opens: the open list grows inside the call and does not wait for the
    // transcript reads.
    for (int i = 0; i < already; ++i) model.openSession(ids[i]);
    const auto before = *f.s().openIDs;
    ASSERT_EQ(before.size(), static_cast<std::size_t>(already));
    model.openSession(ids[already]);
    if (already == 10) {
      EXPECT_EQ(*f.s().notice, "열린 세션은 10개까지입니다. 다른 세션을 닫은 뒤 여세요.");
      EXPECT_EQ(*f.s().openIDs, before);
      // A refused open must not leave the lock behind, or the session would look in use to others.
      EXPECT_FALSE(f.s().locks->isHeld(ids[already]));
    } else {
      EXPECT_EQ(*f.s().notice, std::nullopt);
      EXPECT_TRUE(isOpen(f, ids[already]));
      EXPECT_EQ(*f.s().selectedID, ids[already]);
      EXPECT_TRUE(f.s().locks->isHeld(ids[already]));
    }
    // Lets the read of the last accepted open land before the fixture goes; the result is not
    // checked.
    test::shown(f);
  }
}

TEST(SessionOpen, OpensTakesTheLockAndOnlyReselectsAnOpenSession) {
  ModelFixture f;
  const auto ids = makeSessions(f, 2);
  AppModel& model = f.make();
  model.openSession(ids[0]);
  // Checked before any turn is pumped, so these calls were all made by the time openSession
  // returned, in this order. The filters are prefixes: "timing: session.open" finds "timing:
  // session.open_sync".
  EXPECT_EQ(f.setup.log->only({"timing: session.open", "loops.", "dispatch.", "mcp.refresh", "account.warm"}),
            (Texts{"dispatch.updateDispatchSession", "mcp.refreshProjectMCP(" + (f.t->home.path() / "p0").string() + ")",
                   "account.warmWrapper", "timing: session.open_sync", "loops.resumeBack(" + ids[0] + ",restart)",
                   "loops.resumeSolo(" + ids[0] + ")"}));
  EXPECT_TRUE(f.s().locks->isHeld(ids[0]));
  model.openSession(ids[1]);
  ASSERT_TRUE(test::shown(f));

  // Already open: only the selection moves.
  f.setup.log->clear();
  model.openSession(ids[0]);
  EXPECT_EQ(*f.s().selectedID, ids[0]);
  EXPECT_EQ(*f.s().openIDs, (Texts{ids[0], ids[1]}));
  EXPECT_TRUE(f.setup.log->only({"timing: session.open", "loops."}).empty());

  // Not listed: nothing at all.
  f.setup.log->clear();
  f.changed.clear();
  // A well-formed id that no session has. Even the change signals must stay silent, which is why
  // they are cleared together with the log.
  model.openSession("00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(*f.s().selectedID, ids[0]);
  EXPECT_EQ(*f.s().notice, std::nullopt);
  EXPECT_TRUE(f.changed.empty());
  EXPECT_TRUE(f.setup.log->calls().empty());
}

// Holds a session's lock from a child process (flock(1)) until it goes.
class LockingChild {
 public:
  // Two pipes tie the child to this object: one is its standard input, which keeps cat alive until
  // the destructor closes it, the other brings back the "y" that is echoed only after the lock is
  // taken. A failure leaves locked() false instead of throwing, so callers have to check it.
  explicit LockingChild(const std::filesystem::path& lockFile) {
    int toChild[2];
    int fromChild[2];
    // Close-on-exec matters here: the child keeps just the copies made on 0 and 1. If it inherited
    // the write end of its own input, cat would never see the end of file and the destructor would
    // wait forever.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    const std::string file = lockFile.string();
    // With -n a lock already taken makes flock fail at once, without a "y", instead of blocking
    // the test. The exec puts cat in the shell's place, so the command ends as soon as its input
    // closes.
    std::vector<std::string> args{"flock", "-x", "-n", file, "sh", "-c", "echo y; exec cat"};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay alive and unchanged until the
    // spawn call returns.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "flock", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    done_ = toChild[1];
    char byte = 0;
    // Blocks until the child reports. The parent has closed its own copy of the write end, so a
    // child that dies without the lock gives a read of 0 bytes and not a hang.
    locked_ = pid_ > 0 && ::read(fromChild[0], &byte, 1) == 1 && byte == 'y';
    ::close(fromChild[0]);
  }
  ~LockingChild() {
    ::close(done_);  // cat ends, and the lock goes with the process
    // Has to come after the close: cat runs until its input ends, so waiting first would deadlock.
    // Once the wait returns, the lock can be taken by others.
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  // The write end of the child's input; closing it is what ends the child.
  int done_ = -1;
  bool locked_ = false;
};

// A second lock table in the same process must shut the model out just as another process does, so
// both holders run through the same checks.
TEST(SessionOpen, ASessionHeldElsewhereIsNotOpened) {
  for (const bool byChild : {false, true}) {
    SCOPED_TRACE(byChild ? "another process" : "another lock table");
    ModelFixture f;
    const auto ids = makeSessions(f, 1);
    const std::string& id = ids[0];
    std::unique_ptr<SessionLocks> otherLocks;
    std::unique_ptr<LockingChild> child;
    if (byChild) {
      child = std::make_unique<LockingChild>(*SessionStore(f.t->env.paths.dataRoot).lockPath(id));
      ASSERT_TRUE(child->locked());
    } else {
      otherLocks = std::make_unique<SessionLocks>(SessionStore(f.t->env.paths.dataRoot));
      ASSERT_TRUE(otherLocks->acquire(id));
    }
    AppModel& model = f.make();
    EXPECT_TRUE(f.s().sessionsInUse->contains(id));  // the listing marks it already
    // Wiped so that the check after the refused open proves that the refusal itself sets the mark,
    // not the earlier listing.
    f.s().sessionsInUse = StringSet{};
    f.setup.log->clear();

    model.openSession(id);
    EXPECT_EQ(*f.s().notice, inUseText);
    EXPECT_EQ(f.setup.log->only({"remote.remoteNotice"}), (Texts{"remote.remoteNotice(" + inUseText + ")"}));
    EXPECT_TRUE(f.s().sessionsInUse->contains(id));
    EXPECT_TRUE(f.s().openIDs->empty());
    EXPECT_EQ(*f.s().selectedID, std::nullopt);
    // The refusal comes before the timed part of opening, so no open is logged.
    EXPECT_TRUE(f.setup.log->only({"timing: session.open"}).empty());
  }
}

// The program's launch lists the sessions on a thread before the model exists: the model then shows that
// listing as it would have listed itself (with the one held elsewhere marked) and keeps its store. A listing
// of another data folder is not taken.
TEST(SessionOpen, TheLaunchShowsTheEarlyListingAsItsOwn) {
  enum class Early { none, same, other };
  for (const Early early : {Early::none, Early::same, Early::other}) {
    SCOPED_TRACE(static_cast<int>(early));
    ModelFixture f;
    const auto ids = makeSessions(f, 3);
    SessionLocks otherLocks{SessionStore(f.t->env.paths.dataRoot)};
    // Taken before the early listing starts, so that listing can already find ids[1] held.
    ASSERT_TRUE(otherLocks.acquire(ids[1]));
    if (early != Early::none) {
      const auto root = early == Early::same ? f.t->env.paths.dataRoot : f.t->home.path() / "elsewhere";
      f.t->env.earlyListing = EarlySessionListing::start(root);
    }
    f.make();
    // The model takes the listing out of the environment in all three cases, also when it belongs
    // to another folder and is not used.
    EXPECT_EQ(f.t->env.earlyListing, nullptr);
    EXPECT_EQ(*f.s().sessions, SessionStore(f.t->env.paths.dataRoot).list());
    EXPECT_EQ(*f.s().sessionsInUse, StringSet{ids[1]});

    // The listings after the launch find the metas already decoded in the store's cache.
    const std::uint64_t decoded = f.s().workspace->store().metaCache().decodes();
    // Listing again must leave the decode count where it was; a rise would mean that metas were
    // decoded a second time.
    f.model->reloadSessions();
    EXPECT_EQ(f.s().workspace->store().metaCache().decodes(), decoded);
  }
}

// A listing after the launch (a send, a run's end, a rename) does not wait on the GUI thread for the system's
// table of file locks: the sessions still listed keep their marks, one no longer listed loses its mark at once,
// and the sessions held elsewhere are marked (or unmarked) once a worker has read the table.
TEST(SessionOpen, LaterListingsMarkTheSessionsHeldElsewhereOnceTheLockTableIsRead) {
  ModelFixture f;
  const auto ids = makeSessions(f, 3);
  AppModel& model = f.make();
  EXPECT_TRUE(f.s().sessionsInUse->empty());

  SessionLocks otherLocks{SessionStore(f.t->env.paths.dataRoot)};
  ASSERT_TRUE(otherLocks.acquire(ids[1]));
  // Seeded with two marks that are wrong in different ways: ids[2] is listed but held by nobody,
  // the other id is not listed. The reload drops the unlisted one at once, and the table read then
  // replaces ids[2] with ids[1].
  f.s().sessionsInUse = StringSet{ids[2], "0a0a0a0a-0000-4000-8000-00000000gone"};
  model.reloadSessions();
  EXPECT_EQ(*f.s().sessionsInUse, StringSet{ids[2]});  // kept until the table is read; the unlisted one goes
  ASSERT_TRUE(test::pumpUntil([&] { return f.s().sessionsInUse->contains(ids[1]); }));
  EXPECT_EQ(*f.s().sessionsInUse, StringSet{ids[1]});

  // The holder moves from ids[1] to ids[0], so the marks must stay {ids[1]} right after the reload
  // and become {ids[0]} once the table is read.
  otherLocks.release(ids[1]);
  ASSERT_TRUE(otherLocks.acquire(ids[0]));
  model.reloadSessions();
  EXPECT_EQ(*f.s().sessionsInUse, StringSet{ids[1]});
  ASSERT_TRUE(test::pumpUntil([&] { return !f.s().sessionsInUse->contains(ids[1]); }));
  EXPECT_EQ(*f.s().sessionsInUse, StringSet{ids[0]});
}

// Leaving a session puts its transcript back in the cache only if it still equals what was read.
// Otherwise the entry goes and the next showing reads the file.
TEST(SessionReads, AShownReadGoesBackToTheCacheOnlyWhenNothingChangedIt) {
  ModelFixture f;
  const auto ids = makeSessions(f, 2);
  const std::string a = ids[0], b = ids[1];
  test::say(f, a, "hello A");
  AppModel& model = f.make();
  model.openSession(a);
  ASSERT_TRUE(test::shown(f));
  model.openSession(b);
  ASSERT_TRUE(test::shown(f));
  // Back and forth, each showing of A comes from the cache with A's whole transcript.
  for (int round = 0; round < 3; ++round) {
    model.setSelectedID(a);
    EXPECT_FALSE(model.isOpening());
    EXPECT_EQ(test::texts(*f.s().transcript), Texts{"hello A"});
    model.setSelectedID(b);
  }
  // One read for each of the two opens; the six selections in the loop added none.
  EXPECT_EQ(test::reads(f), 2);

  // A row added while A is shown is not in A's file: leaving A drops the entry, and A is read again.
  model.setSelectedID(a);
  model.noteStuck("Bash", "/tmp/report", a);
  model.setSelectedID(b);
  EXPECT_FALSE(f.s().readChats.contains(a));
  model.setSelectedID(a);
  ASSERT_TRUE(test::shown(f));
  EXPECT_EQ(test::reads(f), 3);
  EXPECT_EQ(test::texts(*f.s().transcript), Texts{"hello A"});
}

TEST(SessionReads, UnchangedTranscriptsComeFromTheCache) {
  ModelFixture f;
  const auto ids = makeSessions(f, 2);
  const std::string a = ids[0], b = ids[1];
  test::say(f, a, "hello A");
  test::say(f, b, "hello B");
  AppModel& model = f.make();
  model.openSession(a);
  // Checked before pumping: the session is selected but its read has not landed, so the transcript
  // is empty and the model says it is opening.
  EXPECT_TRUE(model.isOpening());
  EXPECT_TRUE(f.s().transcript->items().empty());
  ASSERT_TRUE(test::shown(f));
  EXPECT_EQ(test::texts(*f.s().transcript), Texts{"hello A"});
  model.openSession(b);
  ASSERT_TRUE(test::shown(f));
  EXPECT_EQ(test::texts(*f.s().transcript), Texts{"hello B"});
  EXPECT_EQ(test::reads(f), 2);

  model.setSelectedID(a);
  EXPECT_FALSE(model.isOpening());  // shown at once
  EXPECT_EQ(test::texts(*f.s().transcript), Texts{"hello A"});
  EXPECT_EQ(test::reads(f), 2);
  // The order runs from least to most recently shown. The reads left it at a, b; showing A from
  // the cache moved A to the end.
  EXPECT_EQ(f.s().readOrder, (Texts{b, a}));

  model.setSelectedID(b);
  // Written to A's file behind the cached copy while B is shown. The copy no longer matches the
  // file, so selecting A has to read again, the third read.
  test::say(f, a, "more for A");
  model.setSelectedID(a);
  EXPECT_TRUE(model.isOpening());
  ASSERT_TRUE(test::shown(f));
  EXPECT_EQ(test::reads(f), 3);
  EXPECT_EQ(test::texts(*f.s().transcript), (Texts{"hello A", "more for A"}));
}

// A's read is stopped at the gate while B is opened and shown. When it finishes at last, it must
// leave no trace in the transcript, the personas or the cache.
TEST(SessionReads, AReadOvertakenBySelectionPublishesNothing) {
  ModelFixture f;
  const auto ids = makeSessions(f, 2);
  const std::string a = ids[0], b = ids[1];
  test::say(f, a, "hello A");
  test::say(f, b, "hello B");
  AppModel& model = f.make();
  ReadGate gate;
  gate.hold(a);
  f.s().readGate = gate.gate();
  model.openSession(a);
  // Makes sure A's read is really under way before B is opened; otherwise the test might not
  // exercise an overtaken read at all.
  ASSERT_TRUE(gate.waitEntered());
  model.openSession(b);
  ASSERT_TRUE(test::shown(f));
  gate.release();
  // The overtaken read still counts, so two means both have finished. The extra turns after it
  // give a wrong late publish the chance to show.
  ASSERT_TRUE(test::pumpUntil([&] { return test::reads(f) == 2; }));
  test::pumpTurns(5);
  EXPECT_EQ(test::texts(*f.s().transcript), Texts{"hello B"});
  EXPECT_FALSE(f.s().personas->contains(a));
  EXPECT_FALSE(f.s().readChats.contains(a));
  EXPECT_EQ(*f.s().loadingSession, std::nullopt);
}

TEST(SessionReads, AnEditDuringTheReadKeepsTheLiveTranscript) {
  ModelFixture f;
  const std::string a = makeSessions(f, 1)[0];
  test::say(f, a, "hello A");
  const std::string names = persona::names();
  // Takes the first name of the comma-separated list, so the stored persona is a valid one
  // whatever the list holds. With a single name, find returns npos and substr gives the whole
  // string.
  const std::string chosen = names.substr(0, names.find(','));
  ASSERT_TRUE(SessionStore(f.t->env.paths.dataRoot).append(SessionEvent::persona(chosen), a));
  AppModel& model = f.make();
  ReadGate gate;
  gate.hold(a);
  f.s().readGate = gate.gate();
  model.openSession(a);
  ASSERT_TRUE(gate.waitEntered());
  // Changes the live transcript while the file's content is still on its way, so the landing read
  // has something it must not overwrite.
  model.editTranscript(a, [](ChatTranscript& t) { t.addNotice("live"); });
  f.setup.log->clear();
  gate.release();
  ASSERT_TRUE(test::shown(f));
  // Only the transcript of the read is set aside. Its persona and its usage are still taken over,
  // and the read still enters the cache.
  EXPECT_EQ(test::texts(*f.s().transcript), Texts{"live"});
  EXPECT_EQ(f.s().personas->at(a), chosen);
  EXPECT_EQ(f.setup.log->only({"account.addLiveUsage"}), Texts{"account.addLiveUsage(" + a + ")"});
  EXPECT_TRUE(f.s().readChats.contains(a));
}

// Eight sessions stay under the limit of ten open ones, so only the cache's own limit of six is at
// work.
TEST(SessionReads, TheCacheKeepsTheSixMostRecent) {
  ModelFixture f;
  const auto ids = makeSessions(f, 8);
  AppModel& model = f.make();
  for (int i = 0; i < 7; ++i) {
    model.openSession(ids[i]);
    ASSERT_TRUE(test::shown(f));
  }
  // The seventh read pushed out ids[0], the one shown longest ago.
  EXPECT_EQ(f.s().readOrder, (Texts{ids[1], ids[2], ids[3], ids[4], ids[5], ids[6]}));
  EXPECT_FALSE(f.s().readChats.contains(ids[0]));
  EXPECT_EQ(f.s().readChats.size(), 6u);

  model.setSelectedID(ids[1]);  // from the cache: now the most recent
  EXPECT_EQ(f.s().readOrder.back(), ids[1]);
  model.openSession(ids[7]);
  ASSERT_TRUE(test::shown(f));
  // Showing ids[1] made the order 2, 3, 4, 5, 6, 1, so opening ids[7] drops ids[2]. Dropping by
  // first read would have lost ids[1] instead.
  EXPECT_EQ(f.s().readOrder, (Texts{ids[3], ids[4], ids[5], ids[6], ids[1], ids[7]}));
  // One read for each of the eight opens; the showing of ids[1] from the cache added none.
  EXPECT_EQ(test::reads(f), 8);
}

TEST(SessionReads, ChangedOrMissingTranscriptsAreShownButNotCached) {
  ModelFixture f;
  const auto ids = makeSessions(f, 2);
  const std::string changing = ids[0], missing = ids[1];
  test::say(f, changing, "first");
  std::filesystem::remove(*SessionStore(f.t->env.paths.dataRoot).transcriptPath(missing));
  AppModel& model = f.make();
  ReadGate gate;
  gate.hold(changing);
  // The callback appends to the file in the middle of the read. The gate is released before the
  // open, so the read runs the callback without being stopped there.
  f.s().readGate = gate.gate([&] { test::say(f, changing, "while reading"); });
  gate.release();

  model.openSession(changing);
  ASSERT_TRUE(test::shown(f));
  EXPECT_EQ(test::texts(*f.s().transcript), (Texts{"first", "while reading"}));
  // The text shown is complete, but the file changed during its read, so the result cannot be
  // vouched for as a copy of the file and stays out of the cache.
  EXPECT_FALSE(f.s().readChats.contains(changing));

  model.openSession(missing);
  ASSERT_TRUE(test::shown(f));
  // A session without a transcript file opens as an empty chat and is not cached either.
  EXPECT_TRUE(f.s().transcript->items().empty());
  EXPECT_FALSE(f.s().readChats.contains(missing));
  EXPECT_TRUE(f.s().readOrder.empty());
}

// While a session runs, its transcript can be ahead of its file. Leaving it therefore parks the
// live transcript with the run, and coming back takes that one, not the cache or the file.
TEST(SessionReads, ARunningSessionIsParkedAndTakenBackWithoutARead) {
  ModelFixture f;
  const auto ids = makeSessions(f, 2);
  const std::string a = ids[0], b = ids[1];
  test::say(f, a, "hello A");
  AppModel& model = f.make();
  model.openSession(a);
  ASSERT_TRUE(test::shown(f));
  // A bare run entered into the model's table by hand: being listed there is enough for the
  // session to count as running, with no engine behind it.
  auto run = std::make_shared<SessionRun>(a, f.t->clock->now());
  f.s().runs.modify([&](auto& runs) { runs[a] = run; });
  model.editTranscript(a, [](ChatTranscript& t) { t.addNotice("before leaving"); });

  model.openSession(b);
  ASSERT_TRUE(run->parked);
  ASSERT_TRUE(test::shown(f));
  // The session is not shown now, so this edit has to reach the parked transcript.
  model.editTranscript(a, [](ChatTranscript& t) { t.addNotice("while away"); });
  test::say(f, a, "on disk meanwhile");  // the file changed too: the cache must not be used
  f.setup.log->clear();

  model.setSelectedID(a);
  EXPECT_FALSE(model.isOpening());
  // Both edits are there and the row written to disk is not, which shows that neither the file nor
  // the cached read was used.
  EXPECT_EQ(test::texts(*f.s().transcript), (Texts{"hello A", "before leaving", "while away"}));
  EXPECT_FALSE(run->parked);
  EXPECT_EQ(f.setup.log->only({"account.refreshUsage"}), Texts{"account.refreshUsage"});
  test::pumpTurns(5);
  // The log was cleared after the earlier reads, so zero means that coming back started none, even
  // after a few more turns.
  EXPECT_EQ(test::reads(f), 0);
}

}  // namespace
}  // namespace quv::app
