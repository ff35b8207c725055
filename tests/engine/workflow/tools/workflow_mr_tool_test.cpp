// The WorkflowMR tool: its refusals, the dispatch to the merge-request logic, the texts it renders, the branch of
// a real clone, the Read rules over a create's description file, and one status call through glab.
#include <gtest/gtest.h>

#include <atomic>

#include "../mr/scripted_platform.h"
#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/gitlab/gitlab_runner.h"
#include "engine/workflow/mr/mr_status.h"
#include "engine/workflow/tools/workflow_mr_render.h"
#include "engine/workflow/tools/workflow_mr_tool.h"
#include "support/command_output.h"
#include "support/fake_gitlab.h"
#include "support/git_answer.h"
#include "support/in_memory_gitlab.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;
using test::ScriptedPlatform;

// Forty hex digits, the length of a git SHA-1 object name. The scripted request and the merge
// inputs share it, so the sha sent with a merge matches the head of the request.
const std::string kSHA = "0123456789abcdef0123456789abcdef01234567";
// Compared as a whole text, so create and merge must refuse with exactly the same words.
const std::string kConfirm =
    "workflowmr: creating or merging needs the user's explicit yes in the conversation. Show the plan (mode "
    "\"plan\") and ask; call with confirm:true only after that.";

// Unwraps the parse result without a check, so each text handed in must be well-formed JSON.
JSONValue json(std::string_view text) { return JSONValue::parse(text).value(); }

// A tool over one scripted platform in a session folder; counts the platforms it builds.
struct Rig {
  // Members are destroyed in reverse order, so the tool goes first, while the platform and counter
  // its factory points to still exist. A new member used by the factory belongs above the tool.
  quv::test::TempDir session;
  ScriptedPlatform platform;
  std::atomic<int> built{0};
  // The factory captures `this`, so a Rig has to stay where it was built. The second callback
  // stands in for the branch lookup and answers "feature" for any folder, so no git repository is
  // needed here.
  WorkflowMRTool tool{[this](const std::filesystem::path&, std::stop_token) {
                        ++built;
                        // The platform is a member of the Rig, not a heap object of its own. The
                        // empty deleter makes the shared_ptr a plain view; the default one would
                        // delete a member when the tool drops its last copy.
                        return std::shared_ptr<const gitlab::MRPlatform>(&platform, [](const auto*) {});
                      },
                      [](const std::filesystem::path&) { return std::optional<std::string>("feature"); }};

  // The working folder is overwritten on each call, so a context passed in matters only for its
  // other fields, such as readDenied. The empty stop token can never ask for a stop.
  ToolOutput run(std::string_view input, ToolContext context = {}) {
    context.cwd = session.path();
    return tool.run(json(input), context, {});
  }
};

