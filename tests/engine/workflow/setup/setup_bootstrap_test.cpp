// The bootstrap action over folders made with init's writers: refusals before anything is read, the record
// and pack checks, first seals, existing seals, rebootstraps with their record entry, and failures.
#include <gtest/gtest.h>

#include "engine/base/clock.h"
#include "engine/base/isotime.h"
#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/init/bootstrap_changes.h"
#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/setup/setup_bootstrap.h"
#include "setup_fixture.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using namespace setup_test;
using namespace WorkflowSetupBootstrap;
using Strings = std::vector<std::string>;

constexpr std::string_view kPlanStop = "--plan: 여기서 멈춘다 — 아무것도 쓰지 않았다\n";

struct Call {
  std::optional<std::string> projectID;
  bool rebootstrap = false;
  std::string reason;
  bool plan = false;
  bool approved = false;
};

Report runOn(const test::TempDir& dir, const Call& call, const Hooks& hooks = {}) {
  return run(dir.path(), sourcePack(), call.projectID, call.rebootstrap, call.reason, call.plan, call.approved, hooks);
}

std::string sealText(const std::string& projectID, bool lock) {
  const auto built = WorkflowBootstrap::build(packInputs(), projectID);
  return lock ? built.seal->lock : built.seal->binding;
}

TEST(SetupBootstrap, ReasonRules) {
  test::TempDir dir;  // no record: a reason that passes stops at the record
  std::string clusters500;
  for (int i = 0; i < 500; ++i) clusters500 += "e\xCC\x81";
  const std::string tooLong = "reason은 한 줄, 500자 이하다";
  const struct {
    bool rebootstrap;
    std::string reason;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {true, "", "rebootstrap에는 사람이 다시 만들기로 정한 사유 reason이 필요하다"},
      {true, " \t\r\n ", "rebootstrap에는 사람이 다시 만들기로 정한 사유 reason이 필요하다"},
      {false, "lost the lock", "reason은 rebootstrap과 함께만 쓴다"},
      {false, "", ""},
      {true, clusters500, ""},
      {true, clusters500 + "e\xCC\x81", tooLong},
      {true, "a\rb", tooLong},
      {true, "a\nb", tooLong},
      {true, "a\r\nb", tooLong},
      {true, "\r\n  lost the lock \n", ""},
  };
  for (const auto& c : cases) {
    const Report report = runOn(dir, {.rebootstrap = c.rebootstrap, .reason = c.reason});
    ASSERT_FALSE(report.results.empty());
    if (c.refusal.empty()) {
      EXPECT_EQ(summary(report.results), Strings{"workflow-record blocked not_initialized"}) << c.reason;
    } else {
      ASSERT_EQ(summary(report.results), Strings{"usage blocked usage"}) << c.reason;
      EXPECT_EQ(report.results[0].findings[0].message, c.refusal) << c.reason;
      EXPECT_FALSE(report.results[0].findings[0].path.has_value());
    }
  }
  EXPECT_EQ(runOn(dir, {.rebootstrap = true, .reason = "\r\n  lost the lock \n"}).reason, "lost the lock");
  EXPECT_EQ(runOn(dir, {.rebootstrap = true, .reason = "x"}).status(), WorkflowCheckResult::Status::blocked);
}

