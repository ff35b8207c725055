// The initialization steps: the pack documents, the rollback revision over real git, the mode table over
// repository files (a FIFO included), the selection and authorization blocks, and the pre-check.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bootstrap_fixture.h"
#include "engine/base/isotime.h"
#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/init/init_exec_git.h"
#include "engine/workflow/init/init_initialization.h"
#include "engine/workflow/init/initialization_tree.h"
#include "engine/workflow/pack/sealer/workflow_pack_sealer.h"
#include "shell_in.h"
#include "support/command_output.h"
#include "support/git_answer.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using namespace WorkflowInit;
using Status = WorkflowCheckResult::Status;
using ::testing::ElementsAre;

using init_test::kCommit;
using init_test::shellIn;

const Docs& packDocs() {
  static const Docs loaded = docs(bootstrap_test::sourcePack()).value();
  return loaded;
}

TEST(InitInitialization, DocsOfThePackAndOfAPackLackingOne) {
  const Docs& loaded = packDocs();
  std::vector<std::string> keys;
  for (const auto& [path, bytes] : loaded.documents) keys.push_back(path);
  EXPECT_THAT(keys, ::testing::UnorderedElementsAre("PROJECT-INITIALIZATION.md", "BOOTSTRAP.md",
                                                    ".gitlab/issue_templates/project-initialization.md"));
  EXPECT_EQ(loaded.documents.at("BOOTSTRAP.md"), *bootstrap_test::sourcePack().data("BOOTSTRAP.md", false));

  auto folder = WorkflowPackSealer::readFolder(WORKFLOW_PACK_SOURCE);
  ASSERT_TRUE(folder);
  folder->first.erase("a/BOOTSTRAP.md");
  auto record = WorkflowPackSealer::seal(folder->first, folder->second, WorkflowPackSealer::Keys::random());
  if (!record) GTEST_SKIP() << "the sealer refuses a pack without the document: " << record.error();
  auto pack = WorkflowPackContent::load(*record);
  ASSERT_TRUE(pack);
  EXPECT_EQ(docs(*pack).error().description(), "팩에 BOOTSTRAP.md가 없다");
}

TEST(InitInitialization, IdentityOverRealGit) {
  const ExecGit git;
  test::TempDir repo;
  shellIn(repo.path(), "git init -q -b main");
  const Identity none = identity(repo.path(), git);
  EXPECT_EQ(none.head, "");
  EXPECT_EQ(none.result.status, Status::blocked);
  ASSERT_EQ(none.result.findings.size(), 1u);
  EXPECT_EQ(none.result.findings[0].code, "head_missing");
  EXPECT_EQ(none.result.findings[0].message,
            "커밋이 하나도 없어 되돌릴 리비전을 정할 수 없다 — 첫 커밋을 만든 뒤 다시 실행한다");
  EXPECT_EQ(none.result.findings[0].path, std::nullopt);

  for (const char* name : {"g.md", "b.md", "f.md", "a.md", "e.md", "d.md", "c.md"}) repo.write(name, "1\n");
  shellIn(repo.path(), std::string("git add . && ") + kCommit + " -m one");
  repo.write("new.md", "untracked\n");
  const Identity clean = identity(repo.path(), git);
  EXPECT_EQ(clean.result.status, Status::passed) << clean.result.findings.size();
  EXPECT_EQ(clean.head, test::gitAnswer(repo.path(), "rev-parse HEAD").value_or("?"));
  EXPECT_EQ(clean.head.size(), 40u);

  for (const char* name : {"g.md", "b.md", "f.md", "a.md", "e.md", "d.md", "c.md"}) repo.write(name, "2\n");
  shellIn(repo.path(), "git add c.md");
  const Identity dirty = identity(repo.path(), git);
  EXPECT_EQ(dirty.head, "");
  ASSERT_EQ(dirty.result.findings.size(), 1u);
  EXPECT_EQ(dirty.result.status, Status::blocked);
  EXPECT_EQ(dirty.result.findings[0].code, "worktree_changed");
  EXPECT_EQ(dirty.result.findings[0].message,
            "커밋하지 않은 추적 파일 변경이 7개 있다(a.md, b.md, c.md, d.md, e.md) — 되돌릴 리비전(HEAD)이 지금 "
            "트리를 담지 못한다. 커밋하거나 되돌린 뒤 다시 실행한다");

}

// A git whose head or changed question fails.
class FailingGit final : public Git {
 public:
  bool headFails = true;
  using Dir = fs::path;
  GitResult<std::string> topLevel(const Dir& dir, std::stop_token) const override { return dir.string(); }
  GitResult<std::vector<std::string>> remotes(const Dir&, std::stop_token) const override { return {}; }
  GitResult<bool> tracked(const Dir&, const std::string&, std::stop_token) const override { return false; }
  GitResult<bool> ignored(const Dir&, const std::string&, std::stop_token) const override { return false; }
  GitResult<std::string> head(const Dir&, std::stop_token) const override {
    if (headFails) return std::unexpected(GitError(GitFailure{"git rev-parse failed"}));
    return std::string(40, 'a');
  }
  GitResult<std::vector<std::string>> changed(const Dir&, std::stop_token) const override {
    return std::unexpected(GitError(gitlab::Failure{gitlab::Code::failed, "git을 찾을 수 없다", 0}));
  }
};

