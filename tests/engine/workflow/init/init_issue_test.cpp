// The initialization Issue: the body from the template, the create and read-back over an in-memory Issues,
// the result comment and the init preview, text for text.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/workflow/init/init_issue.h"

namespace quv::workflow {
namespace {

using namespace WorkflowInit;
using Status = WorkflowCheckResult::Status;

WorkflowInitialization::Record record() {
  WorkflowInitialization::Record r(std::string(WorkflowInitialization::modeCopy), {"group/app", "0123abc"},
                                   {"quv-workflow 1.4.0", "feedbeef", "passed"},
                                   {"gitlab", "T3", {"codex", "claude"}, true, true, false}, "approved by dev");
  return r;
}

std::string bodyOf(std::string_view text, const WorkflowInitialization::Record& r = record()) {
  auto body = issueBody(text, r);
  return body ? *body : "error: " + body.error().description();
}

TEST(InitIssueBody, FillsTheKeysInOrderAndRefusesWhatIsLeft) {
  EXPECT_EQ(bodyOf("{{target_repository}}@{{target_initial_revision}} {{template_id}}/{{template_revision}} "
                   "{{initialization_mode}} {{platform}} {{execution_variant}} [{{consumers}}] {{runtime}} "
                   "{{development}} {{tools}} <{{authorization}}> {{rollback_revision}}"),
            "group/app@0123abc quv-workflow 1.4.0/feedbeef copy-into-existing-target gitlab T3 [codex, claude] true "
            "true false <approved by dev> 0123abc");
  EXPECT_EQ(bodyOf("{{verification}}"),
            "quv workflow init: before Bootstrap the Target Project Initialization validator (Go port of "
            "validate_target_project_initialization.py) and the target-project-initialization schema; after "
            "Bootstrap the DC-6/DC-7 schemas and cross-checks of BOOTSTRAP.md read back; the result is a comment on "
            "this Issue");
  EXPECT_EQ(bodyOf("{{platform}} and {{platform}}, only"), "gitlab and gitlab, only");
  EXPECT_EQ(bodyOf("by {{owner}} at {{platform}}"), "error: 초기화 Issue 틀에 채우지 못한 자리 {{owner}}가 있다");
  EXPECT_EQ(bodyOf("{{platform}} {{open and on"), "error: 초기화 Issue 틀에 채우지 못한 자리 {{open and on가 있다");

  WorkflowInitialization::Record braces = record();
  braces.authorization = "dev {{x}}";
  EXPECT_EQ(bodyOf("{{authorization}}", braces), "error: 초기화 Issue 틀에 채우지 못한 자리 {{x}}가 있다");
  // A value that spells a later key is filled too: later keys see earlier results.
  braces.target.repositoryIdentity = "{{platform}}";
  braces.authorization = "dev";
  EXPECT_EQ(bodyOf("{{target_repository}}", braces), "gitlab");
  WorkflowInitialization::Record alone = record();
  alone.selection.consumers.clear();
  EXPECT_EQ(bodyOf("[{{consumers}}]", alone), "[]");
}

// Issues kept in memory; the read-back can be bent to show what GitLab might return.
class MemoryIssues final : public Issues {
 public:
  std::map<std::int64_t, gitlab::Issue> issues;
  std::function<void(gitlab::Issue&)> bend;
  std::optional<gitlab::Failure> refuseCreate;
  std::optional<gitlab::Failure> refuseRead;
  mutable std::vector<std::vector<std::string>> labelsSent;

  std::expected<gitlab::Issue, gitlab::Failure> create(const std::string& title, const std::string& body,
                                                       const std::vector<std::string>& labels,
                                                       std::stop_token) const override {
    labelsSent.push_back(labels);
    if (refuseCreate) return std::unexpected(*refuseCreate);
    gitlab::Issue issue(next++, title, body, "opened", labels);
    if (bend) bend(issue);
    mutableIssues()[issue.iid] = issue;
    return issue;
  }
  std::expected<gitlab::Issue, gitlab::Failure> read(std::int64_t iid, std::stop_token) const override {
    if (refuseRead) return std::unexpected(*refuseRead);
    return issues.at(iid);
  }
  std::expected<std::int64_t, gitlab::Failure> note(std::int64_t, const std::string&, std::stop_token) const override {
    return 1;
  }