TEST(SetupBootstrap, RecordAndPackChecks) {
  test::TempDir dir;
  const Report none = runOn(dir, {.plan = true});
  EXPECT_EQ(summary(none.results), Strings{"workflow-record blocked not_initialized"});
  EXPECT_EQ(none.results[0].findings[0].path, ".quv/workflow.json");
  EXPECT_EQ(none.results[0].findings[0].message,
            "이 폴더는 init한 워크플로우 프로젝트가 아니다(설치 기록이 없다) — 저장소 최상위에서 init을 먼저 한다");

  const std::string app = "지금 앱의 팩은 t3 " + sourcePack().version() + "다. 다른 원본 릴리스로 옮기는 upgrade는 아직 없다";
  WorkflowRecord other = record();
  other.pack.name = "t9";
  other.pack.version = "0.9.0";
  writeRecord(dir, other);
  Report differs = runOn(dir, {.plan = true});
  ASSERT_EQ(summary(differs.results), Strings{"workflow-record blocked pack_differs"});
  EXPECT_EQ(differs.results[0].findings[0].message,
            "이 저장소는 t9 0.9.0로 init됐다(원본 " + other.pack.distributionDigest + "). " + app);

  other = record();
  other.pack.distributionDigest = "sha256:" + std::string(64, 'f');
  writeRecord(dir, other);
  differs = runOn(dir, {.plan = true});
  ASSERT_EQ(summary(differs.results), Strings{"workflow-record blocked pack_differs"});
  EXPECT_EQ(differs.results[0].findings[0].message, "이 저장소는 t3 " + other.pack.version + "로 init됐다(원본 sha256:" +
                                                        std::string(64, 'f') + "). " + app);

  dir.write(WorkflowRecord::path, "{");
  EXPECT_EQ(summary(runOn(dir, {.plan = true}).results), Strings{"workflow-record blocked workflow_record_unreadable"});

  writeRecord(dir);
  const Report badID = runOn(dir, {.projectID = "X1", .plan = true});
  EXPECT_EQ(summary(badID.results), (Strings{"workflow-record passed", "project-id blocked project_id_invalid"}));
  EXPECT_TRUE(badID.projectID.empty());
}

TEST(SetupBootstrap, FirstSeal) {
  test::TempDir dir;
  writeRecord(dir);
  const auto before = tree(dir.path());
  const Report plan = runOn(dir, {.plan = true, .approved = true});
  EXPECT_EQ(summary(plan.results), (Strings{"workflow-record passed", "project-id passed", "inputs passed"}));
  EXPECT_EQ(plan.status(), WorkflowCheckResult::Status::passed);
  EXPECT_EQ(plan.projectID, "demo");
  EXPECT_EQ(plan.stateBefore, "bootstrap-required");
  EXPECT_EQ(plan.info, "봉인 전 상태: bootstrap-required · 이번 project_id demo · 원본 " + packInputs().releaseVersion +
                           " " + packInputs().distributionDigest +
                           "\n두 봉인 파일을 새로 쓴다: .agent-workflow/project.yaml, .agent-workflow/lock.yaml\n" +
                           std::string(kPlanStop));
  EXPECT_EQ(tree(dir.path()), before);

  const Report refused = runOn(dir, {});
  EXPECT_EQ(summary(refused.results).back(), "confirmation blocked not_confirmed");
  EXPECT_EQ(refused.results.back().findings[0].message,
            "사용자의 확인이 없어 쓰지 않았다. 미리보기를 사용자에게 보여 주고 분명한 yes를 받은 뒤 confirm:true로 다시 실행한다");
  EXPECT_EQ(tree(dir.path()), before);

  const Report wrote = runOn(dir, {.approved = true});
  EXPECT_EQ(summary(wrote.results), (Strings{"workflow-record passed", "project-id passed", "inputs passed",
                                             "write passed", "bootstrap passed"}));
  EXPECT_TRUE(wrote.wrote);
  EXPECT_EQ(wrote.state, "bootstrap-complete");
  EXPECT_EQ(wrote.written, (Strings{".agent-workflow/project.yaml", ".agent-workflow/lock.yaml"}));
  EXPECT_EQ(dir.read(".agent-workflow/lock.yaml"), sealText("demo", true));
  EXPECT_EQ(dir.read(WorkflowRecord::path), record().marshal());
}

TEST(SetupBootstrap, AFirstSealCutShortBetweenItsFilesIsSealedAgainWithoutAReason) {
  test::TempDir dir;
  writeRecord(dir);
  // What a writer killed after project.yaml leaves: that file and the lock waiting to become lock.yaml.
  dir.write(".agent-workflow/project.yaml", sealText("demo", false));
  dir.write(".agent-workflow/.quv-seal-pending", sealText("demo", true));
  const Report plan = runOn(dir, {.plan = true, .approved = true});
  EXPECT_EQ(plan.stateBefore, "bootstrap-required");
  EXPECT_EQ(plan.status(), WorkflowCheckResult::Status::passed);

  const Report wrote = runOn(dir, {.projectID = "other", .approved = true});
  EXPECT_EQ(summary(wrote.results), (Strings{"workflow-record passed", "project-id passed", "inputs passed",
                                             "write passed", "bootstrap passed"}));
  EXPECT_EQ(wrote.state, "bootstrap-complete");
  EXPECT_EQ(dir.read(".agent-workflow/project.yaml"), sealText("other", false));
  EXPECT_EQ(dir.read(".agent-workflow/lock.yaml"), sealText("other", true));
  EXPECT_FALSE(fs::exists(dir.path() / ".agent-workflow/.quv-seal-pending"));
}

