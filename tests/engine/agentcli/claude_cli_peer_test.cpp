// The real Claude CLI (the pinned npm package in tests/peers) answering the version and sign-in probes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/agentcli/claude_launch.h"
#include "engine/agentcli/claude_probes.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

const fs::path kClaude = fs::path(QUV_SOURCE_DIR) / "tests/peers/node_modules/@anthropic-ai/claude-code/bin/claude.exe";

class ClaudeCLIPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kClaude)) GTEST_SKIP() << "the Claude CLI is not installed here (scripts/test-peers installs it)";
    auto folder = claude_cli::temporaryFolder();
    ASSERT_TRUE(folder);
    home = *folder;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!home.empty()) fs::remove_all(home, ignored);
  }
  fs::path home;
};

TEST_F(ClaudeCLIPeer, VersionIsInTheTestedRange) {
  auto answer = claude_cli::version(kClaude.string(), {{"HOME", home.string()}});
  ASSERT_TRUE(answer) << answer.error().description;
  EXPECT_EQ(*answer, "2.1.328 (Claude Code)\n");
  EXPECT_EQ(claude_cli::versionProblem(*answer), std::nullopt);
}

TEST_F(ClaudeCLIPeer, AnEmptyHomeIsNotSignedIn) {
  auto state = claude_cli::loggedIn(kClaude.string(), {{"HOME", home.string()}});
  ASSERT_TRUE(state) << state.error().description;
  EXPECT_FALSE(*state);
}

}  // namespace
}  // namespace quv
