/*
 * Turns the link's state into one line of text, with the session count set between two pieces when
 * connected; what is neither connected nor off reads as no host.
 */
#include "core/remote/remote_status_text.h"

namespace quv {

std::string RemoteStatusText::line(const RemoteLinkState& state) {
  if (const auto* connected = std::get_if<RemoteLinkState::Connected>(&state.value)) {
    return std::string(remote_texts::connectedPrefix) + std::to_string(connected->sessions) +
           std::string(remote_texts::connectedSuffix);
  }
  if (std::holds_alternative<RemoteLinkState::Off>(state.value)) return std::string(remote_texts::off);
  return std::string(remote_texts::noHost);
}

}  // namespace quv
