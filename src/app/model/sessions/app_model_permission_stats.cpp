// The permission statistics of one session and of every stored session, read from the transcripts on a
// worker so the GUI thread never waits for a file.
#include <numeric>

#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"

namespace quv::app {
namespace {

std::int64_t records(const PermissionStats& stats) {
  return std::accumulate(stats.counts().begin(), stats.counts().end(), std::int64_t{0},
                         [](std::int64_t sum, const auto& entry) { return sum + entry.second; });
}

}  // namespace

// A transcript that cannot be read gives empty statistics, not an error.
PermissionStats AppModel::countPermissions(const SessionStore& store, std::string_view id) {
  auto events = store.read(id);
  return events ? PermissionStats(*events) : PermissionStats();
}

AppModel::AllPermissionStats AppModel::countAllPermissions(const SessionStore& store, std::stop_token stop) {
  AllPermissionStats all;
  for (const SessionMeta& meta : store.list()) {
    // Looked at between sessions, so a stop gives the totals counted so far.
    if (stop.stop_requested()) break;
    auto events = store.read(meta.id);
    if (!events) continue;
    // A session is counted only if its events raise the total: going from 7 to 9 adds one to
    // `sessions`, staying at 7 adds none.
    const std::int64_t before = records(all.stats);
    all.stats.add(*events);
    if (records(all.stats) != before) ++all.sessions;
  }
  return all;
}

// The id is taken by value because the coroutine can outlive the caller's argument.
QCoro::Task<PermissionStats> AppModel::permissionStats(std::string id, std::stop_token stop) {
  QUV_REQUIRE_MAIN_THREAD();
  // The job owns its store, gate and id, so on the worker it does not reach into the model. The
  // gate, when set, runs there before the read.
  auto count = [store = s_.workspace->store(), gate = s_.readGate, id](std::stop_token) {
    if (gate) gate(id);
    return countPermissions(store, id);
  };
  std::optional<PermissionStats> counted = co_await onWorker(*env_.workers, this, std::move(count), std::move(stop));
  co_return counted.value_or(PermissionStats());
}

QCoro::Task<AppModel::AllPermissionStats> AppModel::allPermissionStats() {
  QUV_REQUIRE_MAIN_THREAD();
  auto count = [store = s_.workspace->store()](std::stop_token stop) { return countAllPermissions(store, stop); };
  std::optional<AllPermissionStats> counted = co_await onWorker(*env_.workers, this, std::move(count));
  // When the worker gives no result, the caller gets empty statistics.
  co_return counted.value_or(AllPermissionStats());
}

}  // namespace quv::app
