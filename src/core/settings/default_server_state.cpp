/*
 * Turns an MCP server's live status into one of five settings-page states, and each state into a
 * stored name and a Korean line. of makes the choice, while rawValue and fromRaw are inverses over
 * allCases.
 */
#include "core/settings/default_server_state.h"

namespace quv::default_server_state {

std::string_view rawValue(DefaultServerState state) {
  switch (state) {
    case DefaultServerState::ready: return "ready";
    case DefaultServerState::notConfigured: return "not_configured";
    case DefaultServerState::signInRequired: return "sign_in_required";
    case DefaultServerState::tokenRejected: return "token_rejected";
    case DefaultServerState::unavailable: return "unavailable";
  }
  // Reached only for a value outside the enumerators; without a default label the compiler can
  // warn when a new state lacks a case.
  return "unavailable";
}

std::optional<DefaultServerState> fromRaw(std::string_view value) {
  // A state left out of allCases could be written by rawValue but not read back here.
  for (DefaultServerState state : allCases) {
    if (rawValue(state) == value) return state;
  }
  return std::nullopt;
}

std::string_view text(DefaultServerState state) {
  switch (state) {
    case DefaultServerState::ready: return "연결됨";
    case DefaultServerState::notConfigured: return "서버 주소가 설정되지 않아 사용하지 않습니다";
    case DefaultServerState::signInRequired:
      return "quv에 로그인해야 사용할 수 있습니다. 로그인하기 전에는 서버를 부르지 않습니다";
    case DefaultServerState::tokenRejected: return "서버가 로그인 정보를 받아 주지 않았습니다. 다시 로그인해 주세요";
    case DefaultServerState::unavailable: return "서버에 연결할 수 없습니다. 잠시 뒤 다시 시도합니다";
  }
  return "";
}

std::optional<DefaultServerState> of(const std::optional<MCPServerStatus>& status) {
  if (!status) return DefaultServerState::notConfigured;
  using K = MCPServerStatus::Kind;
  switch (status->state.kind) {
    // No answer yet, which differs from having no status at all.
    case K::connecting: return std::nullopt;
    case K::connected: return DefaultServerState::ready;
    case K::notSignedIn: return DefaultServerState::signInRequired;
    case K::failed:
      // The failure text is the only thing that tells the two apart: "HTTP 401 Unauthorized" asks
      // for a new sign-in, "HTTP 503" counts as unavailable.
      return status->state.text.starts_with("HTTP 401") ? DefaultServerState::tokenRejected
                                                        : DefaultServerState::unavailable;
  }
  return std::nullopt;
}

}  // namespace quv::default_server_state
