// The Bootstrap Gate over real folders: the five states, what counts as present and readable, how often the
// inputs are asked for, and the gate's text and result.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bootstrap_fixture.h"
#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/init/bootstrap_pending.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using namespace WorkflowBootstrap;
using bootstrap_test::exampleInputs;
using bootstrap_test::exampleSeal;

// Judges with the example's inputs, counting the calls of the provider.
struct Judged {
  Status status;
  // Stays 0 for every folder that is decided without the inputs, which is how the tests see that
  // judge() asks for them late.
  int calls = 0;
};

// The answer is what the provider hands to judge(), so passing std::unexpected plays a pack whose
// inputs cannot be read.
Judged judged(const fs::path& dir, std::expected<Inputs, WorkflowError> answer = exampleInputs()) {
  Judged out;
  out.status = judge(dir, [&] {
    ++out.calls;
    return answer;
  });
  return out;
}

std::vector<std::string> codes(const Status& status) {
  std::vector<std::string> out;
  for (const auto& finding : status.findings) out.push_back(finding.code);
  return out;
}

void sealInto(const test::TempDir& dir) {
  const Seal seal = exampleSeal();
  dir.write(bindingPath, seal.binding);
  dir.write(lockPath, seal.lock);
}

// With no seal file the state hangs on one question, whether PROJECT-INITIALIZATION.md exists:
// without it bootstrap-required, with it uninitialized-target.
TEST(BootstrapGate, NoSealFiles) {
  test::TempDir dir;
  Judged empty = judged(dir.path());
  EXPECT_EQ(empty.status.state, "bootstrap-required");
  EXPECT_TRUE(empty.status.findings.empty());
  EXPECT_FALSE(empty.status.initialization);
  // There is nothing to verify yet, so the provider must not be called.
  EXPECT_EQ(empty.calls, 0);

  // A regular file where the seal folder belongs holds no seal file.
  dir.write(".agent-workflow", "x");
  EXPECT_EQ(judged(dir.path()).status.state, "bootstrap-required");

  test::TempDir withFile;
  withFile.write("PROJECT-INITIALIZATION.md", "# init\n");
  EXPECT_EQ(judged(withFile.path()).status.state, "uninitialized-target");
  test::TempDir withFolder;
  // A folder of that name counts like the file does: the gate looks at existence here, not at the
  // type.
  fs::create_directory(withFolder.path() / "PROJECT-INITIALIZATION.md");
  const Judged folder = judged(withFolder.path());
  EXPECT_EQ(folder.status.state, "uninitialized-target");
  EXPECT_TRUE(folder.status.initialization);
}

// One file without the other is partial whichever one is there, and the finding names the absent
// file, not the present one.
TEST(BootstrapGate, OneSealFileIsPartial) {
  test::TempDir onlyLock;
  onlyLock.write(lockPath, exampleSeal().lock);
  const Judged lock = judged(onlyLock.path());
  EXPECT_EQ(lock.status.state, "partial");
  EXPECT_EQ(lock.status.findings, (std::vector<WorkflowCheckFinding>{
                                      {"missing", ".agent-workflow/project.yaml",
                                       "하나만 있다(partial bootstrap은 bootstrap-complete가 아니다)"}}));
  EXPECT_EQ(lock.calls, 0);

  test::TempDir onlyBinding;
  onlyBinding.write(bindingPath, exampleSeal().binding);
  const Judged binding = judged(onlyBinding.path());
  // The lone project.yaml is still parsed, so the status carries its project_id and raw bytes
  // although the state is partial.
  EXPECT_EQ(binding.status.projectID, "demo");
  EXPECT_EQ(binding.status.bindingBytes, exampleSeal().binding);
  // The text is compared whole: the state on the first line, then the next step, then one line per
  // finding in the order path, code, message.
  EXPECT_EQ(gateText(binding.status),
            "Bootstrap Gate(AGENTS.md §3.1): partial\n"
            "  봉인 파일이 하나만 있다 — 일반 작업을 시작하지 않는다. 사람이 다시 만들기로 정하면 quv workflow "
            "bootstrap --rebootstrap --reason <사유>\n"
            "    - .agent-workflow/lock.yaml missing — 하나만 있다(partial bootstrap은 bootstrap-complete가 아니다)\n");

  // A dangling link is there: the lone project.yaml is still partial, its read finding dropped.
  test::TempDir dangling;
  // The folder has to be made by hand, since create_symlink does not create the parents of the
  // link.
  fs::create_directory(dangling.path() / ".agent-workflow");
  fs::create_symlink("nowhere", dangling.path() / bindingPath);
  const Judged lone = judged(dangling.path());
  EXPECT_EQ(lone.status.state, "partial");
  EXPECT_EQ(lone.status.findings.at(0).path, ".agent-workflow/lock.yaml");
  EXPECT_EQ(lone.status.findings.size(), 1u);
}

