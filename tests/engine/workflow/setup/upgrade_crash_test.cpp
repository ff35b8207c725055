// An approved upgrade killed before and after each file goes in place, and at a few random moments during its
// writes: the project record is never cut, and the next upgrade run leaves no temporary file of a workflow
// writer in the work tree.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/workflow/pack/workflow_record.h"
#include "support/temp_dir.h"
#include "upgrade_fixture.h"
#include "ready_child.h"

extern char** environ;

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;

// The upgrade writer program, up for the whole test: it seals its pack once and forks a child per job.
class UpgradeWriter {
 public:
  UpgradeWriter() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(QUV_UPGRADE_WRITER_PATH), nullptr};
    if (::posix_spawn(&pid_, QUV_UPGRADE_WRITER_PATH, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    jobs_ = ::fdopen(in[1], "w");
    answers_ = ::fdopen(out[0], "r");
  }
  ~UpgradeWriter() {
    if (jobs_ != nullptr) std::fclose(jobs_);
    if (answers_ != nullptr) std::fclose(answers_);
    if (pid_ > 0) test::waitForChild(pid_);
  }

  struct Done {
    std::string status;  // the exit code, or "killed"
    long micros = 0;     // from its first write to its end
  };
  // One upgrade in `dir`, killed at the kill point `point` (-1: none), or `delay` microseconds after its first
  // write (-1: never).
  Done run(const fs::path& dir, long point, long delay) {
    std::fprintf(jobs_, "%ld %ld %s\n", point, delay, dir.c_str());
    std::fflush(jobs_);
    char line[256] = {};
    if (std::fgets(line, sizeof line, answers_) == nullptr) return {"(no answer)", 0};
    std::istringstream words(line);
    std::string done;
    Done out;
    words >> done >> out.status >> out.micros;
    return out;
  }

 private:
  pid_t pid_ = -1;
  FILE* jobs_ = nullptr;
  FILE* answers_ = nullptr;
};

TEST(UpgradeCrash, AKilledUpgradeLeavesNoTemporaryAfterTheNextRun) {
  const quv::test::TempDir installed;
  setup_test::installedRepository(installed);
  // The work tree without its git folder: the writer's git answers for itself.
  const auto copy = [&](const quv::test::TempDir& dir) {
    for (const auto& entry : fs::directory_iterator(installed.path())) {
      if (entry.path().filename() != ".git") fs::copy(entry.path(), dir.path() / entry.path().filename(), fs::copy_options::recursive);
    }
  };
  UpgradeWriter writer;

  quv::test::TempDir whole;
  copy(whole);
  const UpgradeWriter::Done timed = writer.run(whole.path(), -1, -1);
  ASSERT_EQ(timed.status, "0");
  const auto upgraded = WorkflowRecord::read(whole.path());
  ASSERT_TRUE(upgraded && *upgraded);
  EXPECT_EQ((*upgraded)->pack.version, "1.0.0+quv.2");

  // The run killed as `point` and `delay` say, by `by`, then judged; whether it was killed.
  std::atomic<int> run = 0;
  const auto killedRun = [&](UpgradeWriter& by, long point, long delay) {
    const int at = run++;
    quv::test::TempDir dir;
    copy(dir);
    const UpgradeWriter::Done done = by.run(dir.path(), point, delay);
    EXPECT_TRUE(WorkflowRecord::read(dir.path()).has_value()) << "run " << at << ": the record is cut";
    const std::string again = by.run(dir.path(), -1, -1).status;
    EXPECT_TRUE(again == "0" || again == "1") << "run " << at << ": " << again;
    EXPECT_EQ(test::leftoversIn(dir.path()), std::vector<std::string>{}) << "run " << at;
    return done.status == "killed";
  };
  // The kill points in order until the first the upgrade passes, which tells how many there are.
  std::atomic<int> kills = 0;
  long points = 0;
  for (; points < 1000; ++points) {
    SCOPED_TRACE("kill point " + std::to_string(points));
    if (!killedRun(writer, points, -1)) break;
    ++kills;
  }
  ASSERT_GE(points, 2);
  // The rest, a few at once: the points in turn, then a few at random moments, also while a file is written.
  struct Job {
    long point = -1;
    long delay = -1;
  };
  std::vector<Job> jobs;
  for (int i = kills; i < 200; ++i) jobs.push_back({i % points, -1});
  std::mt19937 random(197);
  std::uniform_int_distribution<long> delay(0, timed.micros + timed.micros / 5);
  for (int i = 0; i < 20; ++i) jobs.push_back({-1, delay(random)});
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      UpgradeWriter own;
      for (std::size_t i = next++; i < jobs.size(); i = next++) {
        SCOPED_TRACE("kill point " + std::to_string(jobs[i].point) + ", delay " + std::to_string(jobs[i].delay));
        const bool killed = killedRun(own, jobs[i].point, jobs[i].delay);
        if (killed) ++kills;
        EXPECT_TRUE(killed || jobs[i].point < 0);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_GE(kills, 200);
}

}  // namespace
}  // namespace quv::workflow