// Values of the wrong type count as absent before the rules run: mode 3 is refused as "", and
// confirm "true" is not a yes. A title of blanks is as good as none. The merge without an iid and
// the create without a body_file both carry confirm:true, so their refusals come from the missing
// field and not from the confirmation rule.
TEST(WorkflowMRTool, RefusesBadCallsWithoutBuildingThePlatform) {
  const struct {
    std::string input;
    std::string refusal;
  } cases[] = {
      {R"({"mode": "Status"})", "workflowmr: unknown mode \"Status\" (want status, plan, create or merge)"},
      {R"({})", "workflowmr: unknown mode \"\" (want status, plan, create or merge)"},
      {R"({"mode": 3})", "workflowmr: unknown mode \"\" (want status, plan, create or merge)"},
      {R"({"mode": "status", "iid": -1})", "workflowmr: iid -1 (want 1 or more, or 0)"},
      {R"({"mode": "merge", "confirm": true})", "workflowmr: mode merge needs iid (the merge request number)"},
      {R"({"mode": "merge", "iid": 4})", kConfirm},
      {R"({"mode": "merge", "iid": 4, "confirm": "true"})", kConfirm},
      {R"({"mode": "plan", "title": "  ", "body_file": "b.md"})",
       "workflowmr: a plan with iid 0 previews a create — give title and body_file"},
      {R"({"mode": "plan", "title": "t", "body_file": ""})",
       "workflowmr: a plan with iid 0 previews a create — give title and body_file"},
      {R"({"mode": "create", "iid": 7, "title": "t", "confirm": true})",
       "workflowmr: mode create needs title and body_file (both required)"},
      {R"({"mode": "create", "title": "t", "body_file": "b.md"})", kConfirm},
      {R"({"mode": "status", "dir": "../x"})",
       "workflowsetup: dir \"../x\" is outside the session folder — a workflow project outside it is worked on by the "
       "quv running in it; in a workgroup send that work to its member with WorkgroupSend"},
      {R"({"mode": "status", "dir": "nope"})", "workflowsetup: dir \"nope\" is not a folder"},
  };
  for (const auto& c : cases) {
    // A new Rig for each case keeps the counter at that single call; a shared one would not tell
    // which input built a platform.
    Rig rig;
    const ToolOutput out = rig.run(c.input);
    EXPECT_TRUE(out.isError) << c.input;
    EXPECT_EQ(out.content, c.refusal) << c.input;
    EXPECT_EQ(rig.built, 0) << c.input;
  }
}

TEST(WorkflowMRTool, ParsesOnlyTheRightTypes) {
  // Wrong types fall back to the field's default without an error: title 1 becomes "" and confirm
  // 1 stays false. The dir keeps its blanks, so trimming is left to the later folder step.
  const WorkflowMRTool::Call call = WorkflowMRTool::parse(json(
      R"({"dir": " d ", "mode": "plan", "title": 1, "body_file": "b", "source": "s", "target": "t", "sha": "x",
          "iid": 12, "confirm": 1, "when_pipeline_succeeds": true})"));
  // The initialiser is positional: dir, mode, title, body file, source, target, sha, iid, confirm,
  // whenPipelineSucceeds. Several neighbours are strings, so a reordered member would still
  // compile and only this comparison would show it.
  EXPECT_EQ(call, (WorkflowMRTool::Call{" d ", "plan", "", "b", "s", "t", "x", 12, false, true}));
  // A fraction, a string and a number beyond 64 bits all read as 0, which means "no iid". A
  // negative whole number is kept, so that the refusal can name it, as in "iid -1 (want 1 or more,
  // or 0)".
  EXPECT_EQ(WorkflowMRTool::parse(json(R"({"iid": 2.5})")).iid, 0);
  EXPECT_EQ(WorkflowMRTool::parse(json(R"({"iid": "12"})")).iid, 0);
  EXPECT_EQ(WorkflowMRTool::parse(json(R"({"iid": 1e30})")).iid, 0) << "beyond 64 bits counts as none";
  EXPECT_EQ(WorkflowMRTool::parse(json(R"({"iid": -3})")).iid, -3);
  // An array has no members to look up, so the result is a Call of defaults rather than a failure.
  EXPECT_EQ(WorkflowMRTool::parse(json(R"([1])")), WorkflowMRTool::Call{});
}

