#include "engine/workflow/newproject/workflow_new_goal_issue.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/files.h"
#include "engine/workflow/contract/issue_check_run.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using Status = WorkflowCheckResult::Status;

// The two documents for the goal "Ship a/b fast", agent CD01 and issue 7, written by another JSON writer
// with sorted keys, no spaces, UTF-8 as it is and "/" as "\/".
const std::string kContract =
    R"json({"acceptance_criteria":[{"evidence":["readback"],"id":"AC-1","statement":"README.md의 목표를 이루는 작업마다 검증 가능한 완료 조건을 가진 Issue가 있다","verification":"Issue 목록 확인"},{"evidence":["readback"],"id":"AC-2","statement":"작업 Issue들의 순서와 의존 관계가 이 Issue에 적혀 있다","verification":"이 Issue의 노트 확인"}],"classification":{"components":["core"],"primary_component":"core","quality_attributes":["maintainability"],"rule_id":"TYPE-02","status":"proposed","type":"feature"},"contract_metadata":{"execution_authority_inherited":false,"predecessor_revision":null,"revision_kind":"baseline","semantic_revision":"r1","source_provenance":["issue-contract-schema@1.2.0"],"stale_bindings":[],"status":"candidate"},"evidence":{"policy":"standard","required_types":["readback"],"state":"required"},"governance":{"approval_policy":"standard","change_control":false,"human_decisions":[{"decision":"목표와 작업 순서는 사람이 확인한다","owner":"human-review","state":"pending"}]},"issue_id":"7","planning":{"priority":"p1","release_path":"normal","risk_level":"low","severity":"moderate"},"relations":{"blocks":[],"depends_on":[],"parent":null,"related":[]},"schema_version":"1.2.0","scope":{"exclude":["각 작업의 구현"],"include":["목표를 검증 가능한 작업 Issue로 나누기","작업 순서와 의존 관계 정하기"]},"taxonomy_version":"1.0.0","template_profile":"feature-change","title":"[Feature] core: README의 프로젝트 목표를 첫 작업 Issue들로 나눈다","workflow":{"blocked_reason":null,"owner":"agent::CD01","state":"draft"}})json";
const std::string kFields =
    R"json({"fields":{"acceptance_criteria":"AC-1: 작업마다 완료 조건을 가진 Issue가 있다. AC-2: 순서와 의존 관계가 이 Issue에 적혀 있다.","excluded_scope":"각 작업의 구현(나눈 Issue에서 한다)","expected_outcome":"README.md의 목표를 이루는 첫 작업들이 각각 Issue로 열리고 순서가 정해진다.","included_scope":"목표를 검증 가능한 작업 Issue로 나누기, 작업 순서와 의존 관계 정하기","problem":"프로젝트를 만들었지만 목표가 아직 작업 단위로 나뉘지 않았다. 목표: Ship a\/b fast"},"issue_type":"feature"})json";

std::string problemOf(const std::string& fields) {
  const auto value = JSONValue::parse(fields);
  EXPECT_TRUE(value.has_value()) << fields;
  const JSONValue* inner = value ? value->find("fields") : nullptr;
  const JSONValue* problem = inner ? inner->find("problem") : nullptr;
  return problem && problem->asString() ? *problem->asString() : std::string("<none>");
}

// The call's folders left in the private temporary folder.
std::vector<std::string> leftFolders() {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(files::privateTempFolder())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(WorkflowNewGoalIssue::folderPrefix)) out.push_back(name);
  }
  return out;
}

