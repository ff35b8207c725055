#include "upgrade_fixture.h"

#include <map>
#include <stdexcept>

#include "engine/workflow/init/init_exec_git.h"
#include "engine/workflow/init/init_file_plan.h"
#include "engine/workflow/init/init_region.h"
#include "engine/workflow/pack/sealer/workflow_pack_sealer.h"
#include "engine/workflow/setup/setup_upgrade.h"
#include "setup_fixture.h"

namespace quv::workflow::setup_test {

namespace fs = std::filesystem;

const WorkflowPackContent& revision(const std::string& name) {
  static std::map<std::string, WorkflowPackContent> cache;
  auto found = cache.find(name);
  if (found == cache.end()) {
    auto record = WorkflowPackSealer::sealFolder(fs::path(QUV_TESTDATA_DIR) / "workflow-pack" / name,
                                                 WorkflowPackSealer::Keys::random());
    if (!record) throw std::runtime_error(record.error());
    auto content = WorkflowPackContent::load(*record);
    if (!content) throw std::runtime_error(content.error().describe());
    found = cache.emplace(name, std::move(*content)).first;
  }
  return found->second;
}

std::string git(const fs::path& dir, const std::vector<std::string>& args) {
  auto run = WorkflowInit::ExecGit::run(dir, args, {});
  if (!run || run->code != 0) throw std::runtime_error("git failed");
  return run->out;
}

void install(const test::TempDir& dir) {
  const WorkflowPackContent& old = revision("1.0.0+quv.1");
  WorkflowRecord rec = record();
  rec.pack = WorkflowSetupUpgrade::appPack(old);
  const std::vector<WorkflowInit::File> files = WorkflowInit::packFiles(old).value();
  for (WorkflowInit::File f : files) {
    if (f.path == WorkflowInit::labelPolicyProject) f.content = WorkflowInit::fillLabelPolicy(f.content, "demo").value();
    dir.write(f.path, f.region ? "# Project notes\n\n" + WorkflowInit::regionBlock("t3", f.content) : f.content);
    rec.files[f.path] = {WorkflowInit::digest(f.content), f.region, false};
  }
  writeRecord(dir, rec);
}

void installedRepository(const test::TempDir& dir) {
  git(dir.path(), {"init", "-q", "-b", "main"});
  git(dir.path(), {"config", "user.email", "t@example.com"});
  git(dir.path(), {"config", "user.name", "T"});
  install(dir);
  seal(dir, "demo");
  git(dir.path(), {"add", "-A"});
  git(dir.path(), {"commit", "-q", "-m", "installed"});
}

}  // namespace quv::workflow::setup_test
