// The init file plan over the repository's own pack: a fresh clone planned, written and planned again, the
// record's findings together, refused agent IDs, template-derived projects, edited files and the region.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bootstrap_fixture.h"
#include "engine/workflow/init/init_exec_git.h"
#include "engine/workflow/init/init_file_plan.h"
#include "engine/workflow/init/init_files.h"
#include "engine/workflow/init/init_region.h"
#include "stub_git.h"
#include "support/command_output.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using namespace WorkflowInit;
using Strings = std::vector<std::string>;

// Plans an init with prepare over temporary folders, with the repository's own pack as content,
// and carries the plan out with write where the result on disk matters. A prepared result has
// either a plan, made of ordered items plus the record to be stored, or findings that say why
// there is none. The tests start from one fixed input and bend a single part of it or of the
// folder, so expected records can be spelled out in full. Real git is used for the fresh clone,
// and a stub elsewhere.
WorkflowRecord::Pack packOf(const WorkflowPackContent& pack) {
  return {std::string(WorkflowPackEmbedded::name), pack.version(), pack.packDigest(), pack.correctionsDigest(),
          pack.pin().distributionDigest, pack.pin().sourceRevision};
}

// The label policy comes out of the pack with a placeholder for the project, which is filled in
// here before planning. value() throws if the pack or the placeholder is not as expected, so a
// broken pack fails the test at once.
std::vector<File> files() {
  std::vector<File> out = packFiles(bootstrap_test::sourcePack()).value();
  for (File& file : out) {
    if (file.path == labelPolicyProject) file.content = fillLabelPolicy(file.content, "app").value();
  }
  return out;
}

Input inputFor(const fs::path& dir, const Git& git) {
  Input input;
  input.dir = dir;
  input.files = files();
  input.pack = packOf(bootstrap_test::sourcePack());
  input.conn = {"group/app", 30, "alice"};
  input.agentID = "AB12";
  // Nine and a half hours into 1 March 2025, which the record writes as 2025-03-01T09:30:00Z. A
  // fixed time lets the agent's entry be compared exactly.
  input.now = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{9} + std::chrono::minutes{30};
  // Only the address is kept, so the Git object has to outlive the input and each prepare made
  // with it.
  input.git = &git;
  return input;
}

// Joins path and action into one string per item, so a single comparison checks the order of the
// plan as well as its content.
Strings actions(const Plan& plan) {
  Strings out;
  for (const Item& item : plan.items) out.push_back(item.path + " " + std::string(actionText(item.action)));
  return out;
}

Strings codes(const WorkflowCheckResult& result) {
  Strings out;
  for (const auto& finding : result.findings) out.push_back(finding.code);
  return out;
}

void gitInit(const fs::path& dir) {
  int status = 0;
  test::commandOutput("cd '" + dir.string() + "' && git init -q -b main", &status);
  // A failed ASSERT leaves only this helper and not the test that called it; the test is marked as
  // failed but runs on.
  ASSERT_EQ(status, 0);
}