// The recorded platform calls, in order, show which path a call took. An iid of 0 sends status to
// the list and plan to a create preview; any other iid reads that one request. 2.5 and 1e30 parse
// to 0 and so list as well. A merge reads the request, merges, then reads again to check the
// outcome. A create ignores its iid of 7. The plan asks for the default branch because it names no
// target.
TEST(WorkflowMRTool, DispatchesByModeAndIid) {
  using Calls = std::vector<std::string>;
  const struct {
    std::string input;
    Calls calls;
  } cases[] = {
      {R"({"mode": "status"})", {"mergeRequests"}},
      {R"({"mode": "status", "iid": 2.5})", {"mergeRequests"}},
      {R"({"mode": "status", "iid": 1e30})", {"mergeRequests"}},
      {R"({"mode": "status", "iid": 3})", {"mergeRequestDetail"}},
      {R"({"mode": "plan", "iid": 3})", {"mergeRequestDetail"}},
      {R"({"mode": "merge", "iid": 12, "sha": ")" + kSHA + R"(", "confirm": true})",
       {"mergeRequestDetail", "mergeMergeRequest", "mergeRequestDetail"}},
      {R"({"mode": "plan", "title": "Add", "body_file": "mr.md"})", {"defaultBranch", "branchExists"}},
      {R"({"mode": "create", "iid": 7, "title": "Add", "body_file": "mr.md", "target": "main", "confirm": true})",
       {"createMergeRequest", "mergeRequestDetail"}},
  };
  for (const auto& c : cases) {
    Rig rig;
    // Create and the create preview read their description from this file in the session folder,
    // so it must exist before the call. The other modes leave it alone.
    rig.session.write("mr.md", "Adds it.\n");
    rig.platform.details = {test::openRequest(kSHA)};
    rig.platform.created = test::openRequest(kSHA);
    rig.run(c.input);
    EXPECT_EQ(rig.platform.names(), c.calls) << c.input;
    EXPECT_EQ(rig.built, 1) << c.input;
  }
  // One Rig now serves three calls in a row, to look at the arguments rather than the names of the
  // platform calls.
  Rig rig;
  rig.session.write("mr.md", "Adds it.\n");
  rig.platform.details = {test::openRequest(kSHA)};
  rig.run(R"({"mode": "status", "iid": 3})");
  EXPECT_EQ(rig.platform.calls.at(0).argument, "3");
  // Without this the index below would be off: entry 0 would still be the status read, and entry 1
  // the detail read that opens the merge, instead of the merge itself.
  rig.platform.calls.clear();
  rig.run(R"({"mode": "merge", "iid": 12, "sha": ")" + kSHA + R"(", "confirm": true})");
  // Entry 0 is the detail read before the merge. The merge is recorded as the iid and the sha with
  // a blank between them, which shows that the caller's sha reaches the platform.
  EXPECT_EQ(rig.platform.calls.at(1).argument, "12 " + kSHA);
  rig.platform.created = test::openRequest(kSHA);
  rig.run(R"({"mode": "create", "title": "Add", "body_file": "mr.md", "target": "main", "confirm": true})");
  // An assertion that ends the test, since the lines below index the first request and would read
  // past an empty vector.
  ASSERT_EQ(rig.platform.requests.size(), 1u);
  EXPECT_EQ(rig.platform.requests[0].source, "feature") << "the branch lookup names the source";
  EXPECT_EQ(rig.platform.requests[0].target, "main");
  // The description is the file's content unchanged, with its final newline, and not the file
  // name.
  EXPECT_EQ(rig.platform.requests[0].description, "Adds it.\n");
}

WorkflowMR::Report report(std::string mode, std::vector<WorkflowCheckResult> results, std::int64_t iid = 0) {
  WorkflowMR::Report out;
  out.mode = std::move(mode);
  out.iid = iid;
  out.results = std::move(results);
  // The blank lines around the preview are on purpose: the expected texts hold it without them, so
  // the renderer has to trim. The text speaks of a merge even in create reports, because rendering
  // passes it through unread.
  out.preview = "\n미리보기 — Merge Request !12 병합\n  가지: feature → develop\n\n";
  return out;
}

WorkflowMRTool::Call call(std::string mode, std::int64_t iid, bool whenPipelineSucceeds = false) {
  WorkflowMRTool::Call out;
  out.mode = std::move(mode);
  out.iid = iid;
  // The quotes in the title matter only where a failed create has no iid and names the request by
  // its title; there they must come out escaped.
  out.title = "Add \"login\"";
  out.whenPipelineSucceeds = whenPipelineSucceeds;
  return out;
}

