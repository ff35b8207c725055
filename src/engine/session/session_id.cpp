#include "engine/session/session_id.h"

namespace quv::sessionid {

bool usable(std::string_view id) {
  if (id.empty() || id.front() == '.') return false;
  return id.find('/') == std::string_view::npos && id.find('\0') == std::string_view::npos;
}

}  // namespace quv::sessionid
