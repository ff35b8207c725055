// RemoteStatusText: the remote link's status line and the explanation under its switch in the settings.
#pragma once

#include <string>
#include <string_view>

#include "core/remote/remote_link_state.h"
#include "core/remote/remote_texts.h"

namespace quv {

struct RemoteStatusText {
  static std::string line(const RemoteLinkState& state);
  static constexpr std::string_view note = remote_texts::note;
};

}  // namespace quv