// A plan is not an error even when blocked, since reporting that is its job, while a blocked or
// failed write is one. Plans and unsuccessful writes show the preview and list the checks that did
// not pass; successful writes leave the preview out.
TEST(WorkflowMRTool, RendersPlansAndWrites) {
  const auto passed = [](std::string_view name) { return WorkflowMR::result(name, Status::passed); };
  // The code pipeline_not_finished steers the advice. When it is the only obstacle and the call
  // did not set when_pipeline_succeeds, the plan suggests that option; with the option already
  // set, it falls back to the general advice to fix and plan again.
  const WorkflowCheckResult running = WorkflowMR::result("pipeline", Status::blocked, "pipeline_not_finished",
                                                         "파이프라인 #70가 running다 — 끝나기를 기다린 뒤 다시 확인한다");
  const std::string preview = "미리보기 — Merge Request !12 병합\n  가지: feature → develop\n";
  // One check prints as its name and status, then an indented line of code and message. The passed
  // mr-state of the blocked plan has no line here, so passed checks are left out.
  const std::string blockedLines =
      "  pipeline blocked\n    - pipeline_not_finished: 파이프라인 #70가 running다 — 끝나기를 기다린 뒤 다시 확인한다\n";
  const struct {
    std::string name;
    WorkflowMRTool::Call call;
    WorkflowMR::Report report;
    bool isError;
    std::string text;
  } cases[] = {
      {"plan passed", call("plan", 12), report("merge", {passed("mr-state"), passed("pipeline")}, 12), false,
       preview + "  검사: passed\n  다음: 미리보기를 사용자에게 보여 주고 분명한 확인을 받은 뒤 confirm:true로 실행한다."},
      {"plan blocked by a running pipeline", call("plan", 12), report("merge", {passed("mr-state"), running}, 12),
       false,
       preview + blockedLines +
           "  검사: blocked\n  다음: 파이프라인이 아직 돈다 — 기다리지 말고 when_pipeline_succeeds:true로 다시 "
           "mode:plan을 부른다(성공하면 GitLab이 병합한다)."},
      {"plan blocked although when_pipeline_succeeds was given", call("plan", 12, true),
       report("merge", {running}, 12), false,
       preview + blockedLines +
           "  검사: blocked\n  다음: 막힌 검사를 사용자에게 알리고 고친 뒤 다시 mode:plan으로 계획한다."},
      {"plan of nothing", call("plan", 0), WorkflowMR::Report{.mode = "create"}, false,
       "  검사: not_run\n  다음: 막힌 검사를 사용자에게 알리고 고친 뒤 다시 mode:plan으로 계획한다."},
      {"create failed with an iid", call("create", 7),
       report("create", {WorkflowMR::result("mr-write", Status::failed, "create_failed", "만들지 못했다")}), true,
       "mr create !7: failed\n" + preview + "  mr-write failed\n    - create_failed: 만들지 못했다"},
      {"create failed without one", call("create", 0),
       report("create", {WorkflowMR::result("mr-write", Status::failed, "create_failed", "만들지 못했다")}), true,
       "mr create \"Add \\\"login\\\"\": failed\n" + preview + "  mr-write failed\n    - create_failed: 만들지 못했다"},
      {"merge blocked", call("merge", 12), report("merge", {running}, 12), true,
       "mr merge !12: blocked\n" + preview + blockedLines.substr(0, blockedLines.size() - 1)},
      {"create passed", call("create", 0), [&] {
         // The helper takes no wrote flag, so a lambda called on the spot sets it. The number in
         // the text is the report's 5, as the call's own iid is 0; with both at 0 the text speaks
         // of a new request without a number.
         auto r = report("create", {passed("mr-write")}, 5);
         r.wrote = true;
         return r;
       }(),
       false, "mr create: passed\n  Merge Request !5를 만들었다\n  쓴 것: true\n  다음: 결과를 사용자에게 알린다. GitLab에서 다시 읽어 확인했다."},
      {"create passed without an iid", call("create", 0), report("create", {passed("mr-write")}), false,
       "mr create: passed\n  새 Merge Request를 만들었다\n  쓴 것: false\n  다음: 결과를 사용자에게 알린다. GitLab에서 다시 읽어 확인했다."},
      {"merge passed", call("merge", 12), [&] {
         auto r = report("merge", {passed("mr-write")}, 12);
         r.wrote = true;
         return r;
       }(),
       false, "mr merge: passed\n  Merge Request !12를 병합했다\n  쓴 것: true\n  다음: 결과를 사용자에게 알린다. GitLab에서 다시 읽어 확인했다."},
      {"merge left to GitLab", call("merge", 12, true), [&] {
         // With autoMerged set, the text must not claim a merge: it says that the merge is armed
         // but still pending, and tells the model to end its turn instead of waiting.
         auto r = report("merge", {passed("mr-write")}, 12);
         r.wrote = true;
         r.autoMerged = true;
         return r;
       }(),
       false,
       "mr merge: passed\n  Merge Request !12에 '파이프라인이 성공하면 병합'을 걸었다(아직 병합 전)\n  쓴 것: true\n  다음: "
       "사용자에게 알리고 이 턴을 끝낸다. 파이프라인을 기다리지 않는다 — GitLab이 성공하면 병합하고, 실패하면 병합하지 "
       "않는다. GitLab에서 다시 읽어 확인했다."},
  };
  for (const auto& c : cases) {
    // The first line of a failure takes its number from the call, as in "!7" where the report's
    // iid is 0. The success sentence takes it from the report.
    const ToolOutput out = WorkflowMRRender::report(c.call, c.report);
    EXPECT_EQ(out.isError, c.isError) << c.name;
    EXPECT_EQ(out.content, c.text) << c.name;
  }
}

