// WorkflowIssue end to end: an agent run with a scripted model in a session folder holding a sealed clone of
// a GitLab project, the GitLab client through the fake glab over the in-memory GitLab. The plan runs without
// a question, the publish is asked once; the issue lands with its body and labels, gets a comment, and is read
// with its comments, planned for closing and closed. And eight sessions at once, each in its own project.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/gitlab/gitlab_runner.h"
#include "issue_tool_rig.h"
#include "support/agent_rig.h"
#include "support/command_output.h"
#include "support/fake_gitlab.h"
#include "support/git_answer.h"
#include "support/in_memory_gitlab.h"
#include "support/scripted_approvals.h"

namespace quv::workflow {
namespace {

using issue_tool_test::taskContract;
using issue_tool_test::taskFields;
using test::ScriptedApprovals;
using test::ScriptedProvider;

constexpr char kHost[] = "gitlab.test";

JSONValue json(std::string_view text) { return JSONValue::parse(text).value(); }

void put(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The in-memory GitLab with glab logged in as alice, and clones of its projects that are sealed workflow
// projects registering AB12 to alice.
struct Platform {
  Platform() { glab.login(kHost, "alice"); }

  // A sealed clone of a new project `path` in `folder`; the project's id.
  std::int64_t sealedClone(const std::filesystem::path& folder, const std::string& path) {
    const std::int64_t id = gitlab.addProject(kHost, path, {{"alice", {40, 0}}}, "main");
    std::filesystem::create_directories(folder);
    int status = 0;
    const std::string out = quv::test::commandOutput("cd " + quv::test::shellQuoted(folder.string()) +
                                                         " && git init -q -b main && git remote add origin https://" +
                                                         kHost + "/" + path + ".git 2>&1",
                                                     &status);
    EXPECT_EQ(status, 0) << out;
    const auto& inputs = bootstrap_test::packInputs();
    const auto built = WorkflowBootstrap::build(inputs, "demo");
    EXPECT_TRUE(built.seal && WorkflowBootstrap::create(folder, *built.seal, inputs));
    WorkflowRecord record;
    record.pack = {.name = "quv-pack", .version = "1.0", .packDigest = issue_tool_test::kDigest,
                   .correctionsDigest = issue_tool_test::kDigest, .distributionDigest = issue_tool_test::kDigest};
    record.gitlabProject = path;
    record.agents["AB12"] = {.gitlabUser = "alice", .added = "2026-01-02T03:04:05Z"};
    put(folder / ".quv/workflow.json", record.marshal());
    put(folder / ".quv/config.local.json", R"({"workflow": {"agent_id": "AB12"}})");
    return id;
  }

  std::shared_ptr<WorkflowIssueTool> tool() {
    return std::make_shared<WorkflowIssueTool>(
        bootstrap_test::sourcePack(),
        [this](const std::filesystem::path& folder, std::stop_token stop) -> std::shared_ptr<IssuePlatform> {
          gitlab::GitLabClient client(gitlab::execRunner(glab.environment()), std::nullopt, std::nullopt, folder,
                                      quv::Environment{});
          client.stop = std::move(stop);
          return std::make_shared<GitLabIssuePlatform>(std::move(client));
        },
        IssueWriteGates::bootstrapped(bootstrap_test::sourcePack()));
  }

  quv::test::FakeGitLab glab;
  quv::test::InMemoryGitLab gitlab{glab};
};

test::Script call(const std::string& id, const std::string& input) {
  return test::script::toolCall(id, "WorkflowIssue", json(input));
}

TEST(WorkflowIssueEndToEnd, PlanPublishReadAndCloseThroughAnAgentRun) {
  Platform platform;
  test::AgentRig<> rig;
  const std::filesystem::path session = rig.session.dir.path();
  const std::int64_t project = platform.sealedClone(session / "app", "g/app");
  put(session / "contract.json", JSONIndent::pretty(taskContract(1, "draft")));
  put(session / "fields.json", taskFields());

  rig.provider->add(call("t1", R"({"mode": "plan", "dir": "app", "contract": "contract.json", "fields": "fields.json"})"));
  rig.provider->add(call("t2", R"({"mode": "publish", "dir": "app", "contract": "contract.json",
                                   "fields": "fields.json", "confirm": true})"));
  // Later work moves the contract to done; the agent then reads the issue and closes it.
  rig.provider->add([&](const ModelRequest&) {
    platform.gitlab.changeIssue(project, 1, [](test::MemoryIssue& issue) {
      std::string& body = *issue.description;
      body.replace(body.find("\"state\": \"draft\""), 16, "\"state\": \"done\"");
    });
    return call("t3", R"({"mode": "note", "dir": "app", "issue": 1, "message": "Merged in !4."})");
  });
  rig.provider->add(call("t4", R"({"mode": "read", "dir": "app", "issue": 1, "notes": true})"));
  rig.provider->add(call("t5", R"({"mode": "close_plan", "dir": "app", "issue": 1, "message": "Done."})"));
  rig.provider->add(call("t6", R"({"mode": "close", "dir": "app", "issue": 1, "message": "Done.", "confirm": true})"));
  rig.provider->add(test::script::text("closed"));
  const auto approvals = std::make_shared<ScriptedApprovals>(
      std::vector{ApprovalDecision::allowOnce(), ApprovalDecision::allowOnce(), ApprovalDecision::allowOnce()});
  rig.config.approval = approvals->callback();
  rig.config.tools = {platform.tool()};
  rig.run("이슈 만들어줘");

  std::vector<ToolResultBlock> results;
  const auto requests = rig.provider->requests();
  for (const Block& block : requests.back().messages.empty() ? std::vector<Block>{} : [&] {
         std::vector<Block> all;
         for (const Message& m : requests.back().messages) all.insert(all.end(), m.blocks.begin(), m.blocks.end());
         return all;
       }()) {
    if (const auto* result = std::get_if<ToolResultBlock>(&block)) results.push_back(*result);
  }
  ASSERT_EQ(results.size(), 6u);
  for (const auto& r : results) EXPECT_FALSE(r.isError) << r.toolUseID << "\n" << r.content;
  EXPECT_TRUE(results[0].content.starts_with("Issue 계획: 새 Issue #1\n")) << results[0].content;
  EXPECT_TRUE(results[1].content.starts_with("workflow issue publish: passed\n  새 Issue #1\n")) << results[1].content;
  EXPECT_TRUE(results[2].content.starts_with("workflow issue note: passed\n  Issue #1: 댓글을 남겼다\n"))
      << results[2].content;
  EXPECT_NE(results[3].content.find("\"contract_state\": \"done\""), std::string::npos) << results[3].content;
  EXPECT_NE(results[3].content.find("      \"author\": \"alice\",\n"), std::string::npos) << results[3].content;
  EXPECT_NE(results[3].content.find("      \"body\": \"Merged in !4.\"\n"), std::string::npos) << results[3].content;
  EXPECT_TRUE(results[4].content.starts_with("Issue #1 닫기 계획\n")) << results[4].content;
  EXPECT_TRUE(results[5].content.starts_with("workflow issue close: passed\n  Issue #1: 닫았다\n")) << results[5].content;

  // Asked for the publish, the note and the close; never for the plan, the read or the close plan.
  const auto asked = approvals->requests();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].toolUseID, "t2");
  EXPECT_EQ(asked[1].toolUseID, "t3");
  EXPECT_EQ(asked[2].toolUseID, "t6");