TEST(SetupBootstrap, ExistingSeal) {
  test::TempDir dir;
  writeRecord(dir);
  dir.write(".agent-workflow/project.yaml", sealText("demo", false));
  const Report one = runOn(dir, {.approved = true});
  ASSERT_FALSE(one.results.empty());
  const WorkflowCheckResult& last = one.results.back();
  EXPECT_EQ(last.validator, "bootstrap");
  ASSERT_GE(last.findings.size(), 2u);
  EXPECT_EQ(last.findings[0].code, "seal_exists");
  const auto gate = WorkflowBootstrap::judge(dir.path(), [] { return packInputs(); });
  EXPECT_EQ(std::vector(last.findings.begin() + 1, last.findings.end()), gate.findings);
  EXPECT_FALSE(one.wrote);
  EXPECT_EQ(one.info.substr(one.info.find('\n') + 1), WorkflowBootstrap::gateText(gate));

  fs::remove(dir.path() / ".agent-workflow/project.yaml");
  seal(dir);
  const auto before = tree(dir.path());
  const Report other = runOn(dir, {.projectID = "other", .approved = true});
  EXPECT_EQ(summary(other.results).back(), "bootstrap passed");
  EXPECT_NE(other.info.find("이미 bootstrap-complete — 두 파일을 그대로 둔다\n"
                            "  (봉인 project_id demo, 이번에 정한 값 other — 바꾸려면 사람 결정 뒤 rebootstrap)\n"),
            std::string::npos);
  EXPECT_TRUE(other.written.empty());
  EXPECT_EQ(tree(dir.path()), before);

  const Report same = runOn(dir, {.rebootstrap = true, .reason = "check", .approved = true});
  EXPECT_NE(same.info.find("rebootstrap: 지금 파일과 같은 내용이다 — 쓰지 않는다\n"), std::string::npos);
  EXPECT_TRUE(same.written.empty());
  EXPECT_EQ(tree(dir.path()), before);
}

TEST(SetupBootstrap, RebootstrapRecordsItsEntry) {
  test::TempDir dir;
  writeRecord(dir);
  seal(dir);
  // A lock without a valid lock digest: the entry then has no "lock_digest_before".
  std::string lock = dir.read(".agent-workflow/lock.yaml");
  const std::string digest = WorkflowBootstrap::lockDigest(lock);
  lock.replace(lock.find(digest), digest.size(), "none");
  dir.write(".agent-workflow/lock.yaml", lock);

  const std::string token = "glpat-abcdefghijklmnopqrstu";
  const Call call{.projectID = "renamed", .rebootstrap = true, .reason = "moved " + token};
  const Report plan = runOn(dir, {call.projectID, true, call.reason, true, true});
  EXPECT_EQ(plan.reason, gitlab::maskSecrets("moved " + token));
  EXPECT_EQ(plan.reason.find(token), std::string::npos);
  EXPECT_NE(plan.reason.find("<가림>"), std::string::npos);
  ASSERT_FALSE(plan.changes.empty());
  std::string lines = "rebootstrap — 사유: " + plan.reason + "\n  바뀌는 값 (" + std::to_string(plan.changes.size()) + "):\n";
  for (const auto& change : plan.changes) lines += "    " + change.field + ": " + change.before + " → " + change.after + "\n";
  EXPECT_NE(plan.info.find(lines + std::string(kPlanStop)), std::string::npos);

  const Report refused = runOn(dir, call);
  EXPECT_EQ(refused.results.back().findings[0].message, "사람이 위 차이를 확인하고 분명한 yes를 한 뒤 confirm:true로 다시 실행한다");

  ManualClock clock;
  Call approved = call;
  approved.approved = true;
  const Report done = runOn(dir, approved, {.clock = &clock});
  EXPECT_EQ(summary(done.results), (Strings{"workflow-record passed", "project-id passed", "inputs passed",
                                            "confirmation passed", "write passed", "bootstrap passed"}));
  EXPECT_EQ(done.written, (Strings{".agent-workflow/project.yaml", ".agent-workflow/lock.yaml", ".quv/workflow.json"}));
  const auto read = WorkflowRecord::read(dir.path());
  ASSERT_TRUE(read && *read);
  const WorkflowRecord::Rebootstrap entry{isotime::formatSeconds(ManualClock::defaultStart), plan.reason, "renamed", "",
                                          WorkflowBootstrap::lockDigest(sealText("renamed", true))};
  EXPECT_EQ((*read)->rebootstraps, std::vector{entry});
  EXPECT_EQ(dir.read(WorkflowRecord::path).find("lock_digest_before"), std::string::npos);
}