TEST(WorkflowMRTool, RendersStatusAndItsFailure) {
  Rig rig;
  rig.platform.list = std::vector<gitlab::GitLabMRDetail>{test::openRequest(kSHA)};
  const ToolOutput listed = rig.run(R"({"mode": "status"})");
  EXPECT_FALSE(listed.isError);
  // Calling the status logic again on the same platform gives the expected JSON, so this line
  // tests only what the tool adds to it: one newline and the advice. The next check pins the start
  // of the JSON itself.
  EXPECT_EQ(listed.content, *WorkflowMR::status(rig.platform, 0) + "\n  다음: 결과를 사용자에게 알린다(읽기만 했다).");
  EXPECT_TRUE(listed.content.starts_with("{\n  \"mode\": \"list\",\n  \"merge_requests\": [\n    {\n      \"iid\": 12,"))
      << listed.content;
  rig.platform.details = {test::openRequest(kSHA)};
  const ToolOutput one = rig.run(R"({"mode": "status", "iid": 12})");
  EXPECT_FALSE(one.isError);
  // The whole text is compared, so field order, two-space indents and the nested pipeline object
  // are all part of what is fixed here. A new field in the JSON needs a change in this string.
  EXPECT_EQ(one.content,
            "{\n  \"mode\": \"show\",\n  \"merge_request\": {\n    \"iid\": 12,\n    \"title\": \"Add login\",\n"
            "    \"state\": \"opened\",\n    \"source_branch\": \"feature\",\n    \"target_branch\": \"develop\",\n"
            "    \"sha\": \"" + kSHA + "\",\n    \"draft\": false,\n    \"has_conflicts\": false,\n"
            "    \"merge_status\": \"can_be_merged\",\n    \"detailed_merge_status\": \"mergeable\",\n"
            "    \"pipeline\": {\n      \"id\": 70,\n      \"status\": \"success\",\n      \"ref\": \"feature\",\n"
            "      \"sha\": \"" + kSHA + "\"\n    }\n  }\n}\n  다음: 결과를 사용자에게 알린다(읽기만 했다).");
  // Newlines on both sides of the JSON are dropped before the advice is added, otherwise a blank
  // line would stand between them.
  EXPECT_EQ(WorkflowMRRender::status(std::string("\n{}\n\n")).content, "{}\n  다음: 결과를 사용자에게 알린다(읽기만 했다).");

  // The list now fails where it succeeded before, on the same Rig. The answer becomes an error
  // that holds a fixed first line and then the cause, with the failure's code in front of its
  // message.
  rig.platform.list = std::unexpected(test::failure("boom"));
  const ToolOutput failed = rig.run(R"({"mode": "status"})");
  EXPECT_TRUE(failed.isError);
  EXPECT_EQ(failed.content, "workflowmr: mr status printed no JSON\nquv: 열린 merge request를 읽지 못했다: glab_failed: boom");
}

