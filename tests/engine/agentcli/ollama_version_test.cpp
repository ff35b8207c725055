// The wrappers' version query against stand-in programs: what the program sees, what each outcome gives, and
// that the query's private folder is gone afterwards however it ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/agentcli/claude_probes.h"
#include "engine/agentcli/ollama_wrapper.h"
#include "engine/base/files.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

// HOME and the API key must not reach the program, the two locale variables must, and PATH must be
// replaced.
const Environment kBase{{"HOME", "/home/someone"}, {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"LANG", "C.UTF-8"},
                        {"LC_ALL", "C.UTF-8"},     {"OPENAI_API_KEY", "sk-secret"}};

// Each test lists the private temp folder before and after, so a folder left behind fails the test
// whether the query succeeded, failed or timed out. Nothing else may add or remove entries there
// meanwhile.
class OllamaVersion : public ::testing::Test {
 protected:
  void SetUp() override { before = test::namesIn(files::privateTempFolder()); }
  void TearDown() override { EXPECT_EQ(test::namesIn(files::privateTempFolder()), before); }

  std::string script(const std::string& name, const std::string& body) {
    const fs::path file = dir.write(name, "#!/bin/sh\n" + body);
    // The file needs the execute bit, since it is started directly through its #! line.
    fs::permissions(file, fs::perms::owner_all);
    return file.string();
  }
  // The variables the program printed with /usr/bin/env.
  static Environment printed(const std::string& output) {
    Environment env;
    std::size_t start = 0;
    while (start < output.size()) {
      // On a last line without a newline `end` is npos, and the substr then takes the rest of the
      // output. Each line is split at its first '=', so A=b=c gives A the value b=c.
      const std::size_t end = output.find('\n', start);
      const std::string line = output.substr(start, end - start);
      if (const auto equals = line.find('='); equals != std::string::npos) {
        env[line.substr(0, equals)] = line.substr(equals + 1);
      }
      start = end == std::string::npos ? output.size() : end + 1;
    }
    return env;
  }

  test::TempDir dir;
  std::vector<std::string> before;
};

TEST_F(OllamaVersion, TheProgramSeesOnlyTheFilteredEnvironment) {
  const std::string program = script("printenv", "exec /usr/bin/env\n");
  for (const OllamaWrapper& wrapper : OllamaWrapper::all()) {
    auto answer = wrapper.version(program, kBase);
    ASSERT_TRUE(answer) << answer.error().description;
    Environment env = printed(*answer);
    EXPECT_FALSE(env.contains("HOME")) << wrapper.name;
    EXPECT_FALSE(env.contains("OPENAI_API_KEY")) << wrapper.name;
    EXPECT_EQ(env["LANG"], "C.UTF-8");
    EXPECT_EQ(env["LC_ALL"], "C.UTF-8");
    ASSERT_TRUE(env.contains("PATH"));
    // PATH is a single directory, the `bin` inside the query's own folder, so its parent is the
    // folder that has to be gone by now. For codex the same folder also serves as CODEX_HOME.
    const fs::path bin = env["PATH"];
    EXPECT_EQ(bin.filename(), "bin");
    EXPECT_EQ(bin.parent_path().parent_path(), files::privateTempFolder());
    EXPECT_TRUE(bin.parent_path().filename().string().starts_with("quv-claude-"));
    EXPECT_FALSE(fs::exists(bin.parent_path())) << "the query's folder outlived it";
    if (wrapper == OllamaWrapper::codex()) {
      EXPECT_EQ(env["CODEX_HOME"], bin.parent_path().string());
    } else {
      EXPECT_FALSE(env.contains("CODEX_HOME"));
    }
  }
}

TEST_F(OllamaVersion, TheAnswerIsTheRawOutput) {
  const std::string program = script("codex", "printf 'codex-cli 0.142.4\\n'\n");
  EXPECT_EQ(OllamaWrapper::codex().version(program, kBase), "codex-cli 0.142.4\n");
  // The shell's printf turns \377 into the byte 0xFF, which is not valid UTF-8 and comes back as
  // U+FFFD, the bytes EF BF BD. The leading spaces and the newline are kept.
  const std::string odd = script("odd", "printf '  1.0.90 \\377\\n'\n");
  auto answer = OllamaWrapper::copilot().version(odd, kBase);
  ASSERT_TRUE(answer) << answer.error().description;
  EXPECT_EQ(*answer, "  1.0.90 \xEF\xBF\xBD\n");
}

TEST_F(OllamaVersion, FailuresNameTheWrapper) {
  // It prints a plausible version and then exits with 1: the exit status decides, not the output.
  const std::string failing = script("failing", "echo codex-cli 0.142.4\nexit 1\n");
  EXPECT_EQ(OllamaWrapper::codex().version(failing, kBase),
            std::unexpected(WrapperError{"codex wrapper: `codex --version` failed"}));
  EXPECT_EQ(OllamaWrapper::copilot().version(failing, kBase),
            std::unexpected(WrapperError{"copilot wrapper: `copilot --version` failed"}));

  // A program that cannot be started gives the launch error as it is.
  const std::string missing = (dir.path() / "no-such-cli").string();
  // Running the missing program directly yields the expected error, so its wording is not fixed
  // here.
  auto launchError = claude_cli::run(missing, {"--version"}, {}, std::nullopt, std::nullopt, 5);
  ASSERT_FALSE(launchError);
  EXPECT_EQ(OllamaWrapper::codex().version(missing, kBase), std::unexpected(launchError.error()));
}

TEST_F(OllamaVersion, AProgramThatDoesNotAnswerIsStoppedAfterFiveSeconds) {
  // With exec the sleep takes the shell's place, so stopping the started process stops the sleep
  // too. Its 60 seconds far outlast the limit.
  const std::string hanging = script("hanging", "exec /bin/sleep 60\n");
  EXPECT_EQ(OllamaWrapper::copilot().version(hanging, kBase),
            std::unexpected(WrapperError{"copilot wrapper: `copilot --version` timed out"}));
}

}  // namespace
}  // namespace quv
