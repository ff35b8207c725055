// The write gates: the seal first, then the agent registration, asked of GitLab only when the record has the
// session's ID.
#include "engine/workflow/tools/issue_write_gates.h"

#include <gtest/gtest.h>

#include "issue_tool_rig.h"

namespace quv::workflow {
namespace {

using issue_tool_test::Rig;
using Op = test::FakeIssuePlatform::Op;
using Status = WorkflowCheckResult::Status;

std::vector<std::string> rows(const std::vector<WorkflowCheckResult>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) {
    out.push_back(r.validator + " " + std::string(WorkflowCheckResult::statusText(r.status)) +
                  (r.findings.empty() ? "" : " " + r.findings.front().code));
  }
  return out;
}

TEST(IssueWriteGates, TheSealThenTheAgent) {
  Rig rig;
  const IssueWriteGates gates = IssueWriteGates::bootstrapped(bootstrap_test::sourcePack());
  EXPECT_EQ(rows(gates.check(rig.platform, "AB12", rig.session())),
            (std::vector<std::string>{"bootstrap-gate passed", "agent-registry passed"}));
  EXPECT_EQ(rows(gates.check(rig.platform, "ab12", rig.session())),
            (std::vector<std::string>{"bootstrap-gate passed", "agent-registry blocked agent_id_not_registered"}));
  EXPECT_EQ(rig.platform.count(Op::currentUser), 1u);
  std::filesystem::remove(rig.session() / ".quv/workflow.json");
  EXPECT_EQ(rows(gates.check(rig.platform, "AB12", rig.session())),
            (std::vector<std::string>{"bootstrap-gate passed", "agent-registry blocked workflow_not_initialized"}));
  // Unsealed: the gate alone, even with the record in order.
  rig.dir.write(".quv/workflow.json", "{}");
  std::filesystem::remove_all(rig.session() / ".agent-workflow");
  const auto unsealed = gates.check(rig.platform, "AB12", rig.session());
  ASSERT_EQ(unsealed.size(), 1u);
  EXPECT_EQ(unsealed[0].validator, "bootstrap-gate");
  EXPECT_EQ(unsealed[0].status, Status::blocked);
  EXPECT_TRUE(unsealed[0].findings.front().code.starts_with("state_"));
  EXPECT_EQ(rig.platform.count(Op::currentUser), 1u);
}

TEST(IssueWriteGates, TheAgentCheck) {
  WorkflowRecord record;
  record.agents["AB12"] = {.gitlabUser = "quv-bot", .added = "t"};
  int asked = 0;
  const auto user = [&asked](IssuePlatform::Result<std::string> answer) {
    return [&asked, answer] {
      ++asked;
      return answer;
    };
  };
  const auto check = [&](const IssueWriteGates::RecordRead& read, std::string_view id,
                         IssuePlatform::Result<std::string> answer = std::string("quv-bot")) {
    return IssueWriteGates::checkAgent(read, id, user(std::move(answer)));
  };
  EXPECT_EQ(check(record, "AB12"), (WorkflowCheckResult{"agent-registry", Status::passed, {}}));
  EXPECT_EQ(check(record, "AB12", std::string("Quv-bot")),
            (WorkflowCheckResult{"agent-registry", Status::blocked,
                                 {{"agent_id_owner_mismatch", std::nullopt,
                                   "에이전트 ID AB12는 지금 glab 사용자가 아닌 다른 GitLab 사용자가 등록한 ID다. 자기 ID로 "
                                   "다시 실행한다"}}}));
  EXPECT_EQ(check(record, "AB12", std::unexpected(PlatformError(gitlab::Failure{gitlab::Code::notLoggedIn, "로그인"}))),
            (WorkflowCheckResult{"agent-registry", Status::blocked,
                                 {{"glab_not_logged_in", std::nullopt, "로그인"}}}));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(check(record, "ab12"),
            (WorkflowCheckResult{"agent-registry", Status::blocked,
                                 {{"agent_id_not_registered", std::nullopt,
                                   "에이전트 ID ab12가 .quv/workflow.json의 agents에 없다. quv workflow init "
                                   "--session-agent ab12로 등록한다"}}}));
  EXPECT_EQ(check(record, "").findings.front().code, "agent_id_not_registered");
  EXPECT_EQ(check(std::optional<WorkflowRecord>(), "AB12").findings.front().code, "workflow_not_initialized");
  const auto unreadable = WorkflowRecord::parse(R"({"format": "https://user:secret@example.com"})");
  ASSERT_FALSE(unreadable);
  const WorkflowCheckResult failed = check(std::unexpected(unreadable.error()), "AB12");
  EXPECT_EQ(failed.findings.front().code, "workflow_record_unreadable");
  EXPECT_TRUE(failed.findings.front().message.starts_with(".quv/workflow.json: ")) << failed.findings.front().message;
  EXPECT_EQ(failed.findings.front().message.find("secret"), std::string::npos) << failed.findings.front().message;
  EXPECT_EQ(asked, 3);  // GitLab is asked only for a registered ID
}

}  // namespace
}  // namespace quv::workflow
