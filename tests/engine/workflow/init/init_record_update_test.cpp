// One change to the project record: written in place of the file in one rename with its mode kept, refused
// when the file is missing, invalid or changed meanwhile, and no temporary file left either way.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/workflow/init/init_files.h"
#include "engine/workflow/init/init_record_update.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using namespace WorkflowInit;

WorkflowRecord record() {
  WorkflowRecord out;
  out.pack = {"t3", "1.0.0", "sha256:" + std::string(64, 'a'), "sha256:" + std::string(64, 'b'),
              "sha256:" + std::string(64, 'c'), std::string(40, 'd')};
  out.gitlabProject = "group/project";
  out.agents["AB01"] = {"dev.user", "2025-03-01T09:30:00Z"};
  return out;
}

std::string failure(const std::expected<void, WorkflowError>& done) { return done ? "" : done.error().description(); }

void noTemporaries(const test::TempDir& dir) {
  for (const std::string& name : test::namesIn(dir.path() / ".quv")) EXPECT_FALSE(name.starts_with(".quv-record-")) << name;
}

TEST(InitRecordUpdate, AppliesTheChangeAndKeepsTheMode) {
  test::TempDir dir;
  const fs::path file = dir.write(".quv/workflow.json", record().marshal());
  ::chmod(file.c_str(), 0600);
  const WorkflowRecord::Rebootstrap entry{"2025-03-02T00:00:00Z", "lost lock", "demo", "", "sha256:" + std::string(64, 'e')};
  ASSERT_EQ(failure(updateRecord(dir.path(), [&](WorkflowRecord& r) { r.rebootstraps.push_back(entry); })), "");
  WorkflowRecord want = record();
  want.rebootstraps.push_back(entry);
  EXPECT_EQ(dir.read(".quv/workflow.json"), want.marshal());
  EXPECT_EQ(test::modeOf(file), 0600u);
  noTemporaries(dir);
}

TEST(InitRecordUpdate, Refusals) {
  test::TempDir none;
  EXPECT_EQ(failure(updateRecord(none.path(), [](WorkflowRecord&) {})), ".quv/workflow.json를 읽지 못했다");
  EXPECT_FALSE(fs::exists(none.path() / ".quv"));

  test::TempDir fifo;
  fs::create_directory(fifo.path() / ".quv");
  ASSERT_EQ(::mkfifo((fifo.path() / ".quv/workflow.json").c_str(), 0644), 0);
  EXPECT_EQ(failure(updateRecord(fifo.path(), [](WorkflowRecord&) {})), ".quv/workflow.json를 읽지 못했다");

  test::TempDir invalid;
  invalid.write(".quv/workflow.json", "{}");
  const std::string parsed = WorkflowRecord::parse("{}").error().description();
  EXPECT_EQ(failure(updateRecord(invalid.path(), [](WorkflowRecord&) {})), parsed);
  EXPECT_EQ(invalid.read(".quv/workflow.json"), "{}");

  // A `.quv` that is a link is refused as the plan writer refuses it, and what it points to stays as it was.
  test::TempDir linked;
  test::TempDir elsewhere;
  elsewhere.write("workflow.json", record().marshal());
  fs::create_directory_symlink(elsewhere.path(), linked.path() / ".quv");
  EXPECT_EQ(failure(updateRecord(linked.path(), [](WorkflowRecord& r) { r.gitlabProject = "group/other"; })),
            checkPath(linked.path(), ".quv/workflow.json").error().message);
  EXPECT_EQ(failure(updateRecord(linked.path(), [](WorkflowRecord&) {})), ".quv가 심볼릭 링크다(링크를 따라 쓰지 않는다)");
  EXPECT_EQ(elsewhere.read("workflow.json"), record().marshal());
  EXPECT_EQ(test::namesIn(elsewhere.path()), std::vector<std::string>{"workflow.json"});

  // Another writer rewrites the file while the change is made, with the same meaning but other spacing.
  test::TempDir raced;
  const fs::path file = raced.write(".quv/workflow.json", record().marshal());
  ::chmod(file.c_str(), 0600);
  const std::string theirs = record().marshal() + "\n";
  EXPECT_EQ(failure(updateRecord(raced.path(), [&](WorkflowRecord& r) {
              r.gitlabProject = "group/other";
              raced.write(".quv/workflow.json", theirs);
            })),
            "기록이 그 사이에 바뀌었다");
  EXPECT_EQ(raced.read(".quv/workflow.json"), theirs);
  EXPECT_EQ(test::modeOf(file), 0600u);
  noTemporaries(raced);
}

}  // namespace
}  // namespace quv::workflow