// A waiting lock at pendingPath excuses a missing lock.yaml only when it belongs to the
// project.yaml beside it. Then the folder reads as if the seal had never begun; in every other mix
// with one seal file it is partial. Once both files are in place, the leftover waiting lock no
// longer matters.
TEST(BootstrapGate, HalfOfAFirstSealCutShortReadsAsTheFolderBeforeIt) {
  const Seal seal = exampleSeal();
  // A sound seal for another project_id. Its lock carries the digest of its own binding, so
  // pairing either of its files with one from the first seal gives two files that are each well
  // formed but do not belong together.
  const Seal other = build(exampleInputs(), "other").seal.value();
  struct Case {
    std::string name;
    std::vector<std::pair<std::string_view, std::string>> files;  // written in this order
    std::string state;
  };
  const std::vector<Case> cases = {
      {"project.yaml and the lock waiting for it", {{bindingPath, seal.binding}, {pendingPath, seal.lock}}, "bootstrap-required"},
      {"the lock waiting alone", {{pendingPath, seal.lock}}, "bootstrap-required"},
      {"both in place, a waiting lock left beside them",
       {{bindingPath, seal.binding}, {lockPath, seal.lock}, {pendingPath, seal.lock}}, "bootstrap-complete"},
      {"the waiting lock names another project.yaml", {{bindingPath, seal.binding}, {pendingPath, other.lock}}, "partial"},
      {"the waiting lock is not JSON", {{bindingPath, seal.binding}, {pendingPath, "{"}}, "partial"},
      {"a lone lock.yaml beside a waiting lock", {{lockPath, seal.lock}, {pendingPath, seal.lock}}, "partial"},
      {"project.yaml edited after the cut", {{bindingPath, other.binding}, {pendingPath, seal.lock}}, "partial"},
  };
  for (const Case& c : cases) {
    // Each case runs with and without the initialization file, because a cut-short seal has to
    // fall back to whichever of the two unsealed states the folder was in before.
    for (const bool initialization : {false, true}) {
      SCOPED_TRACE(c.name + (initialization ? " (PROJECT-INITIALIZATION.md)" : ""));
      test::TempDir dir;
      if (initialization) dir.write("PROJECT-INITIALIZATION.md", "# init\n");
      for (const auto& [path, bytes] : c.files) dir.write(path, bytes);
      const Judged read = judged(dir.path());
      // Only bootstrap-required is affected by the initialization file. For example "the lock
      // waiting alone" becomes uninitialized-target with it, while a partial case stays partial.
      const std::string want = c.state == "bootstrap-required" && initialization ? "uninitialized-target" : c.state;
      EXPECT_EQ(read.status.state, want);
      // Reading as the folder before the seal also means that nothing of the leftover project.yaml
      // shows: no binding, no bytes, no project_id and no finding.
      if (c.state == "bootstrap-required") {
        EXPECT_FALSE(read.status.binding);
        EXPECT_FALSE(read.status.bindingBytes);
        EXPECT_EQ(read.status.projectID, "");
        EXPECT_TRUE(read.status.findings.empty());
        EXPECT_EQ(read.calls, 0);
      }
    }
  }

  // Only a waiting lock that is a regular file in the seal folder itself counts.
  test::TempDir linked;
  linked.write(bindingPath, seal.binding);
  linked.write("elsewhere/lock", seal.lock);
  // The link leads to the right lock, so the link itself is the only reason the folder is partial
  // and not bootstrap-required.
  fs::create_symlink(linked.path() / "elsewhere/lock", linked.path() / pendingPath);
  EXPECT_EQ(judged(linked.path()).status.state, "partial");
}

