// The check sources over a built-in pack: the rule files with corrections applied, read from any thread.
#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "../pack_sources_checks.h"
#include "engine/base/files.h"
#include "engine/workflow/contract/issue_check_sources.h"

namespace quv::workflow {
namespace {

const std::string kPack = QUV_SOURCE_DIR "/tests/engine/workflow/contract/embedded/pack";

TEST(EmbeddedSources, ReadTheRuleFilesOfThePack) {
  const auto sources = IssueCheckSources::embedded();
  ASSERT_TRUE(sources);
  testing::expectPackSources(*sources);
  for (const std::string& path : {sources->taxonomy, sources->authoringRules, sources->schemas.at("1.3.0")}) {
    EXPECT_EQ(sources->read(path), files::readRegularFile(kPack + "/a/" + path).value()) << path;
  }
  // The corrected taxonomy, not the original the pack also keeps.
  const auto original = files::readRegularFile(kPack + "/o/" + sources->taxonomy).value();
  EXPECT_NE(sources->read(sources->taxonomy), original);
}

TEST(EmbeddedSources, ReadFromManyThreadsAtOnce) {
  const auto sources = IssueCheckSources::embedded();
  ASSERT_TRUE(sources);
  const auto expected = sources->read(sources->taxonomy);
  ASSERT_TRUE(expected);
  std::latch start(16);
  std::vector<std::optional<std::string>> seen(16);
  std::vector<std::thread> readers;
  for (int i = 0; i < 16; ++i) {
    readers.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = sources->read(sources->taxonomy);
    });
  }
  for (auto& reader : readers) reader.join();
  for (const auto& bytes : seen) EXPECT_EQ(bytes, expected);
}

}  // namespace
}  // namespace quv::workflow
