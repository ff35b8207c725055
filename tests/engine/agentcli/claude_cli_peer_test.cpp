// The real Claude CLI (the pinned npm package in tests/peers) answering the version and sign-in probes, and
// its MCP client connecting to the bridge.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/agentcli/claude_launch.h"
#include "engine/agentcli/claude_probes.h"
#include "engine/agentcli/mcp_bridge.h"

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

// The CLI's own MCP client, as `claude mcp list` runs it for its health check, connects to the bridge with
// the bearer token.
TEST_F(ClaudeCLIPeer, TheCLIConnectsToTheBridge) {
  auto bridge = MCPBridge::start({{"Read", "Reads a file", nullptr}}, [](const std::string&, const JSONValue&) {
    return std::optional<MCPBridge::ToolAnswer>(MCPBridge::ToolAnswer{"ok", false});
  });
  ASSERT_TRUE(bridge);
  Environment env{claude_cli::quietEnv().begin(), claude_cli::quietEnv().end()};
  env["HOME"] = home.string();
  env["PATH"] = "/usr/bin:/bin";
  const std::string url = "http://127.0.0.1:" + std::to_string((*bridge)->port()) + "/mcp";
  auto added = claude_cli::run(kClaude.string(),
                               {"mcp", "add", "--transport", "http", "--scope", "user", "quv", url, "--header",
                                "Authorization: Bearer " + (*bridge)->token()},
                               env, home, std::nullopt, 30);
  ASSERT_TRUE(added) << added.error().description;
  ASSERT_EQ(added->status, 0) << added->output;
  auto listed = claude_cli::run(kClaude.string(), {"mcp", "list"}, env, home, std::nullopt, 60);
  ASSERT_TRUE(listed) << listed.error().description;
  EXPECT_NE(listed->output.find("quv: " + url + " (HTTP) - ✔ Connected"), std::string::npos) << listed->output;
  (*bridge)->close();
}

}  // namespace
}  // namespace quv