TEST(InitFilePlan, AFreshClonePlannedWrittenAndPlannedAgain) {
  test::TempDir clone;
  gitInit(clone.path());
  const ExecGit git;
  const Input input = inputFor(clone.path(), git);
  const Prepared first = prepare(input);
  ASSERT_TRUE(first.plan) << (first.result.findings.empty() ? "" : first.result.findings[0].message);
  EXPECT_EQ(first.result, (WorkflowCheckResult{"plan", WorkflowCheckResult::Status::passed, {}}));
  Strings want;
  for (const File& file : input.files) want.push_back(file.path + " create");
  // The pack's files come first in their own order, then the personal settings, .gitignore and,
  // last, the record. Later checks rely on the record being the final item.
  want.insert(want.end(), {".quv/config.local.json create", ".gitignore create", ".quv/workflow.json create"});
  EXPECT_EQ(actions(*first.plan), want);
  EXPECT_TRUE(first.plan->agentAdded);
  EXPECT_TRUE(first.plan->changes());
  EXPECT_EQ(first.plan->record.agents.at("AB12"), (WorkflowRecord::Agent{"alice", "2025-03-01T09:30:00Z"}));
  const Item& agents = first.plan->items.front();
  ASSERT_EQ(agents.path, ".agent-workflow/registry/taxonomy.yaml");
  const auto region = std::ranges::find_if(first.plan->items, [](const Item& i) { return i.path == "AGENTS.md"; });
  ASSERT_NE(region, first.plan->items.end());
  EXPECT_EQ(region->note, "구역만 든 새 파일");
  // The new file holds the pack text between markers, so what is written differs from the pack's
  // content, though the note calls the file new.
  EXPECT_TRUE(region->after->starts_with("<!-- quv-workflow:start t3 -->\n"));
  for (const File& file : input.files) {
    // The digest covers the pack's content without the region markers, for AGENTS.md as for the
    // other files. The last field is false because none of them was skipped.
    EXPECT_EQ(first.plan->record.files.at(file.path), (WorkflowRecord::File{digest(file.content), file.region, false}));
  }

  const Written written = write(*first.plan);
  ASSERT_FALSE(written.error) << *written.error;
  EXPECT_EQ(written.written.size(), first.plan->items.size());
  EXPECT_EQ(clone.read(".gitlab/label-projection-project-policy.json").find("<project-id>"), std::string::npos);

  // Planning again with the same input must find nothing to do. The files compare as same,
  // .gitignore has no item at all once its content is there, and AB12 is already registered to
  // alice, so no agent is added.
  const Prepared again = prepare(input);
  ASSERT_TRUE(again.plan);
  for (const Item& item : again.plan->items) EXPECT_EQ(item.action, Action::same) << item.path;
  EXPECT_EQ(std::ranges::count_if(again.plan->items, [](const Item& i) { return i.path == ".gitignore"; }), 0);
  EXPECT_FALSE(again.plan->changes());
  EXPECT_FALSE(again.plan->agentAdded);
}

TEST(InitFilePlan, RecordFindingsTogether) {
  test::TempDir clone;
  const init_test::StubGit git;
  Input input = inputFor(clone.path(), git);
  // A record that disagrees in three ways at once: pack version, project and owner of AB12. All
  // three findings must come back from one run, in this order, so the user does not meet them one
  // by one.
  WorkflowRecord old;
  old.pack = input.pack;
  old.pack.version = "0.9.0";
  old.gitlabProject = "group/old";
  old.agents["AB12"] = {"bob", "2024-01-01T00:00:00Z"};
  clone.write(".quv/workflow.json", old.marshal());
  const Prepared prepared = prepare(input);
  EXPECT_FALSE(prepared.plan);
  EXPECT_EQ(prepared.result.status, WorkflowCheckResult::Status::blocked);
  EXPECT_EQ(codes(prepared.result), (Strings{"pack_differs", "gitlab_project_differs", "agent_id_taken"}));
  EXPECT_EQ(prepared.result.findings[0].message, "이 저장소는 t3 0.9.0로 init됐다(지금 quv는 t3 " + input.pack.version +
                                                     "). 판을 올리려면 quv workflow upgrade");
  EXPECT_EQ(prepared.result.findings[2].message, "에이전트 ID AB12는 다른 GitLab 사용자가 이미 등록했다. 다른 ID를 고른다");
  for (const auto& finding : prepared.result.findings) EXPECT_EQ(finding.path, ".quv/workflow.json");

  // A record that cannot be parsed gives this single finding, since there is nothing left to
  // compare with the input.
  clone.write(".quv/workflow.json", "{");
  EXPECT_EQ(codes(prepare(input).result), Strings{"workflow_record_unreadable"});

  // The same user's ID is kept with its time.
  old.pack = input.pack;
  old.gitlabProject = "group/app";
  old.agents["AB12"] = {"alice", "2024-01-01T00:00:00Z"};
  clone.write(".quv/workflow.json", old.marshal());
  const Prepared kept = prepare(input);
  ASSERT_TRUE(kept.plan);
  EXPECT_FALSE(kept.plan->agentAdded);
  // The time of the first registration stays, although the input's clock says 2025.
  EXPECT_EQ(kept.plan->record.agents.at("AB12").added, "2024-01-01T00:00:00Z");
  // The record is the last item. It is an update because the stored one lists no files yet, even
  // though its agent entry stays as it was.
  EXPECT_EQ(kept.plan->items.back().action, Action::update);
}

