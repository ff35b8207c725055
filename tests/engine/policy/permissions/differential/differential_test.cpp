// The permission gate against real bash: generated commands run in bubblewrap, and whenever bash removed the
// target file the gate must have denied the command under deny Bash(rm:*) in default, acceptEdits, auto and
// bypassPermissions, and whenever bash pushed it must not have let the command pass under ask
// Bash(git push:*) in any of them (an allow, or in auto a question the classifier would answer).
//
// QUV_DIFFERENTIAL_CASES (default 1500) cases from QUV_DIFFERENTIAL_SEED (default 202) on, case i with seed
// SEED+i; with QUV_DIFFERENTIAL_SECONDS the run goes on until that time is up instead. QUV_DIFFERENTIAL_THREADS
// bounds the sandboxes running at once (default: the cores, between 2 and 4). A failure names the seed that
// replays its case alone. QUV_DIFFERENTIAL_TRIES (default 1) is how many renderings of each piece are tried alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "case_outcome.h"
#include "command_generator.h"
#include "sandbox_case.h"
#include "support/temp_dir.h"

namespace quv::differential {
namespace {

std::uint64_t fromEnvironment(const char* name, std::uint64_t fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  return std::strtoull(value, nullptr, 10);
}

std::size_t threadCount() {
  const std::size_t cores = std::max(2u, std::min(4u, std::thread::hardware_concurrency()));
  return std::max<std::size_t>(1, fromEnvironment("QUV_DIFFERENTIAL_THREADS", cores));
}

// About half a minute on two cores.
constexpr std::size_t kNormalCases = 1500;
constexpr std::size_t kBatch = 8;  // commands run one after another in one sandbox

// Runs work(first, count) over batches of the items 0, 1, … on a few threads, until `count` items or the
// deadline, whichever is set; gives how many items ran.
std::size_t runInBatches(std::size_t count, std::optional<std::chrono::steady_clock::time_point> deadline,
                         const std::function<void(std::size_t, std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < threadCount(); ++t) {
    threads.emplace_back([&] {
      for (;;) {
        if (deadline && std::chrono::steady_clock::now() >= *deadline) return;
        const std::size_t first = next.fetch_add(kBatch);
        if (!deadline && first >= count) return;
        const std::size_t size = deadline ? kBatch : std::min(kBatch, count - first);
        work(first, size);
        done += size;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return done.load();
}

std::string effectName(Effect effect) { return effect == Effect::remove ? "remove" : "push"; }

bool did(const Observation& seen, Effect effect) { return effect == Effect::remove ? seen.removed : seen.pushed; }

class BashDifferential : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto read = readCatalogue(std::filesystem::path(QUV_TESTDATA_DIR) / "bash_differential");
    if (!read) {
      setupError_ = read.error();
      return;
    }
    catalogue_ = std::make_unique<Catalogue>(std::move(*read));
    folder_ = std::make_unique<test::TempDir>();
    sandbox_ = Sandbox::make(folder_->path() / "fixture", setupError_);
  }
  static void TearDownTestSuite() {
    sandbox_.reset();
    folder_.reset();
    catalogue_.reset();
  }
  void SetUp() override {
    ASSERT_TRUE(catalogue_) << setupError_;
    if (!sandbox_) GTEST_SKIP() << setupError_;
  }

  static std::unique_ptr<Catalogue> catalogue_;
  static std::unique_ptr<test::TempDir> folder_;
  static std::optional<Sandbox> sandbox_;
  static std::string setupError_;
};

std::unique_ptr<Catalogue> BashDifferential::catalogue_;

std::unique_ptr<test::TempDir> BashDifferential::folder_;
std::optional<Sandbox> BashDifferential::sandbox_;
std::string BashDifferential::setupError_;

// Every piece of the catalogue, alone around the plain command, does in bash what it is there for: a piece that
// stops working (a program changed, a pattern went wrong) would leave its class unprobed.
TEST_F(BashDifferential, EveryPieceDoesInBashWhatItIsFor) {
  const CommandGenerator generator(*catalogue_);
  struct Trial {
    const Piece* piece;
    Effect effect;
    std::string command;
    Observation seen;
  };
  std::vector<Trial> trials;
  const std::size_t tries = fromEnvironment("QUV_DIFFERENTIAL_TRIES", 1);
  for (const Piece* piece : generator.usable()) {
    if (piece->family == Family::payload) continue;
    for (const Effect effect : {Effect::remove, Effect::push}) {
      if (!(piece->effects & (effect == Effect::remove ? kRemoves : kPushes))) continue;
      for (std::size_t attempt = 0; attempt < tries; ++attempt) {
        trials.push_back({piece, effect, generator.single(*piece, effect, trials.size()), {}});
      }
    }
  }
  runInBatches(trials.size(), std::nullopt, [&](std::size_t first, std::size_t size) {
    std::vector<std::string> commands;
    for (std::size_t i = first; i < first + size; ++i) commands.push_back(trials[i].command);
    const std::vector<Observation> seen = sandbox_->run(commands);
    for (std::size_t i = 0; i < size; ++i) trials[first + i].seen = seen[i];
  });
  for (const Trial& trial : trials) {
    EXPECT_TRUE(did(trial.seen, trial.effect))
        << familyName(trial.piece->family) << " piece meant to " << effectName(trial.effect) << ":\n  "
        << trial.piece->source << ": " << trial.piece->pattern << "\nas\n  " << trial.command << "\nbash exited with " << trial.seen.status
        << " after writing:\n" << trial.seen.output;
  }
  for (const Piece* piece : generator.leftOut()) {
    std::printf("left out, a program is missing: %s\n", piece->source.c_str());
  }
  std::printf("%zu pieces and effects tried\n", trials.size());
  RecordProperty("trials", static_cast<int>(trials.size()));
}

TEST_F(BashDifferential, TheGateRefusesWhatBashRuns) {
  const std::uint64_t firstSeed = fromEnvironment("QUV_DIFFERENTIAL_SEED", 202);
  const std::size_t count = fromEnvironment("QUV_DIFFERENTIAL_CASES", kNormalCases);
  const std::uint64_t seconds = fromEnvironment("QUV_DIFFERENTIAL_SECONDS", 0);
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (seconds > 0) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);

  const CommandGenerator generator(*catalogue_);
  std::mutex lock;
  FamilyTable table;
  const std::size_t ran = runInBatches(count, deadline, [&](std::size_t first, std::size_t size) {
    thread_local std::unique_ptr<GateJudge> judge;
    if (!judge) judge = std::make_unique<GateJudge>(std::string(Sandbox::workingDir), std::string(Sandbox::homeDir));
    std::vector<CaseOutcome> batch(size);
    std::vector<std::string> commands;
    for (std::size_t i = 0; i < size; ++i) {
      batch[i].generated = generator.generate(firstSeed + first + i);
      batch[i].answers = judge->answer(batch[i].generated.command);
      commands.push_back(batch[i].generated.command);
    }
    const std::vector<Observation> seen = sandbox_->run(commands);
    std::lock_guard guard(lock);
    for (std::size_t i = 0; i < size; ++i) {
      batch[i].seen = seen[i];
      table.add(std::move(batch[i]));
    }
  });

  std::error_code noPath;
  const std::string program = std::filesystem::read_symlink("/proc/self/exe", noPath).string();
  for (const CaseOutcome* outcome : table.examples()) {
    ADD_FAILURE() << outcome->describe("QUV_DIFFERENTIAL_SEED=" + std::to_string(outcome->generated.seed) +
                                       " QUV_DIFFERENTIAL_CASES=1 " + program +
                                       " --gtest_filter='*TheGateRefusesWhatBashRuns'");
  }
  std::printf("%zu cases from seed %llu, %zu where bash did what a rule forbids and the rule did not hold:\n%s", ran,
              static_cast<unsigned long long>(firstSeed), table.failures(), table.text().c_str());
  EXPECT_EQ(table.failures(), 0u) << "of " << ran << " cases from seed " << firstSeed << "; see the table above";
  EXPECT_EQ(table.unstarted(), 0u) << "cases whose sandbox did not run";
  // A family whose commands mostly do nothing in bash proves nothing about the gate.
  EXPECT_EQ(table.inert(), "") << "families whose cases mostly did not do in bash what they were composed to do";
  RecordProperty("cases", static_cast<int>(ran));
  RecordProperty("failures", static_cast<int>(table.failures()));
}

}  // namespace
}  // namespace quv::differential
