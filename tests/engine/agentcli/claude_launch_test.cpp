#include "engine/agentcli/claude_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quv {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

struct TempFolder {
  fs::path path;
  TempFolder() {
    auto made = claude_cli::temporaryFolder();
    EXPECT_TRUE(made);
    if (made) path = *made;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

TEST(ClaudeLaunch, ModelIdsAndAliases) {
  EXPECT_EQ(claude_cli::rowID("default"), "claude-cli");
  EXPECT_EQ(claude_cli::rowID("Default"), "claude-cli/Default");
  EXPECT_EQ(claude_cli::rowID("opus"), "claude-cli/opus");
  EXPECT_EQ(claude_cli::alias("claude-cli"), "");
  EXPECT_EQ(claude_cli::alias("claude-cli/"), "");
  EXPECT_EQ(claude_cli::alias("claude-cli/sonnet[1m]"), "sonnet[1m]");
  EXPECT_EQ(claude_cli::alias("anthropic/claude-cli/opus"), "");
  EXPECT_EQ(claude_cli::alias("claude-clix"), "");
}

TEST(ClaudeLaunch, TheThreeArgumentLists) {
  const Args isolation{"--tools",           "", "--setting-sources", "", "--strict-mcp-config",
                       "--no-session-persistence", "--disable-slash-commands"};
  Args stream{"-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose"};
  Args expectedStream = stream;
  expectedStream.insert(expectedStream.end(), isolation.begin(), isolation.end());
  EXPECT_EQ(claude_cli::streamArgs(), expectedStream);

  Args oneShot{"-p", "--output-format", "json"};
  oneShot.insert(oneShot.end(), isolation.begin(), isolation.end());
  EXPECT_EQ(claude_cli::oneShotArgs(), oneShot);

  Args session = stream;
  session.push_back("--include-partial-messages");
  session.insert(session.end(), isolation.begin(), isolation.end());
  session.insert(session.end(), {"--mcp-config", "/t/mcp.json", "--allowedTools", "mcp__quv", "--permission-mode",
                                 "dontAsk", "--system-prompt-file", "/t/system.md"});
  EXPECT_EQ(claude_cli::sessionArgs("/t/mcp.json", "/t/system.md"), session);

  EXPECT_EQ(claude_cli::withModel({"-p"}, ""), Args{"-p"});
  EXPECT_EQ(claude_cli::withModel({"-p", "x"}, "opus"), (Args{"-p", "x", "--model", "opus"}));
}

TEST(ClaudeLaunch, TheTables) {
  EXPECT_EQ(claude_cli::commonEnv().size(), 34u);
  EXPECT_EQ(claude_cli::quietEnv().size(), 22u);
  for (const auto& [name, value] : claude_cli::quietEnv()) EXPECT_EQ(value, "1") << name;
  for (const auto& name : claude_cli::listRemote()) EXPECT_TRUE(claude_cli::quietEnv().contains(name)) << name;
  EXPECT_EQ(claude_cli::listRemote().size(), 3u);
}

TEST(ClaudeLaunch, TheIsolatedEnvironmentKeepsOnlyThePassThroughNames) {
  TempFolder dir;
  const Environment base{
      {"HOME", "/home/u"},         {"Path", "/usr/bin"},         {"PATH", "/bin"},
      {"lc_all", "ko_KR.UTF-8"},   {"LC_CTYPE", "C.UTF-8"},      {"tmpdir", "/tmp/u"},
      {"CLAUDE_CONFIG_DIR", "/c"}, {"ANTHROPIC_API_KEY", "sk-x"}, {"LD_PRELOAD", "/evil.so"},
      {"Https_Proxy", "http://p"}, {"NODE_OPTIONS", "--require x"}};
  auto env = claude_cli::isolatedEnvironment(dir.path, base);
  ASSERT_TRUE(env) << env.error().describe();
  const fs::path bin = dir.path / "bin";
  const Environment expected{{"HOME", "/home/u"},         {"lc_all", "ko_KR.UTF-8"}, {"LC_CTYPE", "C.UTF-8"},
                             {"tmpdir", "/tmp/u"},        {"CLAUDE_CONFIG_DIR", "/c"}, {"Https_Proxy", "http://p"},
                             {"PATH", bin.string()}};
  EXPECT_EQ(*env, expected);
  EXPECT_EQ(modeOf(bin), 0700u);
  EXPECT_TRUE(fs::is_empty(bin));

  auto again = claude_cli::isolatedEnvironment(dir.path, {});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, (Environment{{"PATH", bin.string()}}));
}

TEST(ClaudeLaunch, TemporaryFoldersArePrivateAndFresh) {
  TempFolder a, b;
  ASSERT_FALSE(a.path.empty());
  EXPECT_NE(a.path, b.path);
  EXPECT_EQ(modeOf(a.path), 0700u);
  EXPECT_EQ(modeOf(b.path), 0700u);
  const std::string name = a.path.filename().string();
  ASSERT_EQ(name.size(), 11u + 36u);
  EXPECT_TRUE(name.starts_with("quv-claude-"));
  for (char c : name.substr(11)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << name;
  EXPECT_EQ(a.path.parent_path(), files::privateTempFolder());
}

TEST(ClaudeLaunch, PrivateFilesReplaceWhatIsThere) {
  TempFolder dir;
  const fs::path file = dir.path / "mcp.json";
  ASSERT_TRUE(claude_cli::writePrivate("old and longer", file));
  ASSERT_TRUE(claude_cli::writePrivate("{\"new\":true}", file));
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "{\"new\":true}");
  EXPECT_EQ(modeOf(file), 0600u);

  fs::remove_all(dir.path);
  auto gone = claude_cli::writePrivate("{}", file);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().description, "could not write mcp.json");
}

}  // namespace
}  // namespace quv