TEST(WorkflowMRTool, ADescriptionFileUnderAReadDenyRuleIsRefusedBeforeGitLab) {
  for (const std::string mode : {"plan", "create"}) {
    Rig rig;
    rig.session.write(".env", "TOKEN=secret\n");
    // A link with a harmless name. It is refused only if the rule is asked about the file it leads
    // to, not about the name in the call.
    std::filesystem::create_symlink(rig.session.path() / ".env", rig.session.path() / "notes.md");
    ToolContext context;
    // The pattern needs a slash before the name, so the bare ".env" of the first case matches only
    // after it was joined to the session folder. The predicate sees a full path, while the refusal
    // quotes the spelling from the call.
    context.readDenied = [](const std::string& path) { return path.ends_with("/.env"); };
    for (const std::string& file : std::vector<std::string>{".env", "./sub/../.env", "notes.md", rig.session.path().string() + "/.env"}) {
      // confirm:true takes the create past its confirmation rule, so the refusal can only come
      // from the Read rule. It makes no difference to the plan.
      const ToolOutput out = rig.run(R"({"mode": ")" + mode + R"(", "title": "t", "body_file": ")" + file +
                                         R"(", "confirm": true})",
                                     context);
      EXPECT_TRUE(out.isError) << file;
      EXPECT_EQ(out.content, "workflowmr: body_file \"" + file + "\" is denied by a Read rule") << mode << " " << file;
    }
    // Checked after all four spellings, so not one of them got as far as building a platform.
    EXPECT_EQ(rig.built, 0);
    EXPECT_TRUE(rig.platform.calls.empty());
  }
  Rig rig;
  rig.platform.details = {test::openRequest(kSHA)};
  ToolContext context;
  // This rule denies every path, yet the plan succeeds: with an iid it previews a merge, which has
  // no description file to ask about.
  context.readDenied = [](const std::string&) { return true; };
  EXPECT_FALSE(rig.run(R"({"mode": "plan", "iid": 12})", context).isError) << "a merge reads no file";
}