  const auto issue = platform.gitlab.issue(project, 1);
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->title, "[Task] core: tidy the upload client");
  EXPECT_EQ(issue->state, "closed");
  EXPECT_EQ(issue->labels, (std::vector<std::string>{"agent::AB12", "validation:passed"}));
  EXPECT_NE(issue->description->find("One retry loop is easier to reason about."), std::string::npos);
  // The comments the agent wrote, read back; a baseline create leaves no lifecycle audit record.
  std::vector<std::string> bodies;
  for (const auto& note : issue->notes) {
    if (!note.system) bodies.push_back(note.body);
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{"Merged in !4.", "Done."}));
}

TEST(WorkflowIssueEndToEnd, EightSessionsAtOnce) {
  Platform platform;
  const std::shared_ptr<WorkflowIssueTool> tool = platform.tool();
  quv::test::TempDir root;
  constexpr int kSessions = 8;
  std::vector<std::filesystem::path> sessions;
  for (int n = 0; n < kSessions; ++n) {
    const std::filesystem::path session = root.path() / ("s" + std::to_string(n));
    platform.sealedClone(session, "g/p" + std::to_string(n));
    put(session / "contract.json", JSONIndent::pretty(taskContract(1, "draft")));
    put(session / "fields.json", taskFields("Session " + std::to_string(n) + "."));
    sessions.push_back(session);
  }
  std::vector<ToolOutput> outputs(kSessions);
  {
    std::vector<std::jthread> threads;
    for (int n = 0; n < kSessions; ++n) {
      threads.emplace_back([&, n] {
        outputs[n] = tool->run(json(R"({"mode": "publish", "contract": "contract.json", "fields": "fields.json",
                                        "confirm": true})"),
                               ToolContext{.cwd = sessions[n]}, {});
      });
    }
  }
  for (int n = 0; n < kSessions; ++n) {
    EXPECT_TRUE(outputs[n].content.starts_with("workflow issue publish: passed\n")) << n << "\n" << outputs[n].content;
  }
}

}  // namespace
}  // namespace quv::workflow