 private:
  std::map<std::int64_t, gitlab::Issue>& mutableIssues() const { return const_cast<MemoryIssues*>(this)->issues; }
  mutable std::int64_t next = 7;
};

TEST(InitIssueCreate, ReadBackByTitleAndDigest) {
  const std::string title = "New Target Project Initialization — group/app";
  const std::string body = "## Target\n\n- Repository: group/app\n";
  struct Case {
    const char* name;
    std::function<void(gitlab::Issue&)> bend;
    Status status;
  };
  const Case cases[] = {
      {"as sent", nullptr, Status::passed},
      {"CR LF", [](gitlab::Issue& i) { i.description = "## Target\r\n\r\n- Repository: group/app\r\n"; },
       Status::passed},
      {"no last LF", [](gitlab::Issue& i) { i.description = "## Target\n\n- Repository: group/app"; },
       Status::passed},
      {"title changed", [](gitlab::Issue& i) { i.title += " "; }, Status::failed},
      {"body changed", [](gitlab::Issue& i) { i.description = "## Target\n"; }, Status::failed},
      {"no body", [](gitlab::Issue& i) { i.description.reset(); }, Status::failed},
  };
  for (const Case& c : cases) {
    MemoryIssues issues;
    issues.bend = c.bend;
    const CreatedIssue created = createIssue(issues, title, body);
    EXPECT_EQ(created.iid, 7) << c.name;
    EXPECT_EQ(created.result.validator, "initialization-issue");
    EXPECT_EQ(created.result.status, c.status) << c.name;
    EXPECT_EQ(issues.labelsSent, (std::vector<std::vector<std::string>>{{}})) << c.name;
    if (c.status == Status::passed) {
      EXPECT_TRUE(created.result.findings.empty()) << c.name;
    } else {
      ASSERT_EQ(created.result.findings.size(), 1u);
      EXPECT_EQ(created.result.findings[0],
                (WorkflowCheckFinding{"issue_readback_mismatch", std::nullopt,
                                      "#7: 다시 읽은 제목·본문이 쓴 것과 다르다 — 파일은 쓰지 않았다"}))
          << c.name;
    }
  }

  MemoryIssues refused;
  refused.refuseCreate = gitlab::Failure{gitlab::Code::forbidden, "token glpat-abcdefghijklmnopqrstuvwxyz refused", 403};
  const CreatedIssue none = createIssue(refused, title, body);
  EXPECT_EQ(none.iid, 0);
  EXPECT_EQ(none.result.status, Status::blocked);
  ASSERT_EQ(none.result.findings.size(), 1u);
  EXPECT_EQ(none.result.findings[0].code, "issue_create_failed");
  EXPECT_EQ(none.result.findings[0].path, std::nullopt);
  EXPECT_EQ(none.result.findings[0].message.find("glpat-abc"), std::string::npos) << none.result.findings[0].message;
  EXPECT_EQ(none.result.findings[0].message.rfind("glab_forbidden: token <가림>", 0), 0u)
      << none.result.findings[0].message;

  MemoryIssues unread;
  unread.refuseRead = gitlab::Failure{gitlab::Code::unreachable, "connection reset", 0};
  const CreatedIssue lost = createIssue(unread, title, body);
  EXPECT_EQ(lost.iid, 7);
  EXPECT_EQ(lost.result.status, Status::failed);
  EXPECT_EQ(lost.result.findings.at(0),
            (WorkflowCheckFinding{"issue_readback_mismatch", std::nullopt,
                                  "#7: gitlab_unreachable: connection reset — 파일은 쓰지 않았다"}));
}

TEST(InitIssueTexts, ResultComment) {
  WorkflowInitialization::Record r = record();
  r.state = "bootstrap-complete";
  WorkflowBootstrap::Status gate;
  gate.state = "bootstrap-complete";
  gate.projectID = "web-app";
  const std::vector<WorkflowCheckResult> results = {
      {"identity", Status::passed, {}}, {"pre|bootstrap", Status::failed, {}}, {"seal", Status::notRun, {}}};
  EXPECT_EQ(resultComment(r, gate, results),
            "## Initialization result (quv workflow init)\n\n"
            "- state: `bootstrap-complete`\n"
            "- mode: `copy-into-existing-target`\n"
            "- rollback revision: `0123abc`\n"
            "- Bootstrap Gate (AGENTS.md §3.1): `bootstrap-complete` — project_id `web-app`\n\n"
            "| check | status |\n|---|---|\n"
            "| identity | passed |\n| pre|bootstrap | failed |\n| seal | not_run |\n"
            "\nOperational Qualification, Release and Deployment are not implied. A human closes this Issue.\n");
  gate.projectID.clear();
  gate.state = "bootstrap-required";
  EXPECT_EQ(resultComment(r, gate, {}),
            "## Initialization result (quv workflow init)\n\n"
            "- state: `bootstrap-complete`\n"
            "- mode: `copy-into-existing-target`\n"
            "- rollback revision: `0123abc`\n"
            "- Bootstrap Gate (AGENTS.md §3.1): `bootstrap-required`\n\n"
            "| check | status |\n|---|---|\n"
            "\nOperational Qualification, Release and Deployment are not implied. A human closes this Issue.\n");
}

Item item(std::string path, Action action, std::string note = {}) {
  Item i;
  i.path = std::move(path);
  i.action = action;
  i.note = std::move(note);
  return i;
}

TEST(InitIssueTexts, Preview) {
  Plan same;
  same.items = {item("AGENTS.md", Action::same, "region as in the pack"), item("BOOTSTRAP.md", Action::same)};
  EXPECT_EQ(previewText(same, "quv-workflow 1.4.0"),
            "미리보기 — quv-workflow 1.4.0\n"
            "  같아서 그대로 둠 (2):\n"
            "    AGENTS.md\n"
            "    BOOTSTRAP.md\n"
            "  git: 브랜치·인덱스·커밋은 건드리지 않는다\n");

  // Ten lines differ one for one: 20 listed changes of which 6 show, 14 more.
  std::string ours, pack;
  for (int i = 0; i < 10; ++i) {
    ours += "ours " + std::to_string(i) + "\n";
    pack += "pack " + std::to_string(i) + "\n";
  }
  Plan mixed;
  Item skipped = item("docs/x.md", Action::skip, "differs from the pack");
  skipped.before = ours;
  skipped.want = pack;
  Item secret = item("notes.md", Action::skip);
  secret.before = std::string("token: glpat-abcdefghijklmnopqrstuvwxyz\n\xff\n");
  mixed.items = {item(".gitignore", Action::append, "one line"), skipped, item("a.md", Action::create), secret,
                 item("b.md", Action::create), item(".quv/workflow.json", Action::update)};
  EXPECT_EQ(previewText(mixed, "p 1"),
            "미리보기 — p 1\n"
            "  만들 파일 (2):\n"
            "    a.md\n"
            "    b.md\n"
            "  기존 파일 끝에 더함 (1):\n"
            "    .gitignore — one line\n"
            "  합쳐 고침 (1):\n"
            "    .quv/workflow.json\n"
            "  달라서 건너뜀(덮어쓰지 않음) (2):\n"
            "    docs/x.md — differs from the pack\n"
            "      차이: 이 저장소 → 팩, +10 -10줄\n"
            "        + pack 0\n"
            "        + pack 1\n"
            "        + pack 2\n"
            "        + pack 3\n"
            "        + pack 4\n"
            "        + pack 5\n"
            "        … 바뀐 줄 14개 더\n"
            "    notes.md\n"
            "      차이: 이 저장소 → 팩, +0 -2줄\n"
            "        - token: <가림>\n"
            "        - \xef\xbf\xbd\n"
            "  git: 브랜치·인덱스·커밋은 건드리지 않는다\n");

  BodyDiff ten;
  ten.added = 12;
  ten.removed = 3;
  for (int i = 0; i < 10; ++i) ten.lines.push_back("+ line " + std::to_string(i));
  ten.more = 5;
  EXPECT_EQ(previewDiff(ten),
            "      차이: 이 저장소 → 팩, +12 -3줄\n"
            "        + line 0\n        + line 1\n        + line 2\n        + line 3\n        + line 4\n"
            "        + line 5\n"
            "        … 바뀐 줄 9개 더\n");
  EXPECT_EQ(previewDiff(BodyDiff()), "      차이: 이 저장소 → 팩, +0 -0줄\n");
}

}  // namespace
}  // namespace quv::workflow
