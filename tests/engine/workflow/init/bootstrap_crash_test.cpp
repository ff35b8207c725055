// A first seal killed before and after each file goes in place, and at a few random moments: every seal file
// that is there holds the seal's whole bytes, and the next run leaves no temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bootstrap_fixture.h"
#include "ready_child.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BootstrapCrash, AKilledFirstSealNeverLeavesACutFileAndTheNextRunNoTemporary) {
  const WorkflowBootstrap::Seal seal = bootstrap_test::exampleSeal();
  const std::pair<std::string_view, const std::string*> files[] = {{WorkflowBootstrap::bindingPath, &seal.binding},
                                                                   {WorkflowBootstrap::lockPath, &seal.lock}};
  const int kills = test::killWhileWriting(
      QUV_SEAL_WRITER_PATH, {}, [](const fs::path&) {},
      [&](const fs::path& dir) {
        for (const auto& [relative, bytes] : files) EXPECT_EQ(contentOf(dir / relative), *bytes) << relative;
      },
      [&](const fs::path& dir, int run) {
        for (const auto& [relative, bytes] : files) {
          if (fs::exists(dir / relative)) {
            EXPECT_EQ(contentOf(dir / relative), *bytes) << "run " << run << ": " << relative;
          }
        }
        EXPECT_EQ(test::leftoversAfterOneMoreRun(QUV_SEAL_WRITER_PATH, dir), std::vector<std::string>{}) << "run " << run;
      });
  EXPECT_GE(kills, 200);
}

}  // namespace
}  // namespace quv::workflow