TEST(WorkflowMRTool, GitBranchOfARealClone) {
  quv::test::TempDir root;
  const std::filesystem::path repo = root.path() / "repo";
  std::filesystem::create_directories(repo);
  int status = 0;
  // Two commits are needed so that HEAD~1 exists for the detached checkout below. The identity is
  // passed with -c because a test machine may have none configured, and --allow-empty saves
  // creating files.
  quv::test::commandOutput("cd " + quv::test::shellQuoted(repo.string()) +
                               " && git init -q -b feature/x && git -c user.name=t -c user.email=t@example.com commit "
                               "-q --allow-empty -m one && git -c user.name=t -c user.email=t@example.com commit -q "
                               "--allow-empty -m two 2>&1",
                           &status);
  ASSERT_EQ(status, 0);
  // The slash is part of the branch name, so the lookup must return all of "feature/x" and not
  // just its last part.
  EXPECT_EQ(WorkflowMRTool::gitBranch(repo), "feature/x");
  quv::test::commandOutput("git -C " + quv::test::shellQuoted(repo.string()) + " checkout -q --detach HEAD~1 2>&1",
                           &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(WorkflowMRTool::gitBranch(repo), std::nullopt) << "a detached head";
  std::filesystem::create_directories(root.path() / "plain");
  // A folder without a repository gives the same empty answer as a detached head, so a caller
  // cannot tell the two apart.
  EXPECT_EQ(WorkflowMRTool::gitBranch(root.path() / "plain"), std::nullopt);
}

TEST(WorkflowMRTool, SpecAndTheCallsThatOnlyRead) {
  WorkflowMRTool tool;
  const quv::test::TempDir session;
  EXPECT_EQ(tool.spec().name, "WorkflowMR");
  EXPECT_TRUE(tool.spec().description.starts_with("Read and write merge requests of this quv workflow project"));
  EXPECT_EQ(tool.spec().inputSchema.find("properties")->find("mode")->find("enum")->jsonString(),
            R"(["status","plan","create","merge"])");
  // The tool as a whole counts as writing, because two of its modes write. The finer question is
  // answered per call from the mode: plan and status only read, while a missing mode is not taken
  // for a read.
  EXPECT_FALSE(tool.isReadOnly());
  EXPECT_TRUE(tool.readsOnly(json(R"({"mode": "plan", "title": "t", "body_file": "b"})"), session.path()));
  EXPECT_TRUE(tool.readsOnly(json(R"({"mode": "status"})"), session.path()));
  EXPECT_FALSE(tool.readsOnly(json(R"({"mode": "create", "confirm": true})"), session.path()));
  EXPECT_FALSE(tool.readsOnly(json(R"({"mode": "merge", "iid": 3, "confirm": true})"), session.path()));
  EXPECT_FALSE(tool.readsOnly(json(R"({})"), session.path()));
}

// One status call through the fake glab and the in-memory GitLab, in a clone whose remote names the project.
TEST(WorkflowMRTool, StatusThroughGlabOnARealClone) {
  // The in-memory GitLab is built on the fake glab, so glab is declared first and outlives it.
  quv::test::FakeGitLab glab;
  quv::test::InMemoryGitLab gitlab{glab};
  glab.login("gitlab.test", "alice");
  const std::int64_t project = gitlab.addProject("gitlab.test", "g/p", {{"alice", {30, 0}}}, "main");
  quv::test::TempDir root;
  const std::filesystem::path clone = root.path() / "p";
  std::filesystem::create_directories(clone);
  int status = 0;
  const std::string bare = gitlab.repository(project).string();
  // The remote keeps its https address, from which the project is recognised, while pushInsteadOf
  // sends pushes to the local bare repository. Pushing main:feature also creates the branch the
  // merge request starts from.
  const std::string out = quv::test::commandOutput(
      "cd " + quv::test::shellQuoted(clone.string()) +
          " && git init -q -b main && git remote add origin https://gitlab.test/g/p.git && git config url." +
          quv::test::shellQuoted(bare) +
          ".pushInsteadOf https://gitlab.test/g/p.git && git -c user.name=t -c user.email=t@example.com commit -q "
          "--allow-empty -m start && git push -q origin main main:feature 2>&1",
      &status);
  ASSERT_EQ(status, 0) << out;
  gitlab.addMergeRequest(project, "feature", "main", "Add login");

  // Here the client is really owned by the shared_ptr, unlike the scripted platform above. It runs
  // in the folder the tool resolved, so the clone's remote decides which project is read.
  WorkflowMRTool tool([&glab](const std::filesystem::path& folder, std::stop_token) {
    return std::make_shared<const gitlab::GitLabClient>(gitlab::execRunner(glab.environment()), std::nullopt,
                                                        std::nullopt, folder, quv::Environment{});
  });
  ToolContext context;
  // The session folder is the parent of the clone, so the call has to reach the project through
  // dir "p".
  context.cwd = root.path();
  const ToolOutput listed = tool.run(json(R"({"mode": "status", "dir": "p"})"), context, {});
  ASSERT_FALSE(listed.isError) << listed.content;
  EXPECT_NE(listed.content.find("\"title\": \"Add login\""), std::string::npos) << listed.content;
  EXPECT_NE(listed.content.find("\"source_branch\": \"feature\""), std::string::npos) << listed.content;
  EXPECT_TRUE(listed.content.ends_with("}\n  다음: 결과를 사용자에게 알린다(읽기만 했다)."));
}

}  // namespace
}  // namespace quv::workflow