mode_t modeOf(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(WorkflowNewGoalIssue, DocumentsByteForByte) {
  EXPECT_EQ(WorkflowNewGoalIssue::title.size(), 81u);
  const auto docs = WorkflowNewGoalIssue::documents("Ship a/b fast", "CD01", 7);
  EXPECT_EQ(docs.contract, kContract);
  EXPECT_EQ(docs.fields, kFields);
  const auto contract = JSONValue::parse(docs.contract);
  ASSERT_TRUE(contract.has_value());
  EXPECT_EQ(*contract->find("issue_id"), JSONValue("7")) << "a string, not a number";
  EXPECT_EQ(*contract->find("workflow")->find("owner"), JSONValue("agent::CD01"));
}

TEST(WorkflowNewGoalIssue, TheDocumentsPassTheBuiltInChecks) {
  const WorkflowPackContent* pack = WorkflowPackContent::shared();
  if (pack == nullptr) GTEST_SKIP() << "the build has no built-in workflow pack";
  const auto docs = WorkflowNewGoalIssue::documents("Ship a/b fast", "CD01", 7);
  const IssueCheckInput input{.contract = docs.contract, .hasFields = true, .fields = docs.fields, .sessionAgent = "CD01"};
  const std::vector<WorkflowCheckResult> results = IssueCheck::run(IssueCheckSources::over(*pack), input);
  ASSERT_EQ(results.size(), 3u);
  for (const WorkflowCheckResult& result : results) {
    EXPECT_EQ(result.status, Status::passed) << result.validator;
    for (const WorkflowCheckFinding& finding : result.findings) ADD_FAILURE() << finding.code << ": " << finding.message;
  }
}

TEST(WorkflowNewGoalIssue, GoalOnOneLine) {
  const std::string prefix(WorkflowNewGoalIssue::problemPrefix);
  struct Case {
    std::string goal;
    std::string line;
  };
  const std::vector<Case> cases{
      {"  Build a\n\tsmall  tool\r\n", "Build a small tool"},
      {"", ""},
      {" \r\n\t ", ""},
      // A no-break space and a form feed separate nothing.
      {"a\u00a0b c\fd", "a\u00a0b c\fd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WorkflowNewGoalIssue::oneLine(c.goal), c.line) << c.goal;
    EXPECT_EQ(problemOf(WorkflowNewGoalIssue::documents(c.goal, "CD01", 1).fields), prefix + c.line) << c.goal;
  }
}

TEST(WorkflowNewGoalIssue, OpenReadsThePublishAnswer) {
  std::string thousand;
  for (int i = 0; i < 500; ++i) thousand += i % 2 ? "가" : "e\u0301";  // 500 clusters, 2 bytes and 3 bytes
  thousand += thousand;
  std::string head;
  std::string tail;
  for (int i = 0; i < 300; ++i) head += i % 2 ? "가" : "e\u0301";
  head += head;
  for (int i = 0; i < 200; ++i) tail += i % 2 ? "가" : "e\u0301";
  tail += tail;
  struct Case {
    std::string name;
    ToolOutput answer;
    Status status;
    std::string text;
  };
  const std::vector<Case> cases{
      {"passed", {"workflow issue publish: passed\n  Issue #2\n", false, {}}, Status::passed, ""},
      {"error of 1,000 characters", {thousand, true, {}}, Status::failed, head},
      {"an error that begins with the passed line", {"workflow issue publish: passed", true, {}}, Status::failed,
       "workflow issue publish: passed"},
      {"blocked answer of 1,000 characters", {thousand, false, {}}, Status::failed, tail},
      {"short blocked answer", {"workflow issue publish: blocked\n  bootstrap-gate blocked\n", false, {}},
       Status::failed, "workflow issue publish: blocked\n  bootstrap-gate blocked\n"},
  };
  const fs::path dir = "/work/project";
  for (const Case& c : cases) {
    int calls = 0;
    const auto publish = [&](const JSONValue& input, std::stop_token) {
      ++calls;
      EXPECT_EQ(input.find("mode")->stringValue(), "publish");
      EXPECT_EQ(*input.find("confirm"), JSONValue(true));
      EXPECT_EQ(input.find("dir")->stringValue(), dir.string());
      const fs::path contract = *input.find("contract")->stringValue();
      const fs::path fields = *input.find("fields")->stringValue();
      EXPECT_EQ(contract.filename(), "contract.json");
      EXPECT_EQ(fields.parent_path(), contract.parent_path());
      EXPECT_EQ(contract.parent_path().parent_path(), files::privateTempFolder());
      EXPECT_TRUE(contract.parent_path().filename().string().starts_with("quv-goal-issue-"));
      EXPECT_EQ(modeOf(contract.parent_path()), 0700u);
      EXPECT_EQ(modeOf(contract), 0600u);
      EXPECT_EQ(files::readRegularFile(contract).value_or(""), WorkflowNewGoalIssue::documents("g", "CD01", 2).contract);
      EXPECT_EQ(files::readRegularFile(fields).value_or(""), WorkflowNewGoalIssue::documents("g", "CD01", 2).fields);
      return c.answer;
    };
    const auto [status, text] = WorkflowNewGoalIssue::open(dir, "g", "CD01", 2, publish);
    EXPECT_EQ(calls, 1) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(leftFolders(), std::vector<std::string>{}) << c.name;
  }
}

TEST(WorkflowNewGoalIssue, AWriteFailureBlocksWithoutPublishing) {
  int calls = 0;
  const auto publish = [&](const JSONValue&, std::stop_token) {
    ++calls;
    return ToolOutput{};
  };
  std::vector<std::string> written;
  const auto write = [&](const fs::path& path, std::string_view data) -> std::expected<void, files::FileError> {
    written.push_back(path.filename().string());
    if (path.filename() == "fields.json") return std::unexpected(files::FileError{28, path, "write: No space left on device"});
    return WorkflowNewGoalIssue::writeExclusive(path, data);
  };
  const auto [status, text] = WorkflowNewGoalIssue::open("/p", "goal", "CD01", 2, publish, {}, write);
  EXPECT_EQ(status, Status::blocked);
  EXPECT_TRUE(text.starts_with("write: No space left on device")) << text;
  EXPECT_EQ(written, (std::vector<std::string>{"contract.json", "fields.json"}));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(leftFolders(), std::vector<std::string>{});
}

TEST(WorkflowNewGoalIssue, ExclusiveWriteRefusesWhatIsThere) {
  const fs::path folder = files::privateTempFolder() / "goal-write-test";
  fs::create_directories(folder);
  ASSERT_TRUE(WorkflowNewGoalIssue::writeExclusive(folder / "a.json", "{}"));
  EXPECT_FALSE(WorkflowNewGoalIssue::writeExclusive(folder / "a.json", "{}"));
  fs::create_symlink(folder / "elsewhere", folder / "link.json");
  EXPECT_FALSE(WorkflowNewGoalIssue::writeExclusive(folder / "link.json", "{}"));
  EXPECT_FALSE(fs::exists(folder / "elsewhere")) << "the link was not followed";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace quv::workflow
