// A first seal killed before and after each file goes in place, and at a few random moments: every seal file
// that is there holds the seal's whole bytes, the gate read right after the kill finds the folder as it was
// before the seal or sealed (never one file of two), and the next first seal completes, with no temporary file
// left behind.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bootstrap_fixture.h"
#include "engine/workflow/init/bootstrap_gate.h"
#include "ready_child.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BootstrapCrash, AKilledFirstSealIsNoSealOrAWholeOneAndTheNextCompletesIt) {
  const WorkflowBootstrap::Seal seal = bootstrap_test::exampleSeal();
  const WorkflowBootstrap::Inputs inputs = bootstrap_test::exampleInputs();
  const std::pair<std::string_view, const std::string*> files[] = {{WorkflowBootstrap::bindingPath, &seal.binding},
                                                                   {WorkflowBootstrap::lockPath, &seal.lock}};
  const auto state = [&](const fs::path& dir) {
    return WorkflowBootstrap::judge(dir, [&] { return std::expected<WorkflowBootstrap::Inputs, WorkflowError>(inputs); })
        .state;
  };
  // The pack is in the seal's folder before the seal; every other folder is one to be initialized.
  std::atomic<int> prepared = 0;
  const auto prepare = [&](const fs::path& dir) {
    fs::create_directories(dir / ".agent-workflow");
    std::ofstream(dir / ".agent-workflow/BOOTSTRAP.md") << "the pack\n";
    if (prepared++ % 2 == 1) std::ofstream(dir / "PROJECT-INITIALIZATION.md") << "# init\n";
  };
  const int kills = test::killWhileWriting(
      QUV_SEAL_WRITER_PATH, {}, prepare,
      [&](const fs::path& dir) {
        for (const auto& [relative, bytes] : files) EXPECT_EQ(contentOf(dir / relative), *bytes) << relative;
        EXPECT_EQ(state(dir), "bootstrap-complete");
      },
      [&](const fs::path& dir, int run) {
        for (const auto& [relative, bytes] : files) {
          if (fs::exists(dir / relative)) {
            EXPECT_EQ(contentOf(dir / relative), *bytes) << "run " << run << ": " << relative;
          }
        }
        const std::string before =
            fs::exists(dir / "PROJECT-INITIALIZATION.md") ? "uninitialized-target" : "bootstrap-required";
        const std::string after = state(dir);
        EXPECT_TRUE(after == before || after == "bootstrap-complete") << "run " << run << ": " << after;
        // The next first seal, with no reason asked.
        const auto pid = test::startReadyChild(QUV_SEAL_WRITER_PATH, dir);
        ASSERT_TRUE(pid);
        const int status = test::waitForChild(*pid);
        if (after != "bootstrap-complete") {
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << ": status " << status;
        }
        EXPECT_EQ(state(dir), "bootstrap-complete") << "run " << run;
        EXPECT_EQ(test::leftoversIn(dir), std::vector<std::string>{}) << "run " << run;
      });
  EXPECT_GE(kills, 200);
}

}  // namespace
}  // namespace quv::workflow
