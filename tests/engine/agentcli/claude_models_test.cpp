#include "engine/agentcli/claude_models.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "../proc/proc_test_util.h"
#include "engine/agentcli/claude_launch.h"
#include "engine/base/files.h"
#include "private_folders.h"
#include "support/scripted_cli.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScriptedCLI;

std::string answer(std::string_view requestID, std::string_view subtype, std::string_view models) {
  return R"({"type":"control_response","response":{"subtype":")" + std::string(subtype) + R"(","request_id":")" +
         std::string(requestID) + R"(","response":{"commands":[],"models":)" + std::string(models) + "}}}";
}

TEST(ClaudeModels, TheAnswerIsFoundAmongOtherLines) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::vector<ClaudeModel> models;
    std::string error;
  };
  const std::string two = R"j([{"value":"default","displayName":"Default (recommended)","description":"Opus 5"},)j"
                          R"j({"value":"haiku","displayName":"Haiku 4.5","description":"Fast"}])j";
  const std::vector<ClaudeModel> listed{{"default", "Default (recommended)", "Opus 5"}, {"haiku", "Haiku 4.5", "Fast"}};
  const std::vector<Case> cases{
      {"after unrelated lines",
       {R"({"type":"system","subtype":"init"})", R"({"type":"control_response"})", "Loading…",
        answer("quv-models", "success", two)},
       listed,
       ""},
      {"another request id first",
       {answer("other", "success", R"([{"value":"x"}])"), answer("quv-models", "success", two)},
       listed,
       ""},
      {"a failed request, even with models",
       {answer("quv-models", "error", two)},
       {},
       "claude wrapper: the model list request failed"},
      {"elements without a usable value are skipped",
       {answer("quv-models", "success",
               R"([{"displayName":"no value"},{"value":""},{"value":7},"opus",{"value":"opus","displayName":3}])")},
       {{"opus", "", ""}},
       ""},
      {"no models", {answer("quv-models", "success", "[]")}, {}, "claude wrapper: claude gave no models"},
      {"no model list at all", {answer("quv-models", "success", "null")}, {}, "claude wrapper: claude gave no models"},
  };
  for (const auto& c : cases) {
    ScriptedCLI cli;
    cli.sayAll(c.lines);
    const std::size_t before = test::privateFolders();
    auto models = claude_cli::fetchModels(cli.path(), {{"HOME", "/home/u"}, {"DISABLE_TELEMETRY", "0"}});
    if (c.error.empty()) {
      ASSERT_TRUE(models) << c.name << ": " << models.error().description;
      EXPECT_EQ(*models, c.models) << c.name;
    } else {
      ASSERT_FALSE(models) << c.name;
      EXPECT_EQ(models.error().description, c.error) << c.name;
    }
    EXPECT_EQ(test::privateFolders(), before) << c.name;
  }
}

TEST(ClaudeModels, TheCLIIsAskedOnceInStreamModeAndStoppedAfterwards) {
  test::TempDir records;
  ScriptedCLI cli("echo $$ > '" + (records.path() / "pid").string() + "'");
  auto models = std::async(std::launch::async, [&] {
    return claude_cli::fetchModels(cli.path(), {{"HOME", "/home/u"}});
  });
  // The answer comes once the request is in.
  EXPECT_TRUE(
      cli.waitForInput(R"({"type":"control_request","request_id":"quv-models","request":{"subtype":"initialize"}})"
                       "\n"));
  cli.say(answer("quv-models", "success", R"([{"value":"default"}])"));
  ASSERT_TRUE(models.get());
  EXPECT_EQ(cli.arguments(), claude_cli::streamArgs());
  auto env = cli.environment();
  for (const auto& [name, value] : claude_cli::quietEnv()) {
    EXPECT_EQ(env.contains(name), !claude_cli::listRemote().contains(name)) << name;
  }
  EXPECT_EQ(env["HOME"], "/home/u");
  EXPECT_TRUE(fs::path(env["PWD"]).filename().string().starts_with("quv-claude-")) << env["PWD"];
  EXPECT_TRUE(test::gone(std::stoi(records.read("pid"))));
}

TEST(ClaudeModels, NoAnswerInTimeOrAnExitFails) {
  ScriptedCLI silent;
  auto start = std::chrono::steady_clock::now();
  auto waited = claude_cli::fetchModels(silent.path(), {}, 0.3);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().description, "claude wrapper: claude gave no model list");
  EXPECT_GE(test::since(start), 250ms);

  // The request goes into the pipe before the CLI ends, finds the pipe closed or finds the CLI gone: which
  // one is a race, and each time the CLI gave no list.
  ScriptedCLI exits("exit 0");
  for (int attempt = 0; attempt < 5; ++attempt) {
    start = std::chrono::steady_clock::now();
    auto exited = claude_cli::fetchModels(exits.path(), {}, 30);
    ASSERT_FALSE(exited);
    EXPECT_EQ(exited.error().description, "claude wrapper: claude gave no model list") << attempt;
    EXPECT_LT(test::since(start), 10s);
  }

  auto missing = claude_cli::fetchModels("/nonexistent/claude", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().description, "No such file or directory");
}

}  // namespace
}  // namespace quv
