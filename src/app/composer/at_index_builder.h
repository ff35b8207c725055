// AtIndexBuilder: the @-menu's file index of one working folder, listed and built on a worker, one build at a
// time, reused for 30 seconds on the injected clock. The folder is captured when the build starts; the result
// is stored for that folder even when the session changed meanwhile. A builder destroyed mid-build drops the
// result.
#pragma once

#include <QtCore/QObject>
#include <qcoro/qcorotask.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/composer/at_file_index.h"
#include "core/composer/at_file_list.h"
#include "engine/base/clock.h"

namespace quv::app {

class WorkerPool;

class AtIndexBuilder final : public QObject {
  Q_OBJECT
 public:
  // Seconds an index is reused.
  static constexpr int cacheFor = 30;

  AtIndexBuilder(WorkerPool& pool, std::shared_ptr<Clock> clock, QObject* parent = nullptr);

  // Starts a build for the folder unless one runs or the folder's index is at most 30 s old.
  void need(const std::string& folder);
  const std::shared_ptr<const at_files::Index>& index() const { return index_; }
  const std::string& root() const { return root_; }
  bool loading() const { return loading_; }
  // Whether the index belongs to the folder.
  bool serves(const std::optional<std::string>& folder) const { return index_ && folder && *folder == root_; }

  // How a folder is listed (tests give another); runs on a worker.
  std::function<at_files::PathList(const std::filesystem::path&)> lister = [](const std::filesystem::path& folder) {
    return at_files::list(folder);
  };

 signals:
  void built();

 private:
  QCoro::Task<> build(std::string folder);

  WorkerPool& pool_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<const at_files::Index> index_;
  std::string root_;
  std::optional<WallTime> builtAt_;
  bool loading_ = false;
};

}  // namespace quv::app
