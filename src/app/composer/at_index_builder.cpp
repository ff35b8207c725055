/*
 * Serves one folder's file index at a time: need turns a call away while a build runs or the index
 * is fresh, otherwise build lists the folder through the pool and stores index, folder and time
 * together before it emits built.
 */
#include "app/composer/at_index_builder.h"

#include <QtCore/QPointer>

#include "app/model/runtime/on_worker.h"

namespace quv::app {

AtIndexBuilder::AtIndexBuilder(WorkerPool& pool, std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), pool_(pool), clock_(std::move(clock)) {}

void AtIndexBuilder::need(const std::string& folder) {
  if (loading_) return;
  if (index_ && root_ == folder && builtAt_ && clock_->now() - *builtAt_ <= std::chrono::seconds(cacheFor)) return;
  loading_ = true;
  build(folder);
}

QCoro::Task<> AtIndexBuilder::build(std::string folder) {
  QPointer self(this);
  // The lister is copied in, so the worker touches nothing of the builder.
  auto work = [lister = lister, folder](std::stop_token) {
    auto listed = lister(folder);
    return std::make_shared<const at_files::Index>(std::move(listed.paths), listed.partial);
  };
  auto made = co_await onWorker(pool_, this, std::move(work));
  if (!self) co_return;
  loading_ = false;
  // A build without a result keeps the earlier index and emits nothing.
  if (!made) co_return;
  index_ = std::move(*made);
  root_ = folder;
  builtAt_ = clock_->now();
  emit built();
}

}  // namespace quv::app
