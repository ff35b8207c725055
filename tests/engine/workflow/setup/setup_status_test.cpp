// The status action's text, line for line: the pack line (and its verbose lines), the record line for a
// missing, unreadable and present record, and the gate lines, also under a pack whose inputs cannot be read.
#include <gtest/gtest.h>

#include "engine/workflow/setup/setup_status.h"
#include "setup_fixture.h"

namespace quv::workflow {
namespace {

using namespace setup_test;

// The gate lines for a folder with neither seal file. They close the expected text in each test
// that appends them, so anything printed after them fails the comparison.
const std::string kRequired =
    "Bootstrap Gate(AGENTS.md §3.1): bootstrap-required\n"
    "  봉인 파일이 둘 다 없다 — 일반 작업 전 quv workflow bootstrap (init한 저장소가 아니면 quv workflow init)\n";

// The version is read from the pack, so a new pack version does not break the expected texts.
std::string packLine() { return "워크플로우 팩: t3 " + sourcePack().version() + "\n"; }

// An empty folder is not an error: initialized is false and recordError stays empty, which sets it
// apart from the unreadable record in RecordLines.
TEST(SetupStatus, Uninitialized) {
  test::TempDir dir;
  const auto report = WorkflowSetupStatus::run(dir.path(), sourcePack(), false);
  EXPECT_FALSE(report.initialized);
  EXPECT_TRUE(report.project.empty());
  EXPECT_TRUE(report.recordError.empty());
  EXPECT_EQ(report.gate.state, "bootstrap-required");
  EXPECT_EQ(report.text, packLine() + "이 폴더: init 안 됨 (" + dir.path().string() + ")\n" + kRequired);

  const WorkflowPackContent& pack = sourcePack();
  // Verbose puts its four lines between the pack line and the folder line and leaves the rest as
  // it was.
  const auto verbose = WorkflowSetupStatus::run(dir.path(), pack, true);
  EXPECT_EQ(verbose.text, packLine() + "  원본 digest: " + pack.pin().distributionDigest + "\n  보정본 digest: " +
                              pack.packDigest() + "\n  보정 기준 digest: " + pack.correctionsDigest() +
                              "\n  원본 커밋: " + pack.pin().sourceRevision + "\n이 폴더: init 안 됨 (" +
                              dir.path().string() + ")\n" + kRequired);
}

TEST(SetupStatus, RecordLines) {
  test::TempDir dir;
  WorkflowRecord opaque = record();
  opaque.gitlabProject = "group/abcdefghijklmno012345678901234";  // a 30-character run of letters and digits
  writeRecord(dir, opaque);
  const auto report = WorkflowSetupStatus::run(dir.path(), sourcePack(), false);
  EXPECT_TRUE(report.initialized);
  // Masking touches the text only. The field keeps the full path, while the printed line keeps
  // "group/" and replaces the long last segment.
  EXPECT_EQ(report.project, opaque.gitlabProject);
  EXPECT_EQ(report.text, packLine() + "이 폴더: init됨 — group/<가림> (" + dir.path().string() + ")\n" + kRequired);

  // Cut-off JSON replaces the good record, so the file exists but does not parse. initialized is
  // false again, and only recordError tells this from a folder without a record.
  dir.write(WorkflowRecord::path, "{\"format\": 1");
  const auto broken = WorkflowSetupStatus::run(dir.path(), sourcePack(), false);
  EXPECT_FALSE(broken.initialized);
  EXPECT_TRUE(broken.project.empty());
  ASSERT_FALSE(broken.recordError.empty());
  // The expected wording comes from the parser itself, given the same bytes, so this checks that
  // the error is passed on unchanged.
  EXPECT_EQ(broken.recordError, WorkflowRecord::parse("{\"format\": 1").error().description());
  EXPECT_EQ(broken.text, packLine() + "이 폴더: init 기록을 읽지 못함 — " + broken.recordError + " (" +
                             dir.path().string() + ")\n" + kRequired);
}

TEST(SetupStatus, PackWhoseManifestDiffersFromItsPin) {
  test::TempDir dir;
  sealedRepository(dir);
  // The control: under the pack it was sealed with, this folder is complete, so the invalid state
  // below comes from the other pack alone.
  const std::string sealed = WorkflowSetupStatus::run(dir.path(), sourcePack(), false).text;
  EXPECT_NE(sealed.find("Bootstrap Gate(AGENTS.md §3.1): bootstrap-complete — project_id demo\n"), std::string::npos);

  // 64 hex digits give the digest a well-formed SHA-256 shape, so it is a different pin and not a
  // malformed one.
  const WorkflowPackContent repinned = bootstrap_test::repinnedPack("sha256:" + std::string(64, '7'));
  const auto report = WorkflowSetupStatus::run(dir.path(), repinned, false);
  EXPECT_EQ(report.gate.state, "invalid");
  // Stops the test before findings[0] is read from an empty list.
  ASSERT_EQ(report.gate.findings.size(), 1u);
  EXPECT_EQ(report.gate.findings[0].code, "inputs_unavailable");
  EXPECT_EQ(report.text,
            "워크플로우 팩: t3 " + repinned.version() + "\n이 폴더: init됨 — group/demo (" + dir.path().string() +
                ")\nBootstrap Gate(AGENTS.md §3.1): invalid — project_id demo\n"
                "  봉인 파일이 둘 다 있지만 검증·cross-check를 통과하지 못했다 — 일반 작업을 시작하지 않는다. 사람이 다시 "
                "만들기로 정하면 quv workflow bootstrap --rebootstrap --reason <사유>\n"
                "    - inputs_unavailable — bootstrap 입력을 읽지 못해 검증하지 못했다: 팩의 봉인 입력을 읽지 못했다\n");
  // The reader is told that the inputs could not be read, not that the pack differs from its
  // pinned original.
  EXPECT_EQ(report.text.find("고정한 원본과 다르다"), std::string::npos);
}

}  // namespace
}  // namespace quv::workflow
