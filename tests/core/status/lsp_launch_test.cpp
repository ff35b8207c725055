/*
 * Covers starting language servers through the user's login shell, from building the command and
 * environment to finding a server, running a program under a time limit and wording the state for
 * the user. `launch` and `locate` each return a function that is then called per server or name,
 * and both accept a test for existing files that a fake can replace. Some lookups and the run
 * tests start real processes, so they need /bin/bash and /bin/sh.
 */
#include "core/status/lsp_launch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/status/lsp_text.h"
#include "engine/proc/proc_test_util.h"
#include "support/temp_dir.h"

namespace quv::lsp_launch {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

LSPServer server(std::string command, std::vector<std::string> args = {}, Environment env = {}) {
  LSPServer s;
  s.language = "go";
  s.command = std::move(command);
  s.args = std::move(args);
  s.env = std::move(env);
  return s;
}

TEST(LSPLaunch, LaunchThroughTheLoginShell) {
  // Accepts both shells, so that getting /bin/bash below shows that SHELL comes before the
  // account's shell.
  const auto onlyBash = [](const std::string& p) { return p == "/bin/bash" || p == "/bin/zsh"; };
  const Environment env = {{"SHELL", "/bin/bash"},      {"PATH", "/usr/bin"},          {"LC_ALL", "C"},
                           {"ANTHROPIC_API_KEY", "sk-a"}, {"GATEWAY_KEY", "sk-g"}};
  const std::vector<std::string> keys = {"GATEWAY_KEY"};
  const auto launchOf = launch(env, "/bin/zsh", keys, onlyBash);
  const LSPLaunch plain = launchOf(server("gopls", {"serve", "-rpc.trace"}));
  EXPECT_EQ(plain.executable, "/bin/bash");
  // After `-c` and its script, "quv-lsp" becomes $0 and the rest become "$@". The command and its
  // arguments thus stay separate words that the shell doesn't parse again, and `exec` puts the
  // server in the shell's place instead of leaving it as a child.
  EXPECT_EQ(plain.arguments,
            (std::vector<std::string>{"-l", "-c", "exec \"$@\"", "quv-lsp", "gopls", "serve", "-rpc.trace"}));
  // ANTHROPIC_API_KEY goes without being listed in `keys`, GATEWAY_KEY because it is listed.
  // LC_ALL already sets a locale, so no LANG is added.
  EXPECT_EQ(plain.environment, (Environment{{"SHELL", "/bin/bash"}, {"PATH", "/usr/bin"}, {"LC_ALL", "C"}}));

  // The server's env wins, for that server only; its own keys pass when it names them.
  const LSPLaunch own = launchOf(server("gopls", {}, {{"PATH", "/opt/go/bin"}, {"GATEWAY_KEY", "mine"}}));
  EXPECT_EQ(own.environment.at("PATH"), "/opt/go/bin");
  EXPECT_EQ(own.environment.at("GATEWAY_KEY"), "mine");
  EXPECT_EQ(launchOf(server("gopls")).environment.at("PATH"), "/usr/bin");

  // A relative SHELL and no account shell: the fallback; no locale: LANG is set.
  const LSPLaunch fallback = launch({{"SHELL", "zsh"}}, std::nullopt, {}, onlyBash)(server("gopls"));
  EXPECT_EQ(fallback.executable, mcp_launch::fallbackShell);
  EXPECT_EQ(fallback.environment.at("LANG"), "C.UTF-8");
}

class LSPLocateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::canonical(homeDir.path()).string();
    const fs::path gopls = homeDir.write("tools/gopls", "#!/bin/sh\nexit 0\n");
    fs::permissions(gopls, fs::perms::owner_all);
    // Only the login shell reads this profile, so only a lookup through it finds the fake server.
    homeDir.write(".bash_profile", "export PATH=\"$HOME/tools:$PATH\"\n");
    // HOME leads bash to the profile written above. PATH leaves out the tools folder, so a lookup
    // that skipped the profile would miss gopls.
    env = {{"HOME", home}, {"SHELL", "/bin/bash"}, {"PATH", "/usr/bin:/bin"}};
  }
  test::TempDir homeDir;
  std::string home;
  Environment env;
};

TEST_F(LSPLocateTest, FindsWhatTheLoginShellFinds) {
  const auto find = locate(env, std::nullopt);
  EXPECT_TRUE(find("gopls"));
  EXPECT_TRUE(find("sh"));
  EXPECT_FALSE(find("no-such-language-server"));
  EXPECT_FALSE(LSPService::onPath("gopls"));  // not on this process's own PATH
}

