/*
 * Builds project folders in the states the setup tests start from, and turns folders and check
 * results into plain values that one EXPECT_EQ can compare. The record takes its digests from the
 * source pack and the seal is built from that pack's inputs, so a folder given both describes one
 * pack. Where all three are wanted, the record goes in first, then the seal, then an empty .git
 * folder.
 */
#include "setup_fixture.h"

#include <gtest/gtest.h>

#include "engine/base/files.h"
#include "engine/workflow/init/bootstrap_writer.h"
#include "engine/workflow/pack/workflow_pack_embedded.h"

namespace quv::workflow::setup_test {

namespace fs = std::filesystem;

WorkflowRecord record() {
  const WorkflowPackContent& pack = sourcePack();
  WorkflowRecord out;
  // Filled by position: two swapped strings would still compile and give a record that no longer
  // matches the pack.
  out.pack = {std::string(WorkflowPackEmbedded::name), pack.version(), pack.packDigest(), pack.correctionsDigest(),
              pack.pin().distributionDigest, pack.pin().sourceRevision};
  out.gitlabProject = "group/demo";
  out.agents["AB01"] = {"dev.user", "2026-01-02T03:04:05Z"};
  return out;
}

void writeRecord(const test::TempDir& dir, const WorkflowRecord& value) { dir.write(WorkflowRecord::path, value.marshal()); }

void seal(const test::TempDir& dir, const std::string& projectID) {
  const auto built = WorkflowBootstrap::build(packInputs(), projectID);
  // Guards the dereference below. A failed ASSERT leaves only this function, so the calling test
  // is marked failed but runs on.
  ASSERT_TRUE(built.seal.has_value());
  ASSERT_TRUE(WorkflowBootstrap::create(dir.path(), *built.seal, packInputs()).has_value());
}

void sealedRepository(const test::TempDir& dir) {
  writeRecord(dir);
  seal(dir);
  fs::create_directory(dir.path() / ".git");
}

std::map<std::string, std::string> tree(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), dir).string();
    // Links are tested first because is_directory() follows them: a link to a folder would
    // otherwise read as "<dir>" and hide a changed target.
    if (it->is_symlink()) {
      out[name] = "<link> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[name] = "<dir>";
    } else {
      out[name] = files::readRegularFile(it->path()).value_or("<unreadable>");
    }
  }
  return out;
}

std::vector<std::string> summary(const std::vector<WorkflowCheckResult>& results) {
  std::vector<std::string> out;
  for (const WorkflowCheckResult& result : results) {
    std::string line = result.validator + " " + std::string(WorkflowCheckResult::statusText(result.status));
    // Findings a and b append " a,b"; a result without findings ends at its status.
    for (std::size_t i = 0; i < result.findings.size(); ++i) line += (i == 0 ? " " : ",") + result.findings[i].code;
    out.push_back(line);
  }
  return out;
}

}  // namespace quv::workflow::setup_test
