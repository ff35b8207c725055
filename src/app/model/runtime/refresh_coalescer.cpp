/*
 * Changes gather in a pending list behind one posted flush, which empties the list and emits it as
 * a single signal.
 */
#include "app/model/runtime/refresh_coalescer.h"

#include <algorithm>
#include <utility>

#include "app/model/runtime/main_thread.h"

namespace quv::app {

void RefreshCoalescer::watch(const Publisher& publisher) {
  connect(&publisher, &Publisher::changed, this, &RefreshCoalescer::mark);
}

void RefreshCoalescer::mark(const Field& field) {
  QUV_REQUIRE_MAIN_THREAD();
  if (std::find(pending_.begin(), pending_.end(), field) == pending_.end()) pending_.push_back(field);
  if (scheduled_) return;
  scheduled_ = true;
  postToMain(this, [this] { flush(); });
}

void RefreshCoalescer::flush() {
  // Flag and list are reset before the emit, so a mark made by a slot starts a new flush.
  scheduled_ = false;
  auto fields = std::exchange(pending_, {});
  if (!fields.empty()) emit refresh(fields);
}

}  // namespace quv::app