TEST(InitFilePlan, AgentIDFormAlone) {
  const init_test::StubGit git;
  // Lower case, too short, too long and empty, plus four upper-case letters outside ASCII, which
  // take eight bytes in UTF-8 and are refused whether one counts characters or bytes.
  for (const std::string id : {"ab12", "ABC", "ÄÖÜÉ", "ABCDE", ""}) {
    // A folder that cannot be read: nothing is looked at before the form is checked.
    Input input = inputFor("/nonexistent/quv-init", git);
    input.agentID = id;
    const Prepared prepared = prepare(input);
    EXPECT_FALSE(prepared.plan) << id;
    EXPECT_EQ(prepared.result.findings,
              (std::vector<WorkflowCheckFinding>{{"agent_id_invalid", std::nullopt,
                                                  "에이전트 ID는 대문자·숫자 네 글자다(agent::XXXX의 XXXX)"}}))
        << id;
  }
  // The stub counts its calls: the refusal comes before git is asked anything.
  EXPECT_EQ(git.calls, 0);
}

TEST(InitFilePlan, EditedFilesTemplatesAndTheRegion) {
  test::TempDir clone;
  const init_test::StubGit git;
  Input input = inputFor(clone.path(), git);
  const File& bootstrap = *std::ranges::find_if(input.files, [](const File& f) { return f.path == "BOOTSTRAP.md"; });
  // The pack has exactly one region file, AGENTS.md, so this search needs no name. Both references
  // point into input.files, which must not change while they are in use.
  const File& agents = *std::ranges::find_if(input.files, [](const File& f) { return f.region; });
  clone.write("BOOTSTRAP.md", "my own\n");
  clone.write("AGENTS.md", "# Ours\nno final line feed");
  const Prepared prepared = prepare(input);
  ASSERT_TRUE(prepared.plan);
  // Returns a copy, because several calls below pass a temporary Prepared that is gone at the end
  // of the statement. The path must be in the plan, as the search result is not checked.
  const auto itemOf = [&](const Prepared& p, std::string_view path) {
    return *std::ranges::find_if(p.plan->items, [&](const Item& i) { return i.path == path; });
  };
  const Item skipped = itemOf(prepared, "BOOTSTRAP.md");
  EXPECT_EQ(skipped.action, Action::skip);
  EXPECT_EQ(skipped.note, "내용이 달라 덮어쓰지 않는다");
  EXPECT_EQ(skipped.before, "my own\n");
  EXPECT_EQ(skipped.want, bootstrap.content);
  // The record stores the digest of the pack's content, not of the user's text, and marks the file
  // as skipped.
  EXPECT_EQ(prepared.plan->record.files.at("BOOTSTRAP.md"), (WorkflowRecord::File{digest(bootstrap.content), false, true}));
  const Item appended = itemOf(prepared, "AGENTS.md");
  EXPECT_EQ(appended.action, Action::append);
  // One line feed ends the user's unfinished last line and a second leaves a blank line before the
  // region. The user's own bytes stay in front, unchanged.
  EXPECT_EQ(appended.after, "# Ours\nno final line feed\n\n" + regionBlock("t3", agents.content));
  EXPECT_EQ(appended.note, "기존 내용 뒤에 구역을 더한다(기존 바이트는 그대로)");
  EXPECT_EQ(prepared.plan->record.files.at("AGENTS.md").digest, digest(agents.content));

  // With no existing text there is nothing to separate, so the result is the bare region without a
  // leading blank line.
  clone.write("AGENTS.md", "");
  EXPECT_EQ(itemOf(prepare(input), "AGENTS.md").after, regionBlock("t3", agents.content));
  clone.write("AGENTS.md", "top\n" + regionBlock("t3", "other\n"));
  const Item differs = itemOf(prepare(input), "AGENTS.md");
  EXPECT_EQ(differs.action, Action::skip);
  // Only the text between the markers is compared and shown; the \"top\" line outside the region
  // plays no part.
  EXPECT_EQ(differs.before, "other\n");
  clone.write("AGENTS.md", regionBlock("t3", agents.content));
  EXPECT_EQ(itemOf(prepare(input), "AGENTS.md").note, "구역이 같다");
  // A start marker without its end leaves the limits of the region unknown. This blocks the whole
  // plan, where a region with different text merely skips the file.
  clone.write("AGENTS.md", "<!-- quv-workflow:start t3 -->\n");
  const Prepared malformed = prepare(input);
  EXPECT_FALSE(malformed.plan);
  EXPECT_EQ(malformed.result.findings.at(0).code, "agents_region_malformed");
  EXPECT_EQ(malformed.result.findings.at(0).path, "AGENTS.md");

  // A template-derived project writes no pack file, but still its settings and the record.
  test::TempDir derived;
  Input noCopy = inputFor(derived.path(), git);
  noCopy.noCopy = true;
  const Prepared planned = prepare(noCopy);
  ASSERT_TRUE(planned.plan);
  const Item templated = itemOf(planned, "BOOTSTRAP.md");
  EXPECT_EQ(templated.action, Action::skip);
  EXPECT_EQ(templated.note, "template-derived-project — 템플릿 내용을 다시 쓰지 않는다");
  // An empty after means that there is nothing to write. The want field is still filled, as the
  // check on AGENTS.md shows, so the pack's text remains available for comparison.
  EXPECT_FALSE(templated.after);
  EXPECT_EQ(itemOf(planned, "AGENTS.md").want, regionBlock("t3", agents.content));
  EXPECT_EQ(itemOf(planned, ".quv/config.local.json").action, Action::create);
  EXPECT_EQ(itemOf(planned, ".quv/workflow.json").action, Action::create);
  // Marked as skipped although the folder has no such file: the mark follows from noCopy and not
  // from an edit.
  EXPECT_TRUE(planned.plan->record.files.at("BOOTSTRAP.md").skipped);
}

