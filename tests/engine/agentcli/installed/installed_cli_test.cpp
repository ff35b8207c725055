// The real Codex and Copilot CLIs answer the version query in the filtered environment, and the query leaves
// nothing behind in the user's home.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "engine/agentcli/claude_probes.h"
#include "engine/agentcli/ollama_wrapper.h"
#include "engine/base/files.h"
#include "support/node_peers.h"
#include "unpacked_copilot.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

// The native programs: the npm launchers are "#!/usr/bin/env node" scripts, which cannot start under the
// CLIs' empty search path.
const fs::path kCodex =
    test::peersFolder() / "node_modules/@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex";
const fs::path kCopilot = test::copilotProgram();
const fs::path& kCacheHome = test::copilotCacheHome();

// Every path below `folder`, empty when it does not exist.
std::set<std::string> tree(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code failed;
  for (auto it = fs::recursive_directory_iterator(folder, failed); !failed && it != fs::recursive_directory_iterator();
       it.increment(failed)) {
    names.insert(it->path().string());
  }
  return names;
}

// The home folders a CLI might fall back to: $HOME and the one in the password database.
std::vector<fs::path> homes() {
  std::vector<fs::path> found;
  if (const char* home = std::getenv("HOME"); home && *home) found.emplace_back(home);
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) found.emplace_back(entry->pw_dir);
  return found;
}

Environment withCacheHome() {
  Environment env = currentEnvironment();
  env["XDG_CACHE_HOME"] = kCacheHome.string();
  return env;
}

TEST(InstalledCLI, CodexAnswersItsVersionAndLeavesTheHomeAlone) {
  if (!fs::exists(kCodex)) GTEST_SKIP() << "the Codex CLI is not installed here (scripts/test-peers installs it)";
  std::vector<std::set<std::string>> before;
  for (const fs::path& home : homes()) before.push_back(tree(home / ".codex"));

  auto answer = OllamaWrapper::codex().version(kCodex.string(), currentEnvironment());
  ASSERT_TRUE(answer) << answer.error().description;
  EXPECT_EQ(*answer, "codex-cli 0.142.4\n");
  EXPECT_EQ(OllamaWrapper::codex().versionProblem(*answer), std::nullopt);

  std::size_t i = 0;
  for (const fs::path& home : homes()) EXPECT_EQ(tree(home / ".codex"), before[i++]) << home;
}

TEST(InstalledCLI, CopilotAnswersItsVersion) {
  if (!fs::exists(kCopilot)) GTEST_SKIP() << "the Copilot CLI is not installed here (scripts/test-peers installs it)";
  ASSERT_TRUE(test::copilotUnpacked());

  auto answer = OllamaWrapper::copilot().version(kCopilot.string(), withCacheHome());
  ASSERT_TRUE(answer) << answer.error().description;
  EXPECT_TRUE(answer->starts_with("GitHub Copilot CLI 1.0.102.\n")) << *answer;
  EXPECT_EQ(OllamaWrapper::parseVersion(*answer), (OllamaWrapper::Version{1, 0, 102}));
  EXPECT_EQ(OllamaWrapper::copilot().versionProblem(*answer), std::nullopt);
}

}  // namespace
}  // namespace quv
