// The WorkflowIssue call before any work: the reading of its arguments, the argument rules with their texts,
// and the files a publish reads, confined to the session folder. Nothing here reaches a platform.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "engine/workflow/tools/workflow_issue_tool.h"
#include "small_pack.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

const std::string kPublishYes =
    "workflowissue: publishing an Issue needs the user's explicit yes in the conversation. Show the plan (mode "
    "\"plan\") and ask; call mode \"publish\" with confirm:true only after that.";
const std::string kCloseYes =
    "workflowissue: closing an Issue needs the user's explicit yes in the conversation. Show the close plan (mode "
    "\"close_plan\") and ask; call mode \"close\" with confirm:true only after that.";
const std::string kCompletion =
    "workflowissue: completion-reconciliation needs issue, completion_mr (the merged MR that closes it) and "
    "human_approval (the user's own words approving the completion)";
const std::string kUnknown = " (want plan, publish, read, note, close_plan or close)";

JSONValue input(std::string_view text) {
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(JSONValue());
}

// A platform whose every operation counts and fails.
class CountingPlatform final : public IssuePlatform {
 public:
  explicit CountingPlatform(std::shared_ptr<std::atomic<int>> uses) : uses_(std::move(uses)) {}
  Result<gitlab::Issue> read(std::int64_t) override { return refuse<gitlab::Issue>(); }
  Result<std::int64_t> latestIID() override { return refuse<std::int64_t>(); }
  Result<gitlab::Issue> create(const std::string&, const std::string&, const std::vector<std::string>&) override {
    return refuse<gitlab::Issue>();
  }
  Result<gitlab::Issue> update(std::int64_t, const gitlab::Update&) override { return refuse<gitlab::Issue>(); }
  Result<std::string> currentUser() override { return refuse<std::string>(); }
  Result<std::int64_t> note(std::int64_t, const std::string&) override { return refuse<std::int64_t>(); }
  Result<std::vector<gitlab::Note>> notes(std::int64_t) override { return refuse<std::vector<gitlab::Note>>(); }
  Result<gitlab::MergeRequest> mergeRequest(std::int64_t) override { return refuse<gitlab::MergeRequest>(); }

 private:
  template <typename T>
  Result<T> refuse() {
    ++*uses_;
    return std::unexpected(PlatformError::other("unused"));
  }
  std::shared_ptr<std::atomic<int>> uses_;
};

// A tool whose platform operations and gates count their uses.
struct CountingTool {
  std::shared_ptr<std::atomic<int>> uses = std::make_shared<std::atomic<int>>(0);
  WorkflowIssueTool tool{test::smallPack(),
                         [uses = uses](const std::filesystem::path&, std::stop_token) -> std::shared_ptr<IssuePlatform> {
                           return std::make_shared<CountingPlatform>(uses);
                         },
                         IssueWriteGates{[uses = uses](IssuePlatform&, std::string_view, const std::filesystem::path&) {
                           ++*uses;
                           return std::vector<WorkflowCheckResult>{};
                         }}};
};

TEST(WorkflowIssueArguments, Parsing) {
  using Call = WorkflowIssueTool::Call;
  const Call full = WorkflowIssueTool::parse(input(
      R"({"contract": " \n c.json\t", "fields": " f.json ", "mode": " plan", "dir": " ./p ", "issue": 7,
          "completion_mr": 3.0, "confirm": true, "notes": true, "human_approval": " yes ", "message": " hi\n"})"));
  EXPECT_EQ(full, (Call{.contract = "c.json", .fields = "f.json", .mode = " plan", .dir = " ./p ", .issue = 7,
                        .completionMR = 3, .confirm = true, .notes = true, .humanApproval = " yes ",
                        .message = " hi\n"}));
  // Every member of another kind is absent; numbers count only when whole and within 64 bits.
  const Call wrong = WorkflowIssueTool::parse(input(
      R"({"contract": 1, "fields": ["f"], "mode": null, "dir": false, "issue": "7", "completion_mr": 2.5,
          "confirm": "true", "notes": 1, "human_approval": {}, "message": 3})"));
  EXPECT_EQ(wrong, Call{});
  EXPECT_EQ(WorkflowIssueTool::parse(input(R"({"issue": 1e30, "completion_mr": -9223372036854775808})")),
            (Call{.completionMR = INT64_MIN}));
  EXPECT_EQ(WorkflowIssueTool::parse(input(R"({"issue": 9223372036854775808})")).issue, 0);
  EXPECT_EQ(WorkflowIssueTool::parse(input(R"(["plan"])")), Call{});
}