TEST(InitFilePlan, AFileCreatedAfterThePreviewIsKept) {
  test::TempDir clone;
  const init_test::StubGit git;
  const Prepared prepared = prepare(inputFor(clone.path(), git));
  ASSERT_TRUE(prepared.plan);
  // The plan was made while this file was missing and holds a create for it. The write has to
  // notice that the name has since been taken, because the preview showed nothing that would be
  // lost.
  clone.write("AGENTS.md", "theirs\n");
  const Written written = write(*prepared.plan);
  EXPECT_EQ(written.error, "AGENTS.md: 미리보기 뒤 파일이 생겼다. 덮어쓰지 않았다");
  EXPECT_EQ(clone.read("AGENTS.md"), "theirs\n");
}

TEST(InitFilePlan, PathsLabelPolicyAndPackFiles) {
  EXPECT_LT(comparePaths("a", "a/b"), 0);
  EXPECT_LT(comparePaths("B", "a"), 0);
  // Paths are compared part by part, so the folder \"a\" comes before \"a.md\". Comparing whole
  // strings would reverse them, as '.' is a lower byte than '/'. Upper case sorts before lower
  // case, as the line above shows.
  EXPECT_LT(comparePaths("a/z", "a.md"), 0);
  EXPECT_EQ(comparePaths("a/b", "a/b"), 0);
  EXPECT_GT(comparePaths("b", "a/z"), 0);

  const std::string seed = "{\n  \"project_id\": \"<project-id>\",\n  \"x\": 1\n}\n";
  EXPECT_EQ(fillLabelPolicy(seed, "app").value(), "{\n  \"project_id\": \"app\",\n  \"x\": 1\n}\n");
  // Exactly one placeholder is accepted. With two or none the fill fails and reports the count, so
  // a changed template is noticed and not half filled.
  const std::string twice = "  \"project_id\": \"<project-id>\",\n  \"project_id\": \"<project-id>\",\n";
  EXPECT_EQ(fillLabelPolicy(twice, "app").error().description(), "label policy: project_id placeholder occurs 2 times");
  EXPECT_EQ(fillLabelPolicy("{}", "app").error().description(), "label policy: project_id placeholder occurs 0 times");
  // A quote inside the ID would end the JSON string early, so the ID is refused and not escaped
  // into the file; the message shows it escaped. An empty ID is refused as well.
  EXPECT_EQ(fillLabelPolicy(seed, "a\"b").error().description(), "label policy: project_id \"a\\\"b\"");
  EXPECT_EQ(fillLabelPolicy(seed, "").error().description(), "label policy: project_id \"\"");

  const std::vector<File> pack = packFiles(bootstrap_test::sourcePack()).value();
  EXPECT_TRUE(std::ranges::is_sorted(pack, [](const File& a, const File& b) { return comparePaths(a.path, b.path) < 0; }));
  EXPECT_EQ(std::ranges::count_if(pack, [](const File& f) { return f.region; }), 1);
  EXPECT_EQ(std::ranges::count_if(pack, [](const File& f) { return f.path == labelPolicyProject; }), 1);
  // The policy appears only under its project path; the path it has inside the pack must not be
  // planned as a second file.
  EXPECT_EQ(std::ranges::count_if(pack, [](const File& f) { return f.path == labelPolicyPack; }), 0);
}

}  // namespace
}  // namespace quv::workflow
