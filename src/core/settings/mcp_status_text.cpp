/*
 * Produces the lines of the MCP settings page and turns the add-server form into a server setting.
 * state() and detail() each map their input to one line of text. newServer() trims the fields,
 * splits the arguments with splitArguments(), has the new setting checked together with the
 * existing ones and then checks an HTTP address itself. The setting is returned to the caller, and
 * nothing is stored here.
 */
#include "core/settings/mcp_status_text.h"

#include <optional>

#include "core/settings/default_server_state.h"
#include "engine/net/strict_url.h"

namespace quv::mcp_status_text {

// The extern declarations in the header give these constants external linkage; a const at
// namespace scope would otherwise be local to this file.
const std::string_view managedNote =
    "조직의 관리자 설정이 MCP 서버 목록을 정했습니다. 이 목록이 설정 파일의 목록과 프로젝트 폴더의 목록 대신 "
    "쓰이고, 여기서 추가·지울 수 없습니다. 로그인 기본 서버는 함께 씁니다.";
const std::string_view projectNote =
    "이 폴더의 .quv/config.json·config.local.json에 적힌 목록입니다. 이 폴더의 세션은 위 목록 대신 이것을 쓰고, "
    "로그인 기본 서버는 함께 씁니다. 고치려면 그 파일을 고친 뒤 \"설정 다시 읽기\"를 누르세요.";
const std::string_view addressNotHTTP = "주소는 http:// 또는 https://로 시작해야 합니다";

namespace {

// The result is a view into the caller's text, so it must be copied before that text goes away, as
// newServer() does.
std::string_view trimBlanksAndTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string state(const MCPServerStatus& status, bool clientServer, bool contract) {
  using K = MCPServerStatus::Kind;
  switch (status.state.kind) {
    case K::connecting:
      return "연결 중…";
    case K::connected:
      if (status.tools.empty()) return "연결됨 · 도구 없음";
      return "연결됨 · 도구 " + std::to_string(status.tools.size()) + "개";
    case K::notSignedIn:
      // Tested before clientServer, so the default server keeps its fixed wording even when both
      // flags are set.
      if (contract) return std::string(default_server_state::text(DefaultServerState::signInRequired));
      return clientServer ? "이 서버에 로그인하면 연결됩니다 (quv 로그인이 있어야 로그인 서버를 압니다)"
                          : "quv에 로그인하면 연결됩니다";
    case K::failed:
      if (!contract) return "연결 실패: " + status.state.text;
      // The failure text itself is not shown for the default server; only its "HTTP 401" prefix
      // matters, so rewording that text where it is made would change the state shown.
      return std::string(default_server_state::text(status.state.text.starts_with("HTTP 401")
                                                        ? DefaultServerState::tokenRejected
                                                        : DefaultServerState::unavailable));
  }
  return {};
}

std::string detail(const MCPServerConfig& config, bool builtIn) {
  if (builtIn) return "HTTP · 로그인 기본 서버 · quv 로그인 사용";
  if (!config.command.empty()) {
    std::string line = "stdio · " + config.command;
    // Arguments are joined without quotes, for display only: an argument "a b" looks like two, and
    // the line cannot be split back reliably.
    for (const std::string& arg : config.args) line += " " + arg;
    return line;
  }
  std::string line = "HTTP · " + config.url;
  if (config.usesSignIn()) line += " · quv 로그인 사용";
  return line;
}

bool isProblem(const MCPServerStatus& status) { return status.state.kind == MCPServerStatus::Kind::failed; }

std::vector<std::string> splitArguments(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  // Remembers that the current argument had a quoted part, so that "" still counts as an argument
  // although no character was collected.
  bool quoted = false;
  std::optional<char> quote;
  for (char c : text) {
    if (quote) {
      if (c == *quote) {
        quote.reset();
      } else {
        current.push_back(c);
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      quoted = true;
    } else if (c == ' ' || c == '\t') {
      // Runs of blanks add nothing, because after the first one the argument is empty and
      // unquoted. The line a "" 'b c'd gives three arguments: a, an empty one, and b cd.
      if (!current.empty() || quoted) out.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it must be cleared before it collects the
      // next argument.
      current.clear();
      quoted = false;
    } else {
      current.push_back(c);
    }
  }
  // The last argument has no separator after it, and one with an unclosed quote also ends here.
  if (!current.empty() || quoted) out.push_back(std::move(current));
  return out;
}

std::expected<MCPServerConfig, MCPConfigError> newServer(std::string_view name, bool isHTTP, std::string_view address,
                                                         std::string_view arguments, bool signIn, bool dispatch,
                                                         const std::vector<MCPServerConfig>& existing) {
  MCPServerConfig config;
  config.name = std::string(trimBlanksAndTabs(name));
  const std::string trimmedAddress(trimBlanksAndTabs(address));
  // The form's other fields are ignored by kind: arguments for an HTTP server, signIn and dispatch
  // for a command server.
  if (isHTTP) {
    config.url = trimmedAddress;
    if (signIn) config.auth = std::string(MCPServerConfig::authOrg);
    config.dispatch = dispatch;
  } else {
    config.command = trimmedAddress;
    config.args = splitArguments(arguments);
  }
  // Parsing the new entry and the existing ones as one array lets the parser see clashes between
  // them. Only its error is used: the setting returned is the one built above, and an error caused
  // by an existing entry refuses the new one too.
  JSONArray all{config.json()};
  for (const MCPServerConfig& server : existing) all.push_back(server.json());
  if (auto parsed = mcp_config::parse(JSONValue(std::move(all))); !parsed) return std::unexpected(parsed.error());
  if (isHTTP) {
    const auto parts = strict_url::parse(config.url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https") || parts->host.empty()) {
      return std::unexpected(MCPConfigError{std::string(addressNotHTTP)});
    }
  }
  return config;
}

}  // namespace quv::mcp_status_text