TEST(SetupBootstrap, RebootstrapEdges) {
  // Without seal files a rebootstrap is a first write and records nothing.
  test::TempDir fresh;
  writeRecord(fresh);
  const Report first = runOn(fresh, {.rebootstrap = true, .reason = "new", .approved = true});
  EXPECT_EQ(summary(first.results).back(), "bootstrap passed");
  EXPECT_EQ(first.written.size(), 2u);
  EXPECT_EQ(fresh.read(WorkflowRecord::path), record().marshal());

  // The same values in another layout: only the layout changes, and that is rewritten and recorded.
  std::string binding = fresh.read(".agent-workflow/project.yaml");
  for (std::size_t at = 0; (at = binding.find("\n  ", at)) != std::string::npos; at += 5) binding.insert(at + 1, " ");
  fresh.write(".agent-workflow/project.yaml", binding);
  const Report plan = runOn(fresh, {.rebootstrap = true, .reason = "layout", .plan = true});
  EXPECT_TRUE(plan.changes.empty());
  EXPECT_NE(plan.info.find("  바뀌는 값 (0):\n    (값은 같고 서식만 다르다)\n--plan"), std::string::npos);
  const Report done = runOn(fresh, {.rebootstrap = true, .reason = "layout", .approved = true});
  EXPECT_EQ(summary(done.results).back(), "bootstrap passed");
  EXPECT_EQ(fresh.read(".agent-workflow/project.yaml"), sealText("demo", false));
  const auto read = WorkflowRecord::read(fresh.path());
  ASSERT_TRUE(read && *read);
  ASSERT_EQ((*read)->rebootstraps.size(), 1u);
  EXPECT_EQ((*read)->rebootstraps[0].lockBefore, (*read)->rebootstraps[0].lockAfter);
}

TEST(SetupBootstrap, RecordFailureKeepsTheNewSeal) {
  test::TempDir dir;
  writeRecord(dir);
  seal(dir);
  const Hooks hooks{.update = [](const fs::path&, const std::function<void(WorkflowRecord&)>&) {
    return std::expected<void, WorkflowError>(std::unexpect, WorkflowError::message("기록이 그 사이에 바뀌었다"));
  }};
  const Report report = runOn(dir, {"renamed", true, "moved", false, true}, hooks);
  ASSERT_EQ(summary(report.results).back(), "write failed record_write_failed");
  EXPECT_EQ(report.results.back().findings[0].message, "봉인은 다시 만들었지만 사유를 기록하지 못했다: 기록이 그 사이에 바뀌었다");
  EXPECT_TRUE(report.wrote);
  EXPECT_EQ(report.written, (Strings{".agent-workflow/project.yaml", ".agent-workflow/lock.yaml"}));
  EXPECT_EQ(dir.read(".agent-workflow/lock.yaml"), sealText("renamed", true));
  EXPECT_EQ(dir.read(WorkflowRecord::path), record().marshal());
  EXPECT_TRUE(report.state.empty());
}

}  // namespace
}  // namespace quv::workflow
