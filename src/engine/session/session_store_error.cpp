/*
 * Turns a session store failure into text by visiting its variant with one overload per case, so a
 * case added without an overload here does not compile. Decoding and file failures pass on the
 * text they already carry.
 */
#include "engine/session/session_store_error.h"

#include <fmt/format.h>

namespace quv {

std::string SessionStoreError::describe() const {
  struct Visitor {
    std::string operator()(const NotFound& e) const { return fmt::format("session {} not found", e.id); }
    std::string operator()(const MissingHeader& e) const {
      return fmt::format("session {} has no transcript header", e.id);
    }
    std::string operator()(const UnsupportedFormat& e) const {
      return fmt::format("transcript format {} is newer than this version reads", e.version);
    }
    std::string operator()(const Decoding& e) const { return e.message; }
    std::string operator()(const File& e) const { return e.error.describe(); }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace quv