// Both names exist in each case, so the state is invalid and not partial, with one finding for
// each file that could not be read.
TEST(BootstrapGate, BothPresentButNotReadable) {
  struct Case {
    std::string name;
    // Returns void so that a case can use ASSERT macros while it sets up its folder.
    std::function<void(const test::TempDir&)> make;
    std::vector<WorkflowCheckFinding> want;
  };
  const WorkflowCheckFinding notRegular{"unreadable", ".agent-workflow/project.yaml", "일반 파일이 아니다(심볼릭 링크·폴더 등)"};
  const std::vector<Case> cases = {
      {"project.yaml a folder",
       [](const test::TempDir& d) {
         d.write(lockPath, exampleSeal().lock);
         fs::create_directories(d.path() / bindingPath);
       },
       {notRegular}},
      {"project.yaml a dangling link",
       [](const test::TempDir& d) {
         // Writing the lock first also creates .agent-workflow, which the link below needs as its
         // parent.
         d.write(lockPath, exampleSeal().lock);
         fs::create_symlink("nowhere", d.path() / bindingPath);
       },
       {notRegular}},
      {"project.yaml a link to a good copy",
       [](const test::TempDir& d) {
         // The copy holds exactly the sealed bytes, so project.yaml is refused for being a link
         // and not for what it says.
         sealInto(d);
         d.write("copy.yaml", exampleSeal().binding);
         fs::remove(d.path() / bindingPath);
         fs::create_symlink(d.path() / "copy.yaml", d.path() / bindingPath);
       },
       {notRegular}},
      {"the seal folder a link to a sealed folder",
       [](const test::TempDir& d) {
         // Both files are regular files in the real folder. They are still reported, one finding
         // each, because the path to them runs through a linked .agent-workflow.
         d.write("real/project.yaml", exampleSeal().binding);
         d.write("real/lock.yaml", exampleSeal().lock);
         fs::create_directory_symlink(d.path() / "real", d.path() / ".agent-workflow");
       },
       {notRegular, {"unreadable", ".agent-workflow/lock.yaml", "일반 파일이 아니다(심볼릭 링크·폴더 등)"}}},
      {"lock.yaml a FIFO",
       [](const test::TempDir& d) {
         d.write(bindingPath, exampleSeal().binding);
         // A plain open of a FIFO for reading waits for a writer. The gate has to check the file
         // type before it opens the file, or this case would hang instead of failing.
         ASSERT_EQ(::mkfifo((d.path() / lockPath).c_str(), 0644), 0);
       },
       {{"unreadable", ".agent-workflow/lock.yaml", "일반 파일이 아니다(심볼릭 링크·폴더 등)"}}},
      {"lock.yaml over 1 MiB",
       [](const test::TempDir& d) {
         d.write(bindingPath, exampleSeal().binding);
         // Trailing spaces leave the JSON valid, so size alone can refuse it: 1,048,576 spaces on
         // top of the lock's own bytes pass the 1 MiB limit. The finding's text differs from that
         // of a file of the wrong type.
         d.write(lockPath, exampleSeal().lock + std::string(1 << 20, ' '));
       },
       {{"unreadable", ".agent-workflow/lock.yaml", "읽지 못했다"}}},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    c.make(dir);
    const Judged judgedDir = judged(dir.path());
    EXPECT_EQ(judgedDir.status.state, "invalid") << c.name;
    EXPECT_EQ(judgedDir.status.findings, c.want) << c.name;
    // An unreadable file settles the state by itself, so the inputs are not asked for.
    EXPECT_EQ(judgedDir.calls, 0) << c.name;
  }
}

