// The repository's write lock: the folder lock the workflow writers (init, the seal, the upgrade, the CI
// files) hold on the repository folder while they write. While it is held no other writer's temporary file
// is live, so the temporary files that killed writers left behind in the folders a run writes can go.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/files.h"
#include "engine/workflow/init/init_plan.h"

namespace quv::workflow::WorkflowInit {

// The refusal of a writer run that finds the lock held by another.
inline constexpr std::string_view writerBusyCode = "init_running";
inline constexpr std::string_view writerBusy = "다른 workflow 쓰기(init·setup)가 이 저장소에서 실행 중이다 — 끝난 뒤 다시 실행한다";

// Whether `name` is a workflow writer's temporary file: ".quv-init-", ".quv-bootstrap-",
// ".quv-bootstrap-restore-" or ".quv-record-" and an upper-case UUID.
bool isLeftover(std::string_view name);

class WriteLock {
 public:
  // Tries the lock once; another holder leaves it `busy()`.
  explicit WriteLock(const std::filesystem::path& dir);
  bool held() const { return lock_.held(); }
  bool busy() const { return lock_.busy(); }

  // Removes the regular files that `isLeftover` names from the folder `folder` below the repository ("" for
  // the repository itself), reached without following a link. Nothing when the lock is not held or the folder
  // is not there.
  void sweep(std::string_view folder) const;
  // The same for every folder in `folders`, and for every folder `plan` writes a file in.
  void sweep(const std::vector<std::string>& folders) const;
  void sweep(const Plan& plan) const;

 private:
  std::filesystem::path dir_;
  files::FolderLock lock_;
};

// The folder part of each path ("" for a file at the top), each once.
std::vector<std::string> foldersOf(const std::vector<std::string>& paths);

}  // namespace quv::workflow::WorkflowInit