TEST(WorkflowIssueArguments, RefusalsBeforeAnythingIsRead) {
  const struct {
    const char* input;
    std::string text;
  } cases[] = {
      {R"({})", "workflowissue: unknown mode \"\"" + kUnknown},
      {R"("plan")", "workflowissue: unknown mode \"\"" + kUnknown},
      {R"({"mode": "Plan", "contract": "c", "fields": "f"})", "workflowissue: unknown mode \"Plan\"" + kUnknown},
      {R"({"mode": "read "})", "workflowissue: unknown mode \"read \"" + kUnknown},
      {R"({"mode": "read", "issue": 2.5})", "workflowissue: mode read needs issue (the Issue number)"},
      {R"({"mode": "read", "issue": -1})", "workflowissue: mode read needs issue (the Issue number)"},
      {R"({"mode": "close", "issue": "3", "confirm": true})", "workflowissue: mode close needs issue (the Issue number)"},
      {R"({"mode": "plan", "contract": "   "})",
       "workflowissue: contract and fields are required (the paths of the JSON files; missing: contract, fields)"},
      {R"({"mode": "publish", "contract": "c", "confirm": true})",
       "workflowissue: contract and fields are required (the paths of the JSON files; missing: fields)"},
      {R"({"mode": "plan", "contract": "   ", "human_approval": " "})",
       "workflowissue: completion-reconciliation also needs contract and fields (the paths of the JSON files; "
       "missing: contract, fields): contract is Issue #0's next revision — semantic_revision one up, "
       "predecessor_revision the current one, revision_kind \"amendment\", contract_metadata.status \"effective\", "
       "workflow.state \"done\" — and fields its authoring document {issue_type, fields} (mode read gives the "
       "current body)"},
      {R"({"mode": "plan", "fields": "f", "issue": 4, "completion_mr": 2})",
       "workflowissue: completion-reconciliation also needs contract and fields (the paths of the JSON files; "
       "missing: contract): contract is Issue #4's next revision — semantic_revision one up, predecessor_revision "
       "the current one, revision_kind \"amendment\", contract_metadata.status \"effective\", workflow.state "
       "\"done\" — and fields its authoring document {issue_type, fields} (mode read gives the current body)"},
      {R"({"mode": "plan", "contract": "c", "fields": "f", "issue": -1})",
       "workflowissue: issue -1 (want 1 or more, or 0 for a new Issue)"},
      {R"({"mode": "plan", "contract": "c", "fields": "f", "completion_mr": 7, "human_approval": "yes"})", kCompletion},
      {R"({"mode": "plan", "contract": "c", "fields": "f", "issue": 3, "completion_mr": 7, "human_approval": " \n"})",
       kCompletion},
      {R"({"mode": "plan", "contract": "c", "fields": "f", "issue": 3, "completion_mr": -2, "human_approval": "ok"})",
       kCompletion},
      {R"({"mode": "plan", "contract": "c", "fields": "f", "issue": 3, "human_approval": "yes"})", kCompletion},
      {R"({"mode": "publish", "contract": "c", "fields": "f", "issue": 3})", kPublishYes},
      {R"({"mode": "publish", "contract": "c", "fields": "f", "confirm": "yes"})", kPublishYes},
      {R"({"mode": "note", "issue": 3, "message": " \n "})", "workflowissue: mode note needs message (the comment text)"},
      {R"({"mode": "close", "issue": 3})", kCloseYes},
  };
  quv::test::TempDir session;
  for (const auto& c : cases) {
    CountingTool counting;
    const ToolOutput out = counting.tool.run(input(c.input), ToolContext{.cwd = session.path()}, {});
    EXPECT_EQ(out, ToolOutput::error(c.text)) << c.input;
    EXPECT_EQ(*counting.uses, 0) << c.input;
  }
  // What the rules accept.
  for (const char* accepted : {R"({"mode": "plan", "contract": "c", "fields": "f"})",
                               R"({"mode": "publish", "contract": "c", "fields": "f", "confirm": true})",
                               R"({"mode": "plan", "contract": "c", "fields": "f", "issue": 3, "completion_mr": 7,
                                   "human_approval": " yes"})",
                               R"({"mode": "close_plan", "issue": 3})", R"({"mode": "read", "issue": 3})",
                               R"({"mode": "note", "issue": 3, "message": "x"})",
                               R"({"mode": "close", "issue": 3, "confirm": true})"}) {
    EXPECT_EQ(WorkflowIssueTool::check(WorkflowIssueTool::parse(input(accepted))), std::nullopt) << accepted;
  }
}

