// Kept members and restart records in a temporary home: the JSON form, saving, loading, taking, merging, the
// cut-off run and the restart notice, and a writer killed mid-write.
#include "engine/workgroups/workgroup_back_records.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "engine/base/clock.h"
#include "support/temp_dir.h"

namespace quv::workgroup_back {
namespace {

// The resume id is derived from the name, so kept("a") resumes as "S-a"; two calls with the same
// name differ only by folder or model.
Kept kept(const std::string& name, const std::string& dir = "/w/x", const std::string& model = "") {
  return Kept{{"tester", dir, name, model}, "S-" + name};
}

TEST(WorkgroupBackRecords, JSONForm) {
  // Covers what the reader tolerates: "\/a" is read as /a, a Model that is a number becomes an
  // empty model, and the unknown key X is ignored.
  const std::string text = R"([{"Role":"r","Dir":"\/a","Name":"n","Resume":"s"},{"Role":"r","Dir":"d","Name":"m","Resume":"t","Model":7,"X":1}])";
  test::TempDir home;
  const auto dir = restartDir(home.path());
  EXPECT_EQ(dir, home.path() / ".quv/workgroup");
  home.write(".quv/workgroup/members-O.json", text);
  auto loaded = loadMembers(dir, "O");
  ASSERT_TRUE(loaded) << loaded.error().describe();
  EXPECT_EQ(*loaded, (std::vector<Kept>{{{"r", "/a", "n", ""}, "s"}, {{"r", "d", "m", ""}, "t"}}));
  // Without "Resume" the whole list fails, and the file stays.
  home.write(".quv/workgroup/members-O.json", R"([{"Role":"r","Dir":"d","Name":"n"}])");
  EXPECT_FALSE(loadMembers(dir, "O"));
  // Loading again still fails, which shows the file was not deleted: a missing file would load as
  // an empty list instead of an error.
  EXPECT_FALSE(loadMembers(dir, "O"));

  ASSERT_TRUE(saveMembers(dir, "O", {kept("a", "/w/a", "m1")}));
  // The written form has its keys in alphabetical order and its slashes escaped, so this exact
  // comparison breaks if either changes.
  EXPECT_EQ(home.read(".quv/workgroup/members-O.json"),
            R"([{"Dir":"\/w\/a","Model":"m1","Name":"a","Resume":"S-a","Role":"tester"}])");
  // Folder and file are open to their owner alone.
  EXPECT_EQ(test::modeOf(dir), 0700u);
  EXPECT_EQ(test::modeOf(dir / "members-O.json"), 0600u);
}

TEST(WorkgroupBackRecords, SaveLoadRemoveAndTake) {
  test::TempDir home;
  const auto dir = restartDir(home.path());
  // A missing file counts as an empty list, not as a failure.
  EXPECT_EQ(loadMembers(dir, "O").value(), std::vector<Kept>{});
  ASSERT_TRUE(saveMembers(dir, "O", {}));  // nothing there: nothing happens
  EXPECT_FALSE(std::filesystem::exists(dir / "members-O.json"));
  ASSERT_TRUE(saveMembers(dir, "O", {kept("a"), kept("b")}));
  EXPECT_EQ(loadMembers(dir, "O").value().size(), 2u);
  // Saving an empty list over an existing file deletes it, so no file is left holding an empty
  // list.
  ASSERT_TRUE(saveMembers(dir, "O", {}));
  EXPECT_FALSE(std::filesystem::exists(dir / "members-O.json"));
  // The tag is the last path component.
  ASSERT_TRUE(saveMembers(dir, "x/y/O2", {kept("a")}));
  EXPECT_TRUE(std::filesystem::exists(dir / "members-O2.json"));
  ASSERT_TRUE(removeMembers(dir, "O2"));
  // Removing a list that is already gone still succeeds, so callers need not check first.
  ASSERT_TRUE(removeMembers(dir, "O2"));
  // Empty orchestrator texts do nothing.
  ASSERT_TRUE(saveMembers(dir, "", {kept("a")}));
  ASSERT_TRUE(saveRestart(dir, "", {kept("a")}));
  // The folder is wholly empty here, so the earlier saves also left no temporary files behind.
  EXPECT_EQ(test::namesIn(dir), std::vector<std::string>{});

  ASSERT_TRUE(saveRestart(dir, "O", {kept("r")}));
  ASSERT_TRUE(saveRestart(dir, "O", {}));  // an earlier record stays
  EXPECT_EQ(test::modeOf(dir / "restart-O.json"), 0600u);
  // Taking reads the record and deletes it in one call, which is why the next take finds an empty
  // list.
  EXPECT_EQ(takeRestart(dir, "O").value(), std::vector<Kept>{kept("r")});
  EXPECT_EQ(takeRestart(dir, "O").value(), std::vector<Kept>{});
  // A corrupt record fails once and is gone.
  home.write(".quv/workgroup/restart-O.json", "[{");
  EXPECT_FALSE(takeRestart(dir, "O"));
  EXPECT_EQ(takeRestart(dir, "O").value(), std::vector<Kept>{});
}

TEST(WorkgroupBackRecords, Merge) {
  const Kept b2 = kept("b", "/elsewhere");
  // The first list wins: its b stays with its own folder, b2 is dropped although its folder
  // differs, and only c is appended.
  EXPECT_EQ(merge({kept("a"), kept("b")}, {b2, kept("c")}), (std::vector<Kept>{kept("a"), kept("b"), kept("c")}));
  // Entries are compared with the first list and not with each other, so a repeat inside the
  // second list survives.
  EXPECT_EQ(merge({}, {kept("c"), kept("c")}), (std::vector<Kept>{kept("c"), kept("c")}));
}

SessionEvent event(SessionEvent::Kind kind, std::vector<Block> blocks = {}) {
  SessionEvent e;
  e.type = kind;
  // Blocks stay unset for events made without them, rather than being set to an empty list.
  if (!blocks.empty()) e.blocks = std::move(blocks);
  return e;
}

TEST(WorkgroupBackRecords, EndedMidRun) {
  using K = SessionEvent::Kind;
  const Block text = TextBlock{"hi"};
  ToolUseBlock use;
  use.id = "t1";
  use.name = "Bash";
  const Block tool = use;
  struct Case {
    std::vector<SessionEvent> events;
    bool cut;
  };
  // A run counts as cut off when its last user or assistant event is a user message or an
  // assistant message with a tool call, and no result follows. Events such as compact, taskStarted
  // and permission don't settle it: in the last row the tool call still decides, so the answer is
  // true.
  const std::vector<Case> cases = {
      {{event(K::header), event(K::assistant, {text})}, false},
      {{event(K::user), event(K::assistant, {text, tool})}, true},
      {{event(K::user)}, true},
      {{event(K::user), event(K::compact)}, true},
      {{event(K::assistant, {tool}), event(K::result)}, false},
      {{event(K::user), event(K::result)}, false},
      {{event(K::header), event(K::systemInit)}, false},
      {{}, false},
      {{event(K::assistant, {tool}), event(K::taskStarted), event(K::permission)}, true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(endedMidRun(cases[i].events), cases[i].cut) << i;
}

TEST(WorkgroupBackRecords, ResumedText) {
  EXPECT_EQ(resumedText(2, {}, {}), "워크그룹: 백그라운드 담당 2명이 자기 세션으로 다시 시작했습니다");
  // Each optional part appears only when its list has entries; names of continued runs are joined
  // with ", " and failures with "; ".
  EXPECT_EQ(resumedText(1, {"devops (gone)", "x (y)"}, {"tester", "planner"}),
            "워크그룹: 백그라운드 담당 1명이 자기 세션으로 다시 시작했습니다 · 끊긴 실행을 이어 가는 담당: tester, "
            "planner · 시작하지 못함: devops (gone); x (y)");
}

// A child rewrites the list without pause, alternating two lists, and is killed at a random moment: the file
// then holds one list or the other, whole.
TEST(WorkgroupBackRecords, KilledWriterLeavesAWholeList) {
  test::TempDir home;
  const auto dir = restartDir(home.path());
  const std::vector<Kept> small = {kept("a")};
  std::vector<Kept> large;
  // 200 entries with paths of over 100 characters make a file of more than 20,000 bytes, so a kill
  // has a fair chance of landing during a write.
  for (int i = 0; i < 200; ++i) large.push_back(kept("member-" + std::to_string(i), "/w/" + std::string(100, 'x')));
  ASSERT_TRUE(saveMembers(dir, "O", small));
  for (int round = 0; round < 100; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no exit, so the child never returns into the test framework; only the kill
      // ends it.
      for (int i = 0;; ++i) (void)saveMembers(dir, "O", i % 2 ? small : large);
    }
    // The delay is spread by the round number rather than drawn at random: round 0 waits 200 µs,
    // round 1 waits 337 µs, and none reaches 3200 µs.
    sleepFor(std::chrono::microseconds(200 + (round * 137) % 3000), {});
    ::kill(child, SIGKILL);
    // Reaping the child first guarantees that it has stopped writing before the list is read.
    int status = 0;
    ::waitpid(child, &status, 0);
    auto loaded = loadMembers(dir, "O");
    ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error().describe();
    EXPECT_TRUE(*loaded == small || *loaded == large) << "round " << round;
  }
}

}  // namespace
}  // namespace quv::workgroup_back