TEST_F(LSPLocateTest, PathsStartNoProcessAndNamesNeverReachTheScript) {
  std::vector<std::string> tested;
  const auto recording = [&](const std::string& p) {
    tested.push_back(p);
    return p == "/bin/bash" || p == home + "/tools/gopls";
  };
  const auto find = locate(env, std::nullopt, {}, recording);
  // Drops whatever `locate` tested while it was set up, so the list compared below holds just the
  // two paths asked for.
  tested.clear();
  EXPECT_TRUE(find(home + "/tools/gopls"));
  EXPECT_FALSE(find("/usr/local/bin/gopls"));
  EXPECT_EQ(tested, (std::vector<std::string>{home + "/tools/gopls", "/usr/local/bin/gopls"}));

  // A hostile name is looked up as a name; nothing it spells runs.
  const fs::path cwd = fs::current_path();
  // Were a name run as script, `touch` would leave its file in the current folder, so the test
  // moves to one it can inspect. The folder belongs to the whole process and must be put back;
  // EXPECT, unlike ASSERT, lets a failed check go on to that line.
  fs::current_path(homeDir.path());
  EXPECT_FALSE(find("x';touch p;'"));
  EXPECT_FALSE(find("$(touch q)"));
  fs::current_path(cwd);
  EXPECT_FALSE(fs::exists(homeDir.path() / "p"));
  EXPECT_FALSE(fs::exists(homeDir.path() / "q"));
}

TEST(LSPRun, SucceedsOnlyOnExitZeroWithinTheLimit) {
  EXPECT_TRUE(run("/bin/true", {}, {}));
  EXPECT_FALSE(run("/bin/false", {}, {}));
  EXPECT_FALSE(run("/no/such/program", {}, {}));
  EXPECT_FALSE(run("/bin/sh", {"-c", "kill -TERM $$"}, {}));  // ended by a signal
}

TEST(LSPRun, TheLimitKillsTheWholeGroup) {
  test::TempDir dir;
  const std::string pidFile = (dir.path() / "child").string();
  // The shell starts `sleep` in the background, writes that child's process id and waits. Killing
  // the shell alone would leave the child running for a minute.
  EXPECT_FALSE(run("/bin/sh", {"-c", "sleep 60 & echo $! > '" + pidFile + "'; wait"}, {}, 200ms));
  std::string text;
  for (int i = 0; i < 100 && text.empty(); ++i) {  // the shell may not have written it before the kill
    // Opens the file anew on each round, since a stream that failed on a missing file would stay
    // failed. The rounds add up to about one second.
    std::ifstream(pidFile) >> text;
    if (text.empty()) std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(text.empty());
  // This is the id of the `sleep`, not of the shell, so it shows that the kill reached the group.
  EXPECT_TRUE(test::gone(static_cast<pid_t>(std::stol(text))));
}

TEST(LSPText, Status) {
  const auto parsed = [](std::string_view text) { return *JSONValue::parse(text); };
  // The four disabled languages must not appear in the list of servers.
  const JSONValue two = parsed(R"({"go":{"command":"gopls"},"python":{"command":"pylsp"},
      "typescript":{"enabled":false},"rust":{"enabled":false},"cpp":{"enabled":false},"java":{"enabled":false}})");
  EXPECT_EQ(lsp_text::status(&two, {"go"}, {}), "켜짐 · go(gopls), python(pylsp) · 실행 중: go");
  EXPECT_EQ(lsp_text::status(&two, {"go", "python"}, {"rust"}),
            "켜짐 · go(gopls), python(pylsp) · 실행 중: go, python · 이 세션에서 끔: rust");
  EXPECT_EQ(lsp_text::status(&two, {}, {"python"}), "켜짐 · go(gopls), python(pylsp) · 이 세션에서 끔: python");
  const JSONValue off = parsed("false");
  EXPECT_EQ(lsp_text::status(&off, {}, {}), "꺼짐 (lsp: false)");
  const JSONValue bad = parsed("[1]");
  // Takes the reason from the parser itself, so its wording can change without breaking this test;
  // the text before it is fixed here.
  EXPECT_EQ(lsp_text::status(&bad, {}, {}),
            "lsp 설정이 잘못되어 실행하지 않았습니다: " + lsp_config::parse(&bad).error().message);
  EXPECT_TRUE(lsp_text::status(nullptr, {}, {}).starts_with("켜짐 · "));  // the presets
  EXPECT_EQ(lsp_text::warning("gopls exited"), "LSP 진단을 쓰지 못합니다 — gopls exited");
}

}  // namespace
}  // namespace quv::lsp_launch