TEST(InitInitialization, IdentityWhenGitFails) {
  FailingGit git;
  for (const bool headFails : {true, false}) {
    git.headFails = headFails;
    const Identity failed = identity("/nowhere", git);
    EXPECT_EQ(failed.head, "");
    EXPECT_EQ(failed.result.status, Status::blocked);
    ASSERT_EQ(failed.result.findings.size(), 1u);
    EXPECT_EQ(failed.result.findings[0].code, "git_failed");
    EXPECT_EQ(failed.result.findings[0].message, headFails ? "git rev-parse failed" : "glab_failed: git을 찾을 수 없다");
  }
}

TEST(InitInitialization, ModeTable) {
  const auto& documents = packDocs().documents;
  const std::string init = documents.at("PROJECT-INITIALIZATION.md");
  const std::string boot = documents.at("BOOTSTRAP.md");
  std::string crlf;
  for (char c : init) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Case {
    const char* name;
    std::string_view state;
    std::optional<std::string> initialization;
    std::optional<std::string> bootstrap;
    const char* mode;
    const char* code;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"derived", WorkflowBootstrap::uninitialized, init, boot, "template-derived-project", nullptr, {}},
      {"no BOOTSTRAP.md", WorkflowBootstrap::uninitialized, init, std::nullopt, "", "template_provenance_unproven",
       "BOOTSTRAP.md"},
      {"CRLF only", WorkflowBootstrap::uninitialized, crlf, boot, "", "template_provenance_unproven",
       "PROJECT-INITIALIZATION.md"},
      {"both differ", WorkflowBootstrap::uninitialized, init + "x", boot + "x", "", "template_provenance_unproven",
       "PROJECT-INITIALIZATION.md"},
      {"copy", WorkflowBootstrap::required, std::nullopt, std::nullopt, "copy-into-existing-target", nullptr, {}},
      {"ambiguous", WorkflowBootstrap::required, std::nullopt, "anything", "", "mode_ambiguous", "BOOTSTRAP.md"},
      {"ambiguous when empty", WorkflowBootstrap::required, std::nullopt, "", "", "mode_ambiguous", "BOOTSTRAP.md"},
      {"complete", WorkflowBootstrap::complete, init, boot, "", "mode_none", std::nullopt},
      {"partial", WorkflowBootstrap::partial, std::nullopt, std::nullopt, "", "mode_none", std::nullopt},
  };
  for (const Case& c : cases) {
    test::TempDir repo;
    if (c.initialization) repo.write("PROJECT-INITIALIZATION.md", *c.initialization);
    if (c.bootstrap) repo.write("BOOTSTRAP.md", *c.bootstrap);
    const Mode chosen = mode(repo.path(), c.state, documents, "1.4.0");
    EXPECT_EQ(chosen.mode, c.mode) << c.name;
    EXPECT_EQ(chosen.result.validator, "mode");
    if (c.code == nullptr) {
      EXPECT_EQ(chosen.result.status, Status::passed) << c.name;
      EXPECT_TRUE(chosen.result.findings.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(chosen.result.status, Status::blocked) << c.name;
    ASSERT_EQ(chosen.result.findings.size(), 1u) << c.name;
    EXPECT_EQ(chosen.result.findings[0].code, c.code) << c.name;
    EXPECT_EQ(chosen.result.findings[0].path, c.path) << c.name;
  }

  test::TempDir repo;
  repo.write("BOOTSTRAP.md", boot);
  EXPECT_EQ(mode(repo.path(), WorkflowBootstrap::uninitialized, documents, "1.4.0").result.findings.at(0).message,
            "template-derived-project인데 PROJECT-INITIALIZATION.md가 없거나 팩(1.4.0)의 원문과 다르다 — 템플릿 "
            "revision을 증명할 수 없어 멈춘다");
  EXPECT_EQ(mode(repo.path(), WorkflowBootstrap::required, documents, "1.4.0").result.findings.at(0).message,
            "BOOTSTRAP.md는 있고 PROJECT-INITIALIZATION.md는 없다 — 두 모드 어느 것도 정확히 맞지 않아 "
            "멈춘다(PROJECT-INITIALIZATION.md Step 2)");
  EXPECT_EQ(mode(repo.path(), WorkflowBootstrap::invalid, documents, "1.4.0").result.findings.at(0).message,
            "봉인 상태 invalid에는 초기화 모드가 없다");

  // Links are followed to what they name; a FIFO or a device is unreadable and never read.
  test::TempDir linked;
  linked.write("docs/init.md", init);
  linked.write("docs/boot.md", boot);
  fs::create_symlink("docs/init.md", linked.path() / "PROJECT-INITIALIZATION.md");
  fs::create_symlink("docs/boot.md", linked.path() / "BOOTSTRAP.md");
  EXPECT_EQ(mode(linked.path(), WorkflowBootstrap::uninitialized, documents, "1").mode, "template-derived-project");
  test::TempDir fifo;
  ASSERT_EQ(::mkfifo((fifo.path() / "BOOTSTRAP.md").c_str(), 0644), 0);
  EXPECT_EQ(mode(fifo.path(), WorkflowBootstrap::required, documents, "1").mode, "copy-into-existing-target");
  test::TempDir huge;
  huge.write("BOOTSTRAP.md", std::string(kModeReadLimit + 1, 'x'));
  EXPECT_EQ(mode(huge.path(), WorkflowBootstrap::required, documents, "1").mode, "copy-into-existing-target");
  test::TempDir device;
  fs::create_symlink("/dev/zero", device.path() / "BOOTSTRAP.md");
  EXPECT_EQ(mode(device.path(), WorkflowBootstrap::required, documents, "1").mode, "copy-into-existing-target");
}

TEST(InitInitialization, SelectionAndAuthorization) {
  WorkflowBootstrap::Inputs inputs;
  inputs.consumers = {"A", "openwebui", "B"};
  const WorkflowInitialization::Selection chosen = selection(inputs);
  EXPECT_EQ(chosen, (WorkflowInitialization::Selection{"gitlab", "T3", {"A", "B"}, true, true, false}));

  const auto at = *isotime::parse("2026-01-05T09:30:00.750Z");
  EXPECT_EQ(authorization("--yes", "dev", at),
            "human confirmation (--yes of a command the human gave) by GitLab user dev at 2026-01-05T09:30:00Z");
  for (const char* other : {"", "y", "--YES"}) {
    EXPECT_EQ(authorization(other, "dev", at),
              "human confirmation (y on a terminal) by GitLab user dev at 2026-01-05T09:30:00Z");
  }
}

WorkflowInitialization::Record validRecord() {
  return WorkflowInitialization::Record(std::string(WorkflowInitialization::modeCopy), {"group/app", "0123abc"},
                                        {"quv-workflow 1.4.0", "feedbeef", "passed"},
                                        {"gitlab", "T3", {"codex"}, true, true, false},
                                        "human confirmation by dev");
}

TEST(InitInitialization, PreCheck) {
  test::TempDir repo;
  for (std::string_view path : WorkflowInitialization::requiredPaths) repo.write(std::string(path), "x\n");
  const WorkflowCheckResult good = preCheck("pre-bootstrap", packDocs().schema, validRecord(), repo.path());
  EXPECT_EQ(good, (WorkflowCheckResult{"pre-bootstrap", Status::passed, {}}));

  WorkflowInitialization::Record broken = validRecord();
  broken.state = "sealed";               // the schema's enum
  broken.selection.platform = "gitea";   // the schema's enum and the selection rule
  broken.copy.destructiveDelete = true;  // the schema's const and a rule
  const WorkflowCheckResult bad = preCheck("read-back", packDocs().schema, broken, repo.path());
  EXPECT_EQ(bad.validator, "read-back");
  EXPECT_EQ(bad.status, Status::failed);
  std::vector<std::string> codes;
  for (const auto& finding : bad.findings) {
    codes.push_back(finding.code);
    EXPECT_EQ(finding.path, std::nullopt);
  }
  EXPECT_THAT(codes, ElementsAre("schema:const", "schema:enum", "schema:enum", "validation_failed"));
  EXPECT_EQ(bad.findings.back().message, "selection_invalid");

  WorkflowInitialization::Record twoKeywords = validRecord();
  twoKeywords.state = "sealed";
  twoKeywords.release = "done";
  const WorkflowCheckResult two = preCheck("pre-bootstrap", packDocs().schema, twoKeywords, repo.path());
  codes.clear();
  for (const auto& finding : two.findings) codes.push_back(finding.code);
  EXPECT_THAT(codes, ElementsAre("schema:const", "schema:enum", "validation_failed"));
  EXPECT_EQ(two.findings.back().message, "release_deployment_conflation");
  EXPECT_EQ(two.status, Status::failed);

  test::TempDir bare;
  const WorkflowCheckResult tree = preCheck("pre-bootstrap", packDocs().schema, validRecord(), bare.path());
  ASSERT_EQ(tree.findings.size(), 1u);
  EXPECT_EQ(tree.findings[0].message, "required_target_path_missing:AGENTS.md");
}

}  // namespace
}  // namespace quv::workflow
