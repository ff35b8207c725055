#include "core/status/terminal_launch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/status/input_prompt.h"
#include "engine/proc/process_run.h"
#include "engine/proc/sandbox.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

std::optional<std::string> entry(const TerminalLaunch& launch, std::string_view name) {
  const std::string prefix = std::string(name) + "=";
  for (const std::string& e : launch.environment) {
    if (e.starts_with(prefix)) return e.substr(prefix.size());
  }
  return std::nullopt;
}

TEST(TerminalLaunch, MakeChoosesShellFolderAndEnvironment) {
  const std::set<std::string> executables = {"/bin/bash", "/usr/bin/fish"};
  const auto isExecutable = [&](const std::string& p) { return executables.contains(p); };
  const auto isDirectory = [](const std::string& p) { return p == "/work/project"; };
  struct Case {
    const char* name;
    Environment env;
    std::optional<std::string> account;
    std::string cwd;
    std::string shell;
    std::string directory;
    bool missing;
    std::map<std::string, std::optional<std::string>> expected;  // nothing: the variable is absent
  };
  const std::vector<Case> cases = {
      {"relative SHELL falls to the account shell", {{"SHELL", "bash"}}, "/bin/bash", "/work/project",
       "/bin/bash", "/work/project", false, {{"SHELL", "/bin/bash"}, {"LANG", "C.UTF-8"}}},
      {"nothing usable gives the fallback", {{"SHELL", "zsh"}}, "/bin/nosuch", "/work/project", "/bin/bash",
       "/work/project", false, {{"SHELL", "/bin/bash"}}},
      {"SHELL wins over the account", {{"SHELL", "/usr/bin/fish"}}, "/bin/bash", "/work/project",
       "/usr/bin/fish", "/work/project", false, {{"SHELL", "/usr/bin/fish"}}},
      {"missing folder opens home", {}, std::nullopt, "/work/gone", "/bin/bash", "/home/me", true,
       {{"PWD", "/home/me"}, {"HOME", "/home/me"}}},
      {"own HOME kept", {{"HOME", "/home/other"}}, std::nullopt, "/work/project", "/bin/bash", "/work/project",
       false, {{"HOME", "/home/other"}, {"PWD", "/work/project"}}},
      {"LC_ALL keeps LANG unset", {{"LC_ALL", "ko_KR.UTF-8"}}, std::nullopt, "/work/project", "/bin/bash",
       "/work/project", false, {{"LANG", std::nullopt}, {"LC_ALL", "ko_KR.UTF-8"}}},
      {"empty LANG gets the default", {{"LANG", ""}}, std::nullopt, "/work/project", "/bin/bash", "/work/project",
       false, {{"LANG", "C.UTF-8"}}},
      {"terminal variables replaced and dropped",
       {{"TERM_PROGRAM", "iTerm.app"}, {"TERM_PROGRAM_VERSION", "3"}, {"TERM_SESSION_ID", "x"},
        {"ITERM_SESSION_ID", "y"}, {"OLDPWD", "/tmp"}, {"XPC_SERVICE_NAME", "z"}, {"TERM", "dumb"}},
       std::nullopt, "/work/project", "/bin/bash", "/work/project", false,
       {{"TERM_PROGRAM", "quv-mac"}, {"TERM_PROGRAM_VERSION", std::nullopt}, {"TERM_SESSION_ID", std::nullopt},
        {"ITERM_SESSION_ID", std::nullopt}, {"OLDPWD", std::nullopt}, {"XPC_SERVICE_NAME", std::nullopt},
        {"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalLaunch launch =
        TerminalLaunch::make(c.cwd, c.env, c.account, "/home/me", isExecutable, isDirectory);
    EXPECT_EQ(launch.shell, c.shell);
    EXPECT_EQ(launch.args, std::vector<std::string>{"-l"});
    EXPECT_EQ(launch.directory, c.directory);
    EXPECT_EQ(launch.folderMissing, c.missing);
    for (const auto& [name, value] : c.expected) EXPECT_EQ(entry(launch, name), value) << name;
    EXPECT_TRUE(std::ranges::is_sorted(launch.environment));
  }
}

TEST(TerminalLaunch, EnvironmentIsSortedAsWholeEntries) {
  const auto yes = [](const std::string&) { return true; };
  const TerminalLaunch launch = TerminalLaunch::make("/w", {{"A", "1"}, {"A0", "2"}}, std::nullopt, "/h", yes, yes);
  const auto a = std::ranges::find(launch.environment, "A=1");
  const auto a0 = std::ranges::find(launch.environment, "A0=2");
  ASSERT_NE(a, launch.environment.end());
  EXPECT_LT(a0, a);  // "0" sorts before "="
}

TEST(TerminalLaunch, AgentCommandDropsKeysAndPagersAndKeepsCallerShell) {
  const Environment env = {{"SHELL", "/usr/bin/fish"},   {"ANTHROPIC_API_KEY", "sk-a"},
                           {"OPENAI_API_KEY", "sk-o"},   {"MY_GATEWAY_KEY", "sk-g"},
                           {"PATH", "/usr/bin:/bin"},    {"TERM_PROGRAM", "other"},
                           {"GIT_CONFIG_COUNT", "1"},    {"GIT_CONFIG_KEY_0", "user.name"},
                           {"GIT_CONFIG_VALUE_0", "me"}, {"PAGER", "less"}};
  const std::vector<std::string> settingKeys = {"MY_GATEWAY_KEY"};
  const TerminalLaunch launch =
      TerminalLaunch::agentCommand("ls -la", "/no/such/folder", env, "/home/me", nullptr, settingKeys);
  EXPECT_EQ(launch.shell, "/bin/bash");
  EXPECT_EQ(launch.args, (std::vector<std::string>{"-c", "ls -la"}));
  EXPECT_EQ(launch.directory, "/no/such/folder");
  EXPECT_FALSE(launch.folderMissing);
  EXPECT_TRUE(std::ranges::is_sorted(launch.environment));
  for (const char* key : {"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "MY_GATEWAY_KEY"}) {
    EXPECT_EQ(entry(launch, key), std::nullopt) << key;
  }
  const std::map<std::string, std::string> expected = {
      {"SHELL", "/usr/bin/fish"}, {"PAGER", "cat"},     {"GIT_PAGER", "cat"},           {"MANPAGER", "cat"},
      {"SYSTEMD_PAGER", ""},      {"LESS", "-FRX"},     {"TERM_PROGRAM", "quv-mac"},    {"PWD", "/no/such/folder"},
      {"GIT_CONFIG_COUNT", "4"},  {"GIT_CONFIG_KEY_1", "safe.bareRepository"}, {"PATH", "/usr/bin:/bin"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(entry(launch, name), value) << name;

  // Without a SHELL of the caller's, the entry names bash, the shell that runs the command.
  const TerminalLaunch plain = TerminalLaunch::agentCommand("true", "/w", {}, "/home/me", nullptr);
  EXPECT_EQ(entry(plain, "SHELL"), "/bin/bash");

  const SandboxProfile profile{{"--ro-bind", "/", "/"}};
  const TerminalLaunch boxed = TerminalLaunch::agentCommand("true", "/w", {}, "/home/me", &profile);
  const std::vector<std::string> argv = sandbox::argv("/bin/bash", "true", &profile);
  EXPECT_EQ(boxed.shell, argv.front());
  EXPECT_EQ(boxed.args, std::vector<std::string>(argv.begin() + 1, argv.end()));
}

struct Ran {
  CommandOutcome outcome;
  std::string output;
};

// Runs a launch to its end, as the pane would start it, with its output written to a file.
Ran runLaunch(const TerminalLaunch& launch, const test::TempDir& outputDir) {
  Environment env;
  for (const std::string& e : launch.environment) {
    const std::size_t eq = e.find('=');
    env[e.substr(0, eq)] = e.substr(eq + 1);
  }
  const std::filesystem::path outputPath = outputDir.write("output.txt", "");
  const int fd = ::open(outputPath.c_str(), O_WRONLY | O_CLOEXEC);
  ProcessSpec spec;
  spec.argv = {launch.shell};
  spec.argv.insert(spec.argv.end(), launch.args.begin(), launch.args.end());
  spec.cwd = launch.directory;
  spec.env = env;
  spec.stdoutFd = fd;
  spec.stderrFd = fd;
  auto run = ProcessRun::make(std::move(spec));
  const auto started = run->start();
  ::close(fd);
  if (!started) return {outcome::FailedToStart{started.error().describe()}, ""};
  const CommandOutcome ended = run->wait(60s);
  return {ended, outputDir.read("output.txt")};
}

TEST(TerminalLaunch, RealBashRunShowsNoKeysAndNoPager) {
  test::TempDir dir;
  Environment env = currentEnvironment();
  env["ANTHROPIC_API_KEY"] = "sk-ant-secret";
  env["OPENAI_API_KEY"] = "sk-openai-secret";
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  const TerminalLaunch launch = TerminalLaunch::agentCommand("env", folder, env, folder, nullptr);
  test::TempDir out;
  const Ran result = runLaunch(launch, out);
  ASSERT_EQ(result.outcome, CommandOutcome{outcome::Exited{0}}) << result.output;
  EXPECT_EQ(result.output.find("sk-ant-secret"), std::string::npos);
  EXPECT_EQ(result.output.find("sk-openai-secret"), std::string::npos);
  EXPECT_NE(result.output.find("\nPAGER=cat\n"), std::string::npos) << result.output;
}

TEST(TerminalLaunch, AReadOnlyCommandGetsHarmlessGitPrograms) {
  const auto has = [](const TerminalLaunch& launch, const std::string& entry) {
    return std::ranges::find(launch.environment, entry) != launch.environment.end();
  };
  const TerminalLaunch approved = TerminalLaunch::agentCommand("git log", "/w", {}, "/home/me", nullptr);
  const TerminalLaunch readOnly = TerminalLaunch::agentCommand("git log", "/w", {}, "/home/me", nullptr, {}, true);
  EXPECT_FALSE(has(approved, "GIT_OPTIONAL_LOCKS=0"));
  EXPECT_TRUE(has(readOnly, "GIT_OPTIONAL_LOCKS=0"));
  EXPECT_TRUE(has(readOnly, "GIT_CONFIG_KEY_3=log.showSignature"));
  EXPECT_TRUE(has(readOnly, "GIT_CONFIG_VALUE_3=false"));
}

TEST(TerminalLaunch, RealReadOnlySandboxCannotWriteTheFolder) {
  if (!sandbox::detect().available) GTEST_SKIP() << "bubblewrap cannot run here";
  test::TempDir dir;
  test::TempDir tmp;  // a temporary folder of its own, so the working folder is not inside the writable one
  dir.write("marker", "inside the box\n");
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  const SandboxProfile profile = sandbox::profile(folder, tmp.path().string(), SandboxPolicy::readOnly);
  const TerminalLaunch launch =
      TerminalLaunch::agentCommand("cat marker && echo x > written.txt", folder, currentEnvironment(), folder, &profile);
  test::TempDir out;
  const Ran result = runLaunch(launch, out);
  EXPECT_NE(result.outcome, CommandOutcome{outcome::Exited{0}}) << result.output;
  EXPECT_TRUE(result.output.starts_with("inside the box\n")) << result.output;  // the command did run
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "written.txt"));
}

TEST(TerminalLaunch, EndedMessage) {
  EXPECT_EQ(TerminalLaunch::endedMessage(2), "셸이 끝났습니다 (종료 코드 2)");
  EXPECT_EQ(TerminalLaunch::endedMessage(-1), "셸이 끝났습니다 (종료 코드 -1)");
  EXPECT_EQ(TerminalLaunch::endedMessage(0), "셸이 끝났습니다");
  EXPECT_EQ(TerminalLaunch::endedMessage(std::nullopt), "셸이 신호로 끝났습니다");
}

TEST(InputPrompt, IsWaiting) {
  std::string hangul200;
  for (int i = 0; i < 200; ++i) hangul200 += "가";
  const struct {
    std::string tail;
    bool waiting;
  } cases[] = {
      {"Password:", true},
      {"output\n  [sudo] PASSWORD for me: \t", true},
      {"Overwrite? [Y/n] ", true},
      {"계속하시겠습니까", true},
      {"Is this ok?", true},
      {"Enter file name:", true},
      {"Username for 'https://example.com':", true},
      {"Token for the registry:", true},
      {"Step 3/7 : Compiling:", false},
      {"Compiling:", false},
      {"Password:\n", false},
      {"done", false},
      {"", false},
      {" \t ", false},
      {hangul200.substr(0, hangul200.size() - 3) + "?", true},  // 200 characters
      {hangul200 + "?", false},                                   // 201 characters
      {"e\xCC\x81" + std::string(198, 'a') + "?", true},          // a combined letter counts once
  };
  for (const auto& c : cases) EXPECT_EQ(input_prompt::isWaiting(c.tail), c.waiting) << c.tail;
}

}  // namespace
}  // namespace quv
