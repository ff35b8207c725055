// The dispatch chip of the status bar: this session's name, the state of its presence heartbeat and the
// unread requests, with the tooltip that gives its full address.
#pragma once

#include <cstdint>
#include <string>

#include "engine/dispatch/dispatch_names.h"

namespace quv {

enum class DispatchLink { connecting, online, offline };

struct DispatchStatus {
  std::string text;
  std::string help;

  DispatchStatus() = default;
  DispatchStatus(const DispatchSession& session, DispatchLink link, std::int64_t unread);

  friend bool operator==(const DispatchStatus&, const DispatchStatus&) = default;
};

}  // namespace quv
