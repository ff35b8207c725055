#include "engine/dispatch/dispatch_headers.h"

#include <utility>

namespace quv {

void DispatchHeaders::set(std::optional<std::string> id) {
  std::lock_guard guard(lock);
  sessionID_ = std::move(id);
}

void DispatchHeaders::setLocal(std::optional<std::string> id) {
  std::lock_guard guard(lock);
  localID_ = std::move(id);
}

std::optional<std::string> DispatchHeaders::sessionID() const {
  std::lock_guard guard(lock);
  return sessionID_;
}

std::optional<std::string> DispatchHeaders::localID() const {
  std::lock_guard guard(lock);
  return localID_;
}

}  // namespace quv
