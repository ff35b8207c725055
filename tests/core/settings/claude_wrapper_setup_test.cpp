// The Claude wrapper's set-up: the switch, finding the CLI through a real login shell (bash -l with a
// profile of its own), the version and model cache with a scripted stand-in for the CLI, and the
// sign-in command line.
#include "core/settings/claude_wrapper_setup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "engine/agentcli/claude_cache.h"
#include "engine/agentcli/claude_probes.h"
#include "engine/base/files.h"
#include "support/node_peers.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
namespace setup = claude_wrapper_setup;
using namespace std::chrono_literals;

const WallTime kNow = WallTime{std::chrono::seconds{1'800'000'000}};

TEST(ClaudeWrapperSetup, Switch) {
  const struct {
    std::string settings;
    bool enabled;
  } cases[] = {
      {R"({"wrappers": {"claude": true}})", true},     {R"({"wrappers": {"claude": "true"}})", false},
      {R"({"wrappers": {"claude": 1}})", false},       {R"({"wrappers": {"claude": false}})", false},
      {R"({"wrappers": [{"claude": true}]})", false},  {R"({"wrappers": true})", false},
      {R"({"claude": true})", false},                  {"{}", false},
  };
  for (const auto& c : cases) {
    auto object = JSONValue::parse(c.settings);
    ASSERT_TRUE(object && object->asObject());
    EXPECT_EQ(setup::enabled(*object->asObject()), c.enabled) << c.settings;
  }
}

TEST(ClaudeWrapperSetup, LoginCommandIsOneShellWord) {
  EXPECT_EQ(setup::loginCommand("/usr/local/bin/claude"), "'/usr/local/bin/claude' auth login");
  EXPECT_EQ(setup::loginCommand("/home/o'brien/my tools/claude"), "'/home/o'\\''brien/my tools/claude' auth login");
  // The shell reads it back as the very path.
  test::TempDir dir;
  const fs::path odd = dir.path() / "o'b $(x) \"q\"";
  fs::create_directory(odd);
  dir.write(fs::path(odd.filename()) / "claude", "#!/bin/sh\necho \"$0|$1|$2\"\n");
  fs::permissions(odd / "claude", fs::perms::owner_all);
  auto ran = claude_cli::output("/bin/sh", {"-c", setup::loginCommand((odd / "claude").string())}, {}, 10);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->output, (odd / "claude").string() + "|auth|login\n");
}

// A home folder whose bash profile greets and puts its own bin folder on PATH.
class LoginShellHome : public ::testing::Test {
 protected:
  void SetUp() override {
    home.write(".bash_profile", "echo 'Good morning!'\necho\nexport PATH=\"$HOME/bin:$PATH\"\n");
    fs::create_directory(home.path() / "bin");
  }
  Environment env(std::string shell = "/bin/bash") const {
    return {{"HOME", home.path().string()}, {"SHELL", std::move(shell)}, {"PATH", "/usr/bin:/bin"}};
  }
  fs::path bin() const { return home.path() / "bin"; }

  test::TempDir home;
};

TEST_F(LoginShellHome, FindsTheRealCLIBehindAGreeting) {
  const fs::path cli = test::peersFolder() / "node_modules/@anthropic-ai/claude-code/bin/claude.exe";
  if (!fs::exists(cli)) GTEST_SKIP() << "the Claude CLI is not installed here (scripts/test-peers installs it)";
  fs::create_symlink(cli, bin() / "claude");
  auto found = setup::locate("claude", env(), std::nullopt);
  ASSERT_EQ(found, (bin() / "claude").string());
  auto version = claude_cli::version(*found, {{"HOME", home.path().string()}});
  ASSERT_TRUE(version) << version.error().description;
  EXPECT_EQ(claude_cli::versionProblem(*version), std::nullopt) << *version;
}

TEST_F(LoginShellHome, LookupCases) {
  home.write("bin/tool", "#!/bin/sh\n");
  fs::permissions(bin() / "tool", fs::perms::owner_all);
  home.write("bin/plain", "not executable");
  EXPECT_EQ(setup::locate("tool", env(), std::nullopt), (bin() / "tool").string());
  // A relative SHELL and no account shell: bash, whose profile finds it.
  EXPECT_EQ(setup::locate("tool", env("bash"), std::nullopt), (bin() / "tool").string());
  EXPECT_EQ(setup::locate("plain", env(), std::nullopt), std::nullopt);
  EXPECT_EQ(setup::locate("missing", env(), std::nullopt), std::nullopt);
  // A shell built-in answers without a path.
  EXPECT_EQ(setup::locate("cd", env(), std::nullopt), std::nullopt);
  // The name is one word, never shell text.
  const fs::path planted = home.path() / "p";
  EXPECT_EQ(setup::locate("x';touch " + planted.string() + ";'", env(), std::nullopt), std::nullopt);
  EXPECT_EQ(setup::locate("x; touch " + planted.string(), env(), std::nullopt), std::nullopt);
  EXPECT_EQ(setup::locate("$(touch " + planted.string() + ")", env(), std::nullopt), std::nullopt);
  EXPECT_FALSE(fs::exists(planted));
}

// A stand-in for the CLI: it logs each start, answers --version and the model-list request, and fails
// either on demand.
class ScriptedClaude : public LoginShellHome {
 protected:
  void install(const std::string& version, const std::string& models) {
    const std::string script =
        "#!/bin/bash\n"
        "if [ \"$1\" = --version ]; then\n"
        "  echo version >> '" + log().string() + "'\n"
        "  [ -e '" + (home.path() / "fail-version").string() + "' ] && exit 1\n"
        "  echo '" + version + "'\n"
        "  exit 0\n"
        "fi\n"
        "echo models >> '" + log().string() + "'\n"
        "read -r request\n"
        "[ -e '" + (home.path() / "fail-models").string() + "' ] && exit 1\n"
        "echo '{\"type\":\"control_response\",\"response\":{\"subtype\":\"success\",\"request_id\":\"quv-models\","
        "\"response\":{\"models\":" + models + "}}}'\n";
    ASSERT_TRUE(files::writeAtomically(bin() / "claude", script, 0700));
  }
  fs::path log() const { return home.path() / "starts.log"; }
  // The first arguments of the starts since the last call.
  std::vector<std::string> starts() {
    std::vector<std::string> lines;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(log());
    return lines;
  }
  setup::State load(bool refresh, WallTime now = kNow) {
    return setup::load(env(), std::nullopt, home.path() / "data" / "claude-wrapper.json", refresh, now);
  }
  std::string cacheBytes() { return home.read("data/claude-wrapper.json"); }

  const std::string twoModels = R"([{"value":"default","displayName":"Default","description":"Opus"},)"
                                R"({"value":"haiku","displayName":"Haiku 4.5","description":"Fast"}])";
  const std::vector<ClaudeModel> two{{"default", "Default", "Opus"}, {"haiku", "Haiku 4.5", "Fast"}};
};

using Starts = std::vector<std::string>;

TEST_F(ScriptedClaude, CachesVersionAndModelsPerExecutable) {
  install("2.1.310 (Claude Code)", twoModels);
  const std::string path = (bin() / "claude").string();
  EXPECT_EQ(load(false), (setup::State{path, two, std::nullopt}));
  EXPECT_EQ(starts(), (Starts{"version", "models"}));

  // Unchanged and fresh: the cached answers, nothing started.
  EXPECT_EQ(load(false, kNow + 1h), (setup::State{path, two, std::nullopt}));
  EXPECT_EQ(starts(), Starts{});

  // A day later the list is read again; the version still comes from the cache.
  EXPECT_EQ(load(false, kNow + 25h), (setup::State{path, two, std::nullopt}));
  EXPECT_EQ(starts(), Starts{"models"});

  // A replaced CLI: version and models again, without being asked to refresh.
  install("2.1.320 (Claude Code)", R"([{"value":"opus","displayName":"Opus 5","description":"Best"}])");
  const std::vector<ClaudeModel> one{{"opus", "Opus 5", "Best"}};
  EXPECT_EQ(load(false, kNow + 26h), (setup::State{path, one, std::nullopt}));
  EXPECT_EQ(starts(), (Starts{"version", "models"}));
  const ClaudeCache cache = ClaudeCache::read(home.path() / "data/claude-wrapper.json");
  EXPECT_EQ(cache.version, "2.1.320 (Claude Code)\n");
  EXPECT_EQ(cache.models, one);
  EXPECT_EQ(cache.cli, ClaudeCache::stamp(bin() / "claude"));
  EXPECT_EQ(cache.versionCLI, cache.cli);

  // A refresh whose list read fails keeps the models and the file's bytes.
  const std::string before = cacheBytes();
  home.write("fail-models", "");
  EXPECT_EQ(load(true, kNow + 27h), (setup::State{path, one, std::nullopt}));
  EXPECT_EQ(starts(), Starts{"models"});
  EXPECT_EQ(cacheBytes(), before);
}

TEST_F(ScriptedClaude, Problems) {
  // Not on the login shell's PATH.
  EXPECT_EQ(load(false), (setup::State{std::nullopt, {}, "claude wrapper: claude CLI not found on PATH"}));

  install("2.1.310 (Claude Code)", twoModels);
  home.write("fail-version", "");
  EXPECT_EQ(load(false), (setup::State{std::nullopt, {}, "claude wrapper: `claude --version` failed"}));
  fs::remove(home.path() / "fail-version");

  install("1.0.0 (Claude Code)", twoModels);
  const auto old = load(false);
  EXPECT_EQ(old.path, std::nullopt);
  EXPECT_TRUE(old.models.empty());
  EXPECT_EQ(old.problem, claude_cli::versionProblem("1.0.0 (Claude Code)\n"));
  ASSERT_TRUE(old.problem);

  // A first list read that fails: the CLI is usable, with no models, and no problem is reported.
  starts();
  install("2.1.311 (Claude Code)", twoModels);
  home.write("fail-models", "");
  EXPECT_EQ(load(false), (setup::State{(bin() / "claude").string(), {}, std::nullopt}));
  EXPECT_EQ(starts(), (Starts{"version", "models"}));
}

}  // namespace
}  // namespace quv