TEST(BootstrapGate, SealedFolders) {
  test::TempDir dir;
  sealInto(dir);
  const Judged sealed = judged(dir.path());
  EXPECT_EQ(sealed.status.state, "bootstrap-complete");
  EXPECT_TRUE(sealed.status.findings.empty());
  // Exactly one call: both files were read, and the whole check runs on a single answer.
  EXPECT_EQ(sealed.calls, 1);
  EXPECT_EQ(sealed.status.lockBytes, exampleSeal().lock);
  EXPECT_EQ(gateText(sealed.status),
            "Bootstrap Gate(AGENTS.md §3.1): bootstrap-complete — project_id demo\n"
            "  두 파일의 schema 검증과 cross-check 통과 (operational-qualified·task-authorized는 아니다)\n");
  // bootstrap-complete is the state that gives a passed result, and it comes without findings.
  EXPECT_EQ(gateResult("bootstrap", sealed.status),
            (WorkflowCheckResult{"bootstrap", WorkflowCheckResult::Status::passed, {}}));

  // The same sealed folder turns invalid when the inputs cannot be had: files that could not be
  // verified are not reported as complete. The provider's own message is carried at the end of the
  // finding.
  const Judged unavailable = judged(dir.path(), std::unexpected(WorkflowError::message("팩의 봉인 입력을 읽지 못했다")));
  EXPECT_EQ(unavailable.status.state, "invalid");
  EXPECT_EQ(unavailable.calls, 1);
  const WorkflowCheckFinding inputsFinding{"inputs_unavailable", std::nullopt,
                                           "bootstrap 입력을 읽지 못해 검증하지 못했다: 팩의 봉인 입력을 읽지 못했다"};
  EXPECT_EQ(unavailable.status.findings, std::vector<WorkflowCheckFinding>{inputsFinding});
  // This finding has no path, so its line in the text starts with the code.
  EXPECT_TRUE(gateText(unavailable.status).ends_with("\n    - inputs_unavailable — " + inputsFinding.message + "\n"));

  // Another distribution's inputs: the digests still agree, the three pinned values do not.
  Inputs other = exampleInputs();
  other.distributionDigest = "sha256:" + std::string(64, '1');
  other.sourceRevision = std::string(40, '1');
  other.releaseVersion = "2.0.0";
  const Judged foreign = judged(dir.path(), other);
  // The codes come in a fixed order: manifest digest, source revision, release version.
  EXPECT_EQ(codes(foreign.status),
            (std::vector<std::string>{"manifest_digest_mismatch", "source_revision_mismatch", "release_version_mismatch"}));
  const WorkflowCheckResult result = gateResult("bootstrap-gate", foreign.status);
  EXPECT_EQ(result.status, WorkflowCheckResult::Status::blocked);
  // Four findings: the state's own finding goes first, and the three from the check follow in
  // their order.
  ASSERT_EQ(result.findings.size(), 4u);
  EXPECT_EQ(result.findings[0], (WorkflowCheckFinding{"state_invalid", std::nullopt, gateNext().at("invalid")}));
  EXPECT_EQ(result.findings[1], foreign.status.findings[0]);
}

TEST(BootstrapGate, ResultCodesOfEveryBlockedState) {
  // The code is "state_" plus the state with each "-" turned into "_", so "uninitialized-target"
  // gives state_uninitialized_target.
  for (const auto& [state, code] : std::vector<std::pair<std::string, std::string>>{
           {"uninitialized-target", "state_uninitialized_target"},
           {"bootstrap-required", "state_bootstrap_required"},
           {"partial", "state_partial"},
           {"odd-state", "state_odd_state"}}) {
    Status status;
    status.state = state;
    const WorkflowCheckResult result = gateResult("bootstrap", status);
    EXPECT_EQ(result.status, WorkflowCheckResult::Status::blocked);
    EXPECT_EQ(result.findings.at(0).code, code);
    // A state without an entry in gateNext() is reported under its own name, as odd-state shows;
    // the known ones carry their next-step text.
    EXPECT_EQ(result.findings.at(0).message, state == "odd-state" ? state : gateNext().at(state));
  }
}

}  // namespace
}  // namespace quv::workflow
