// A plan's writing killed at random points: every planned file is as it was before or whole.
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

TEST(InitCrash, AKilledPlanLeavesEachFileAsItWasOrWhole) {
  const auto prepare = [](const fs::path& dir) { std::ofstream(dir / "three.txt", std::ios::binary) << kOldThree; };
  test::killAtRandomPoints(
      QUV_PLAN_WRITER_PATH, 200, prepare,
      [](const fs::path& dir) {
        EXPECT_EQ(contentOf(dir / "docs/new/one.txt"), planText('1'));
        EXPECT_EQ(contentOf(dir / "two.txt"), planText('2'));
        EXPECT_EQ(contentOf(dir / "three.txt"), planText('3'));
      },
      [](const fs::path& dir, int run) {
        for (const auto& [relative, mark] : {std::pair{"docs/new/one.txt", '1'}, std::pair{"two.txt", '2'}}) {
          if (fs::exists(dir / relative)) EXPECT_EQ(contentOf(dir / relative), planText(mark)) << "run " << run << " " << relative;
        }
        const std::string three = contentOf(dir / "three.txt");
        EXPECT_TRUE(three == kOldThree || three == planText('3')) << "run " << run << ": three.txt cut";
      });
}

}  // namespace
}  // namespace quv::workflow