TEST(WorkflowIssueArguments, TheReadOnlyFactOfEveryMode) {
  const struct {
    const char* input;
    bool readsOnly;
  } cases[] = {
      {R"({"mode": "plan"})", true},       {R"({"mode": "read"})", true},    {R"({"mode": "close_plan"})", true},
      {R"({"mode": "publish"})", false},   {R"({"mode": "note"})", false},   {R"({"mode": "close"})", false},
      {R"({})", false},                    {R"({"mode": 1})", false},
  };
  const CountingTool counting;
  const quv::test::TempDir session;
  for (const auto& c : cases) {
    EXPECT_EQ(counting.tool.readsOnly(input(c.input), session.path()), c.readsOnly) << c.input;
  }
  EXPECT_FALSE(counting.tool.isReadOnly());
  const ToolSpec spec = counting.tool.spec();
  EXPECT_EQ(spec.name, "WorkflowIssue");
  EXPECT_TRUE(spec.description.starts_with("Publish an Issue (new, or an edit of an existing one) in this quv"));
  EXPECT_NE(spec.description.find(R"((a list as "- a\n- b"))"), std::string::npos);
  EXPECT_EQ(spec.description.find('\n'), std::string::npos);
}

TEST(WorkflowIssueArguments, TheFilesAPublishReadsStayInTheSessionFolder) {
  quv::test::TempDir root;
  const std::filesystem::path session = root.path() / "session";
  std::filesystem::create_directories(session);
  root.write("outside.json", "{}");
  root.write("session/denied.json", "{}");
  std::filesystem::create_symlink(root.path() / "outside.json", session / "away.json");
  ASSERT_EQ(mkfifo((session / "pipe.json").c_str(), 0600), 0);
  const std::string outside = (root.path() / "outside.json").string();
  const ToolContext context{.cwd = session,
                            .readDenied = [](const std::string& path) { return path.ends_with("/denied.json"); }};
  for (const std::string& path : {std::string("../outside.json"), outside, std::string("away.json"),
                                  std::string("pipe.json"), std::string("denied.json"), std::string("missing.json")}) {
    CountingTool counting;
    JSONObject call{{"mode", "plan"}, {"contract", path}, {"fields", "f.json"}};
    EXPECT_EQ(counting.tool.run(JSONValue(call), context, {}),
              ToolOutput::error("workflow issue draft: blocked\n  계약 파일을 읽지 못했다: " + path));
    call["contract"] = "inside.json";
    call["fields"] = " " + path + "\n";
    root.write("session/inside.json", "{}");
    EXPECT_EQ(counting.tool.run(JSONValue(call), context, {}),
              ToolOutput::error("workflow issue draft: blocked\n  작성 필드 문서를 읽지 못했다: " + path));
    EXPECT_EQ(*counting.uses, 0);
  }
}

}  // namespace
}  // namespace quv::workflow
