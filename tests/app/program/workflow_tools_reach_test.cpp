// The workflow tools as the program offers them: a run that the program's own app model sets up sends the model
// WorkflowShow and WorkflowIssue (the program carries the built-in pack), WorkflowMR, WorkflowPipeline,
// WorkflowSetup and WorkflowNew after the goal tools, in a workflow project's clone and in a plain folder alike
// (the tools take the project folder from each call).
#include <gtest/gtest.h>

#include <optional>

#include "app/model/chat_completions_server.h"
#include "program_window.h"
#include "support/command_output.h"
#include "support/git_answer.h"

namespace quv::test {
namespace {

struct Rig : ProgramWindow {
  ChatCompletionsServer models;

  Rig() : ProgramWindow(true, true) {
    service.setEndpoints({{"openai", std::nullopt, models.server.baseURL() + "/v1", {"m1"}, "account-key"}});
  }

  // The names of the tools the model was offered on the first request of a run in `folder` of the home. The
  // run's request is the first new one that offers tools: a side request of the session before it (a title, a
  // suggestion) may reach the endpoint after that run has ended, and it offers none.
  std::vector<std::string> offered(const std::string& folder) {
    const std::size_t before = models.calls().size();
    models.answer(ChatCompletionsServer::saying("done"));
    models.answer(ChatCompletionsServer::saying("done"));
    openNewSession(folder);
    EXPECT_TRUE(m().send("hello"));
    std::optional<JSONValue> body;
    auto runRequest = [&] {
      const auto calls = models.calls();
      for (std::size_t i = before; i < calls.size(); ++i) {
        auto parsed = JSONValue::parse(calls[i].body);
        if (parsed && parsed->find("tools") && parsed->find("tools")->asArray()) {
          body = std::move(*parsed);
          return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(pumpUntil(runRequest, 30s));
    EXPECT_TRUE(pumpUntil([&] { return (*m().state().runs).empty(); }, 30s));
    std::vector<std::string> names;
    if (!body) return names;
    for (const JSONValue& tool : *body->find("tools")->asArray()) {
      const JSONValue* function = tool.find("function");
      const JSONValue* name = function ? function->find("name") : tool.find("name");
      if (name && name->asString()) names.push_back(*name->asString());
    }
    return names;
  }
};

std::vector<std::string> workflowTail(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& name : names) {
    if (name.starts_with("Workflow")) out.push_back(name);
  }
  return out;
}

TEST(ProgramWorkflowTools, ARunOffersTheWorkflowToolsAfterTheGoalTools) {
  Rig rig;
  rig.start();
  ASSERT_TRUE(pumpUntil([&] { return rig.signedIn() && !rig.accountTopic().models().empty(); }, 30s));

  // A clone of a GitLab project with the workflow's project files.
  const std::filesystem::path clone = rig.t->home.path() / "project";
  std::filesystem::create_directories(clone / ".agent-workflow");
  int status = 0;
  const std::string out = commandOutput("cd " + shellQuoted(clone.string()) +
                                            " && git init -q -b main && git remote add origin "
                                            "https://gitlab.test/g/p.git 2>&1",
                                        &status);
  ASSERT_EQ(status, 0) << out;
  const std::vector<std::string> names = rig.offered("project");
  const std::vector<std::string> expected = {"WorkflowShow", "WorkflowIssue", "WorkflowMR", "WorkflowPipeline",
                                             "WorkflowSetup", "WorkflowNew"};
  EXPECT_EQ(workflowTail(names), expected);
  ASSERT_GE(names.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(expected.size()), names.end()), expected)
      << "the last tools of the run";

  EXPECT_EQ(workflowTail(rig.offered("plain")), expected) << "a folder that is no project gets them too";
}

}  // namespace
}  // namespace quv::test
