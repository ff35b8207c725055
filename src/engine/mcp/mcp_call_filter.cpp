/*
 * Keeps both hooks behind one mutex and hands them out as copies, so a call runs its own copy
 * without the lock while another thread puts in a new one.
 */
#include "engine/mcp/mcp_call_filter.h"

#include <utility>

namespace quv {

MCPCallFilter::MCPCallFilter(RunHook run) : run_(std::move(run)) {}

void MCPCallFilter::set(RunHook run) {
  std::lock_guard g(lock);
  run_.swap(run);  // the old hook is destroyed outside the lock
}

MCPCallFilter::RunHook MCPCallFilter::current() const {
  std::lock_guard g(lock);
  return run_;
}

void MCPCallFilter::setInactive(InactiveHook inactive) {
  std::lock_guard g(lock);
  inactive_.swap(inactive);
}

MCPCallFilter::InactiveHook MCPCallFilter::onInactive() const {
  std::lock_guard g(lock);
  return inactive_;
}

}  // namespace quv
