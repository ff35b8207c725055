// The personal agent configuration plan: the local settings file's item in each state, the .gitignore line,
// and the sorted writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/workflow/init/init_exec_git.h"
#include "engine/workflow/init/init_local_config.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "stub_git.h"
#include "support/command_output.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

using namespace WorkflowInit;

Input inputFor(const test::TempDir& dir, const Git& git) {
  Input input;
  input.dir = dir.path();
  input.agentID = "AB12";
  input.git = &git;
  return input;
}

TEST(InitLocalConfig, NoFilesGiveTwoCreates) {
  test::TempDir dir;
  const init_test::StubGit git;
  const Item config = planLocalConfig(inputFor(dir, git)).value();
  EXPECT_EQ(config.action, Action::create);
  EXPECT_EQ(config.path, ".quv/config.local.json");
  EXPECT_EQ(config.after, "{\n  \"workflow\": {\n    \"agent_id\": \"AB12\"\n  }\n}\n");
  EXPECT_EQ(config.mode, 0600u);
  EXPECT_EQ(config.note, "에이전트 ID(개인 설정, 커밋 안 함)");
  const Item ignore = planGitignore(inputFor(dir, git)).value().value();
  EXPECT_EQ(ignore.action, Action::create);
  EXPECT_EQ(ignore.after, "/.quv/config.local.json\n");
  EXPECT_EQ(ignore.mode, 0644u);
  EXPECT_EQ(ignore.note, "개인 설정이 커밋되지 않게 한 줄(/.quv/config.local.json)을 더한다");
  EXPECT_FALSE(ignore.whole);
}

TEST(InitLocalConfig, ExistingSettingsFiles) {
  const init_test::StubGit git;
  struct Case {
    std::string name;
    std::string bytes;
    std::string want;  // the action, or the refusal's code
  };
  const std::vector<Case> cases = {
      {"the same ID", R"({"workflow":{"agent_id":"AB12"}})", "same"},
      {"another ID", R"({"workflow":{"agent_id":"ZZ99"}})", "local_agent_id_differs"},
      {"a number", R"({"workflow":{"agent_id":7}})", "local_agent_id_differs"},
      {"empty", "", "local_config_not_object"},
      {"not JSON", "{", "local_config_not_object"},
      {"an array", "[]", "local_config_not_object"},
      {"workflow a string", R"({"workflow":"x"})", "local_config_not_object"},
      {"other members only", R"({"b":1,"a":{"z":1,"y":2}})", "update"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.write(".quv/config.local.json", c.bytes);
    const auto item = planLocalConfig(inputFor(dir, git));
    EXPECT_EQ(item ? std::string(actionText(item->action)) : item.error().code, c.want) << c.name;
  }
  test::TempDir dir;
  dir.write(".quv/config.local.json", R"({"b":1,"a":{"z":1,"y":2}})");
  const Item update = planLocalConfig(inputFor(dir, git)).value();
  EXPECT_EQ(update.after,
            "{\n  \"a\": {\n    \"y\": 2,\n    \"z\": 1\n  },\n  \"b\": 1,\n  \"workflow\": {\n    \"agent_id\": \"AB12\"\n  }\n}\n");
  EXPECT_EQ(update.before, R"({"b":1,"a":{"z":1,"y":2}})");
  EXPECT_EQ(update.note, "workflow.agent_id를 더한다(다른 키는 그대로, JSON을 다시 쓴다)");
  EXPECT_EQ(planLocalConfig(inputFor(dir, git)).value().mode, 0644u);
  EXPECT_EQ(planLocalConfig(inputFor(dir, git)).value().whole, R"({"b":1,"a":{"z":1,"y":2}})");
}

TEST(InitLocalConfig, GitDecides) {
  test::TempDir dir;
  dir.write(".quv/config.local.json", R"({"workflow":{"agent_id":"AB12"}})");
  init_test::StubGit git;
  git.tracked_.insert(".quv/config.local.json");
  EXPECT_EQ(planLocalConfig(inputFor(dir, git)).error(),
            (PlanError{"local_config_tracked",
                       "개인 설정 파일이 git에 커밋되어 있다(에이전트 ID를 쓰면 커밋된다). git rm --cached로 추적을 끊은 뒤 "
                       "다시 실행한다"}));
  git.ignored_.insert(".quv/config.local.json");
  EXPECT_FALSE(planGitignore(inputFor(dir, git)).value());
  git.failing = true;
  EXPECT_EQ(planLocalConfig(inputFor(dir, git)).error(), (PlanError{"git_failed", "git으로 추적 여부를 확인하지 못했다"}));
  EXPECT_EQ(planGitignore(inputFor(dir, git)).error(), (PlanError{"git_failed", "git으로 무시 여부를 확인하지 못했다"}));
  // Real git outside a repository cannot answer either question.
  const ExecGit real;
  EXPECT_EQ(planLocalConfig(inputFor(dir, real)).error().code, "git_failed");
  EXPECT_EQ(planGitignore(inputFor(dir, real)).error().code, "git_failed");
}

TEST(InitLocalConfig, GitignoreAppends) {
  const init_test::StubGit git;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"*.log", "*.log\n/.quv/config.local.json\n"},
      {"*.log\n", "*.log\n/.quv/config.local.json\n"},
      {"", "/.quv/config.local.json\n"},
  };
  for (const auto& [bytes, want] : cases) {
    test::TempDir dir;
    dir.write(".gitignore", bytes);
    const Item item = planGitignore(inputFor(dir, git)).value().value();
    EXPECT_EQ(item.action, Action::append) << bytes;
    EXPECT_EQ(item.after, want) << bytes;
    EXPECT_EQ(item.before, bytes);
    EXPECT_EQ(item.whole, bytes);
  }
  // Real git that already ignores the file by another pattern: no item.
  test::TempDir repo;
  int status = 0;
  test::commandOutput("cd '" + repo.path().string() + "' && git init -q", &status);
  ASSERT_EQ(status, 0);
  repo.write(".gitignore", ".quv/\n");
  const ExecGit real;
  EXPECT_FALSE(planGitignore(inputFor(repo, real)).value());
}

TEST(InitLocalConfig, MarshalObjectSortsEveryLevelByBytes) {
  const JV value = JSONV::decode(R"({"é":1,"Z":[{"b":1,"a":2}],"a":{}})").value();
  EXPECT_EQ(marshalObject(*value.object()), "{\n  \"Z\": [\n    {\n      \"a\": 2,\n      \"b\": 1\n    }\n  ],\n  \"a\": {},\n  \"é\": 1\n}\n");
}

}  // namespace
}  // namespace quv::workflow
