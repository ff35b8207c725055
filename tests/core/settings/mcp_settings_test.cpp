// The MCP settings page's rules: how a command server starts through the user's login shell (exact argv,
// and the real reference server started that way through bash -l), the status and detail lines, the
// add-server form with its argument splitting, and the default servers' states.
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/settings/default_server_state.h"
#include "core/settings/mcp_launch.h"
#include "core/settings/mcp_status_text.h"
#include "engine/json/json_members.h"
#include "engine/mcp/mcp_transports.h"
#include "support/node_peers.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using Kind = MCPServerStatus::Kind;

TEST(MCPLaunch, EnvironmentGetsALocaleOnlyWhenItHasNone) {
  const struct {
    Environment env;
    Environment expected;
  } cases[] = {
      {{{"LC_ALL", "C"}}, {{"LC_ALL", "C"}}},
      {{{"LC_CTYPE", "ko_KR.UTF-8"}, {"LANG", ""}}, {{"LC_CTYPE", "ko_KR.UTF-8"}, {"LANG", ""}}},
      {{{"LANG", ""}}, {{"LANG", "C.UTF-8"}}},
      {{{"LANG", "de_DE.UTF-8"}}, {{"LANG", "de_DE.UTF-8"}}},
      {{{"PATH", "/bin"}, {"LC_ALL", ""}}, {{"PATH", "/bin"}, {"LC_ALL", ""}, {"LANG", "C.UTF-8"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(mcp_launch::environment(c.env), c.expected);
}

TEST(MCPLaunch, ShellChoice) {
  auto only = [](std::string allowed) { return [allowed](const std::string& path) { return path == allowed; }; };
  EXPECT_EQ(mcp_launch::shell({{"SHELL", "/usr/bin/fish"}}, "/bin/sh", only("/usr/bin/fish")), "/usr/bin/fish");
  EXPECT_EQ(mcp_launch::shell({{"SHELL", "/usr/bin/fish"}}, "/bin/sh", only("/bin/sh")), "/bin/sh");
  EXPECT_EQ(mcp_launch::shell({{"SHELL", "zsh"}}, std::nullopt, only("zsh")), "/bin/bash");
  EXPECT_EQ(mcp_launch::shell({}, "bin/sh", only("bin/sh")), "/bin/bash");
  EXPECT_EQ(mcp_launch::shell({}, std::nullopt, only("/bin/sh")), "/bin/bash");
  // The real test: a folder is not an executable file.
  EXPECT_EQ(mcp_launch::shell({{"SHELL", "/tmp"}}, "/bin/sh"), "/bin/sh");
  EXPECT_TRUE(mcp_launch::accountShell().has_value());
}

TEST(MCPLaunch, HookArgvAndEnvironment) {
  const Environment env{{"SHELL", "/bin/bash"}, {"PATH", "/usr/bin:/bin"},
                        {"ANTHROPIC_API_KEY", "sk-1"}, {"OPENAI_API_KEY", "sk-2"}, {"LANG", ""}};
  auto hook = mcp_launch::loginShell(env, std::nullopt, [](const std::string&) { return true; });
  MCPServerConfig config{.name = "fs",
                         .command = "npx",
                         .args = {"-y", "my server", "$(touch p)"},
                         .env = {{"PATH", "/opt/bin"}, {"OPENAI_API_KEY", "passed-on"}}};
  const mcp_transports::Launch launch = hook(config);
  EXPECT_EQ(launch.executable, "/bin/bash");
  EXPECT_EQ(launch.arguments,
            (std::vector<std::string>{"-l", "-c", "exec \"$@\"", "quv-mcp", "npx", "-y", "my server", "$(touch p)"}));
  EXPECT_EQ(launch.environment, (Environment{{"SHELL", "/bin/bash"},
                                             {"PATH", "/opt/bin"},
                                             {"LANG", "C.UTF-8"},
                                             {"OPENAI_API_KEY", "passed-on"}}));
}

JSONValue message(int id, std::string method, JSONValue params = JSONObject{}) {
  return JSONObject{{"jsonrpc", "2.0"}, {"id", JSONValue(double(id))}, {"method", std::move(method)},
                    {"params", std::move(params)}};
}

// The reference server started by the hook through a real bash -l whose profile greets on standard output.
TEST(MCPLaunch, TheReferenceServerRunsThroughTheLoginShell) {
  const fs::path server = test::peersFolder() / "node_modules/@modelcontextprotocol/server-everything/dist/index.js";
  if (!fs::exists(server)) GTEST_SKIP() << "server-everything is not installed (scripts/test-peers installs it)";
  std::string node;
  for (const char* candidate : {"/usr/bin/node", "/usr/local/bin/node"}) {
    if (::access(candidate, X_OK) == 0) node = candidate;
  }
  ASSERT_FALSE(node.empty());
  test::TempDir home;
  home.write(".bash_profile", "echo 'Welcome back!'\nexport FROM_PROFILE=yes\n");
  const Environment env{{"HOME", home.path().string()}, {"SHELL", "/bin/bash"}, {"PATH", "/usr/bin:/bin"},
                        {"ANTHROPIC_API_KEY", "sk-ant-not-for-servers"}, {"QUV_CODEX_OLLAMA_KEY", "sk-codex"}};
  auto open = mcp_transports::opener({.launch = mcp_launch::loginShell(env, std::nullopt),
                                      .directory = test::peersFolder()});
  auto transport = open(MCPServerConfig{.name = "everything", .command = node, .args = {server.string(), "stdio"},
                                        .env = {{"X_SETTING", "1"}}});
  ASSERT_TRUE(transport) << transport.error().describe();
  auto hello = (*transport)->request(message(1, "initialize",
                                             JSONObject{{"protocolVersion", "2025-06-18"},
                                                        {"capabilities", JSONObject{}},
                                                        {"clientInfo", JSONObject{{"name", "quv"}, {"version", "1"}}}}));
  ASSERT_TRUE(hello) << hello.error().describe();
  (*transport)->setProtocolVersion("2025-06-18");
  ASSERT_TRUE((*transport)->notify(JSONObject{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}));
  auto list = (*transport)->request(message(2, "tools/list"));
  ASSERT_TRUE(list) << list.error().describe();
  const JSONArray* tools = list->find("result")->find("tools")->asArray();
  ASSERT_NE(tools, nullptr);
  bool hasGetEnv = false;
  for (const auto& tool : *tools) hasGetEnv = hasGetEnv || json_members::stringMember(tool, "name") == "get-env";
  ASSERT_TRUE(hasGetEnv);

  auto got = (*transport)->request(message(3, "tools/call", JSONObject{{"name", "get-env"}, {"arguments", JSONObject{}}}));
  ASSERT_TRUE(got) << got.error().describe();
  const JSONArray* content = got->find("result")->find("content")->asArray();
  ASSERT_TRUE(content && !content->empty());
  auto seen = JSONValue::parse(*json_members::stringMember((*content)[0], "text"));
  ASSERT_TRUE(seen);
  EXPECT_FALSE(seen->find("ANTHROPIC_API_KEY"));
  EXPECT_FALSE(seen->find("QUV_CODEX_OLLAMA_KEY"));
  EXPECT_EQ(seen->find("X_SETTING")->stringValue(), "1");
  EXPECT_EQ(seen->find("FROM_PROFILE")->stringValue(), "yes");  // the login shell read the profile
  EXPECT_EQ(seen->find("LANG")->stringValue(), "C.UTF-8");
  (*transport)->close();
}

TEST(MCPStatusText, StateLines) {
  auto status = [](MCPServerStatus::State state, std::vector<std::string> tools = {}) {
    return MCPServerStatus{.name = "s", .state = std::move(state), .tools = std::move(tools)};
  };
  using S = MCPServerStatus::State;
  const struct {
    MCPServerStatus status;
    bool clientServer, contract;
    std::string line;
  } cases[] = {
      {status(S::connecting()), false, false, "연결 중…"},
      {status(S::connecting()), false, true, "연결 중…"},
      {status(S::connected()), false, false, "연결됨 · 도구 없음"},
      {status(S::connected(), {"a", "b", "c"}), false, true, "연결됨 · 도구 3개"},
      {status(S::notSignedIn()), true, false, "이 서버에 로그인하면 연결됩니다 (quv 로그인이 있어야 로그인 서버를 압니다)"},
      {status(S::notSignedIn()), false, false, "quv에 로그인하면 연결됩니다"},
      {status(S::notSignedIn()), true, true, "quv에 로그인해야 사용할 수 있습니다. 로그인하기 전에는 서버를 부르지 않습니다"},
      {status(S::failed("HTTP 401 unauthorized")), false, true, "서버가 로그인 정보를 받아 주지 않았습니다. 다시 로그인해 주세요"},
      {status(S::failed("HTTP 401 unauthorized")), false, false, "연결 실패: HTTP 401 unauthorized"},
      {status(S::failed("HTTP 500")), false, true, "서버에 연결할 수 없습니다. 잠시 뒤 다시 시도합니다"},
  };
  for (const auto& c : cases) EXPECT_EQ(mcp_status_text::state(c.status, c.clientServer, c.contract), c.line);
  EXPECT_TRUE(mcp_status_text::isProblem(status(S::failed("x"))));
  EXPECT_FALSE(mcp_status_text::isProblem(status(S::notSignedIn())));
}

TEST(MCPStatusText, DetailLinesAndNotes) {
  EXPECT_EQ(mcp_status_text::detail(MCPServerConfig{.name = "rag", .url = "https://r"}, true),
            "HTTP · 로그인 기본 서버 · quv 로그인 사용");
  EXPECT_EQ(mcp_status_text::detail(MCPServerConfig{.name = "fs", .command = "npx", .args = {"-y", "a b"}}, false),
            "stdio · npx -y a b");
  EXPECT_EQ(mcp_status_text::detail(MCPServerConfig{.name = "h", .url = "https://h.test/mcp", .auth = "org"}, false),
            "HTTP · https://h.test/mcp · quv 로그인 사용");
  EXPECT_EQ(mcp_status_text::detail(MCPServerConfig{.name = "h", .url = "https://h.test/mcp"}, false),
            "HTTP · https://h.test/mcp");
  EXPECT_TRUE(std::string_view(mcp_status_text::projectNote).ends_with("고치려면 그 파일을 고친 뒤 \"설정 다시 읽기\"를 누르세요."));
}

TEST(MCPStatusText, SplitArguments) {
  const struct {
    std::string line;
    std::vector<std::string> args;
  } cases[] = {
      {"-y  \"my server\"  'a b'c  \"\"", {"-y", "my server", "a bc", ""}},
      {"", {}},
      {" \t ", {}},
      {"a\tb", {"a", "b"}},
      {"'it\"s' \"it's\"", {"it\"s", "it's"}},
      {"x\"unclosed rest", {"xunclosed rest"}},
      {"''", {""}},
      {"a\nb c", {"a\nb", "c"}},
      {"back\\ slash", {"back\\", "slash"}},
      {"한국어 '인자 하나'", {"한국어", "인자 하나"}},
  };
  for (const auto& c : cases) EXPECT_EQ(mcp_status_text::splitArguments(c.line), c.args) << c.line;
}

TEST(MCPStatusText, NewServer) {
  const std::vector<MCPServerConfig> existing{MCPServerConfig{.name = "taken", .command = "x"}};
  auto made = mcp_status_text::newServer("  fs\t", false, " npx ", "-y \"a b\"", true, true, existing);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(*made, (MCPServerConfig{.name = "fs", .command = "npx", .args = {"-y", "a b"}}));

  auto http = mcp_status_text::newServer("web", true, "HTTPS://Example.com/mcp", "", true, false, existing);
  ASSERT_TRUE(http) << http.error().message;
  EXPECT_EQ(*http, (MCPServerConfig{.name = "web", .url = "HTTPS://Example.com/mcp", .auth = "org"}));

  const std::string notHTTP = "주소는 http:// 또는 https://로 시작해야 합니다";
  EXPECT_EQ(mcp_status_text::newServer("f", true, "ftp://example.com/x", "", false, false, existing).error().message,
            notHTTP);
  EXPECT_EQ(mcp_status_text::newServer("f", true, "example.com/mcp", "", false, false, existing).error().message, notHTTP);
  // The parser's own rules come first and unchanged.
  auto clash = mcp_status_text::newServer("taken", false, "y", "", false, false, existing);
  ASSERT_FALSE(clash);
  auto parsed = mcp_config::parse(JSONValue(JSONArray{MCPServerConfig{.name = "taken", .command = "y"}.json(),
                                                      existing[0].json()}));
  ASSERT_FALSE(parsed);
  EXPECT_EQ(clash.error(), parsed.error());
  // The sign-in is not sent in the clear to another machine.
  auto clear = mcp_status_text::newServer("c", true, "http://example.com/mcp", "", true, false, existing);
  ASSERT_FALSE(clear);
  EXPECT_NE(clear.error().message.find("needs an https url"), std::string::npos) << clear.error().message;
  EXPECT_TRUE(mcp_status_text::newServer("c", true, "http://127.0.0.1:9/mcp", "", true, false, existing));
}

TEST(DefaultServerState, States) {
  using D = DefaultServerState;
  using S = MCPServerStatus::State;
  auto of = [](S state) { return default_server_state::of(MCPServerStatus{.name = "rag", .state = std::move(state)}); };
  EXPECT_EQ(default_server_state::of(std::nullopt), D::notConfigured);
  EXPECT_EQ(of(S::connecting()), std::nullopt);
  EXPECT_EQ(of(S::connected()), D::ready);
  EXPECT_EQ(of(S::notSignedIn()), D::signInRequired);
  EXPECT_EQ(of(S::failed("HTTP 401")), D::tokenRejected);
  EXPECT_EQ(of(S::failed("HTTP 4011")), D::tokenRejected);
  EXPECT_EQ(of(S::failed("http 401")), D::unavailable);
  for (D state : default_server_state::allCases) {
    EXPECT_EQ(default_server_state::fromRaw(default_server_state::rawValue(state)), state);
  }
  EXPECT_EQ(default_server_state::rawValue(D::signInRequired), "sign_in_required");
  EXPECT_EQ(default_server_state::fromRaw("Ready"), std::nullopt);
  EXPECT_EQ(default_server_state::text(D::notConfigured), "서버 주소가 설정되지 않아 사용하지 않습니다");
}

}  // namespace
}  // namespace quv
