// A plan's writing killed before and after each file goes in place, and at a few random moments: every planned
// file is as it was before or whole, and the next run leaves no temporary file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "plan_writer_texts.h"
#include "ready_child.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using init_test::kOldThree;
using init_test::planText;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(InitCrash, AKilledPlanLeavesEachFileAsItWasOrWholeAndTheNextRunNoTemporary) {
  const auto prepare = [](const fs::path& dir) { std::ofstream(dir / "three.txt", std::ios::binary) << kOldThree; };
  const int kills = test::killWhileWriting(
      QUV_PLAN_WRITER_PATH, {}, prepare,
      [](const fs::path& dir) {
        EXPECT_EQ(contentOf(dir / "docs/new/one.txt"), planText('1'));
        EXPECT_EQ(contentOf(dir / "two.txt"), planText('2'));
        EXPECT_EQ(contentOf(dir / "three.txt"), planText('3'));
      },
      [](const fs::path& dir, int run) {
        for (const auto& [relative, mark] : {std::pair{"docs/new/one.txt", '1'}, std::pair{"two.txt", '2'}}) {
          if (fs::exists(dir / relative)) {
            EXPECT_EQ(contentOf(dir / relative), planText(mark)) << "run " << run << " " << relative;
          }
        }
        const std::string three = contentOf(dir / "three.txt");
        EXPECT_TRUE(three == kOldThree || three == planText('3')) << "run " << run << ": three.txt cut";
        EXPECT_EQ(test::leftoversAfterOneMoreRun(QUV_PLAN_WRITER_PATH, dir), std::vector<std::string>{}) << "run " << run;
      });
  EXPECT_GE(kills, 200);
}

}  // namespace
}  // namespace quv::workflow
