#include "engine/mcp/mcp_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

const std::string pin = std::string(43, 'A') + "=";  // 32 zero bytes

JSONValue parsed(std::string_view text) {
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : JSONValue();
}

// The message of parsing a "mcp_servers" value written as JSON text, or "accepted".
std::string outcome(std::string_view text) {
  auto servers = mcp_config::parse(parsed(text));
  return servers ? "accepted" : servers.error().message;
}

std::string withPin(std::string_view before, std::string_view pinText, std::string_view after = "") {
  return std::string(before) + R"("tls_pin_sha256":")" + std::string(pinText) + "\"" + std::string(after);
}

TEST(MCPConfigParse, GivesTheExactTextOfEachMistake) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"name":"a"})", R"(mcp: "mcp_servers" must be a list of server objects)"},
      {R"("servers")", R"(mcp: "mcp_servers" must be a list of server objects)"},
      {"3", R"(mcp: "mcp_servers" must be a list of server objects)"},
      {"true", R"(mcp: "mcp_servers" must be a list of server objects)"},
      {R"([{"name":"a","url":"https://h"},"b"])", "mcp: mcp_servers[1] must be an object"},
      {withPin(R"([{"name":"p","url":"https://h",)", std::string(42, 'A') + "=", "}]"),
       R"(mcp: server "p": "tls_pin_sha256" must be the SHA-256 of the server certificate's public key as standard base64 (44 characters))"},
      {withPin("[{", pin.substr(1) + "AA", "}]"),  // 45 characters, and no name read yet
       R"(mcp: server "": "tls_pin_sha256" must be the SHA-256 of the server certificate's public key as standard base64 (44 characters))"},
      {withPin(R"([{"name":"p",)", std::string(44, '!'), "}]"),
       R"(mcp: server "p": "tls_pin_sha256" must be the SHA-256 of the server certificate's public key as standard base64 (44 characters))"},
      {withPin(R"([{"name":"p",)", std::string(44, 'A'), "}]"),  // 33 bytes
       R"(mcp: server "p": "tls_pin_sha256" must be the SHA-256 of the server certificate's public key as standard base64 (44 characters))"},
      {R"([{"name":"p","tls_pin_sha256":null}])",
       R"(mcp: server "p": "tls_pin_sha256" must be the SHA-256 of the server certificate's public key as standard base64 (44 characters))"},
      {R"([{"auth_client_id":"-x","url":"https://h"}])",
       R"(mcp: server "": "auth_client_id" must be letters, digits, ".", "_" or "-" (64 characters at most, the first a letter or digit))"},
      {R"([{"name":"c","auth_client_id":")" + std::string(65, 'c') + R"("}])",
       R"(mcp: server "c": "auth_client_id" must be letters, digits, ".", "_" or "-" (64 characters at most, the first a letter or digit))"},
      {R"([{"name":"c","auth_client_id":"a b"}])",
       R"(mcp: server "c": "auth_client_id" must be letters, digits, ".", "_" or "-" (64 characters at most, the first a letter or digit))"},
      {R"([{"disabled":"yes"}])", R"(mcp: mcp_servers[0]: "disabled" must be true or false)"},
      {R"([{"name":"d","url":"https://h","dispatch":1}])", R"(mcp: mcp_servers[0]: "dispatch" must be true or false)"},
      {R"([{"url":"https://h"}])", "mcp: mcp_servers[0] has no name"},
      {R"([{"name":7,"url":"https://h"}])", "mcp: mcp_servers[0] has no name"},
      {R"([{"name":"a","url":"https://h"},{"name":"a","command":"x","disabled":true}])",
       R"(mcp: duplicate server name "a")"},
      {R"([{"name":"a__b","url":"https://h"}])",
       R"(mcp: server name "a__b" must not contain "__" or end with "_" (characters other than letters, digits, _ and - count as _): its tool names would be ambiguous)"},
      {R"([{"name":"off","disabled":true,"url":"https://h"}])",
       R"(mcp: server "off": a "disabled" entry takes only "name" and "disabled")"},
      {R"([{"name":"both","command":"x","url":"https://h"}])",
       R"(mcp: server "both" needs exactly one of command (stdio) or url (http))"},
      {R"([{"name":"neither"}])", R"(mcp: server "neither" needs exactly one of command (stdio) or url (http))"},
      {R"([{"name":"s","url":"https://h","auth":"ORG"}])", R"(mcp: server "s": "auth" must be "org")"},
      {R"([{"name":"s","command":"x","auth":"org"}])",
       R"(mcp: server "s": "auth" is for http (url) servers, not stdio (command))"},
      {R"([{"name":"s","url":"https://h","auth":"org","headers":{"authorization":"Bearer t"}}])",
       R"(mcp: server "s": set either "auth" or an Authorization header, not both)"},
      {R"([{"name":"s","url":"not a url","auth":"org"}])", R"(mcp: server "s": invalid url)"},
      {R"([{"name":"s","url":"file:///tmp/mcp","auth":"org"}])", R"(mcp: server "s": invalid url)"},
      {R"([{"name":"s","url":"mcp.example.com/mcp","auth":"org"}])", R"(mcp: server "s": invalid url)"},
      {R"([{"name":"s","url":"http://mcp.example.com/mcp","auth":"org"}])",
       R"(mcp: server "s": "auth" needs an https url (http only to localhost) so the sign-in is not sent in the clear)"},
      {R"([{"name":"s","url":"ftp://mcp.example.com/mcp","auth":"org"}])",
       R"(mcp: server "s": "auth" needs an https url (http only to localhost) so the sign-in is not sent in the clear)"},
      {R"([{"name":"c","url":"https://h","auth_client_id":"client-1"}])",
       R"(mcp: server "c": "auth_client_id" needs "auth": "org")"},
      {R"([{"name":"c","url":"https://h","auth":"org","dispatch":true,"auth_client_id":"client-1"}])",
       R"(mcp: server "c": "auth_client_id" cannot be used with "dispatch": true (quv-dispatch knows the user by the quv sign-in))"},
      {R"([{"name":"d","url":"https://h","dispatch":true}])",
       R"(mcp: server "d": "dispatch" needs "auth": "org" (quv-dispatch knows the user by the quv sign-in))"},
      {withPin(R"([{"name":"p","command":"srv",)", pin, "}]"),
       R"(mcp: server "p": "tls_pin_sha256" is for http (url) servers, not stdio (command))"},
      {withPin(R"([{"name":"p","url":"http://h/mcp",)", pin, "}]"),
       R"(mcp: server "p": "tls_pin_sha256" needs an https url)"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(outcome(text), message) << text;
}

TEST(MCPConfigParse, TheNameRules) {
  const std::pair<std::string, bool> cases[] = {
      {"a.b", true},
      {"a-b", true},
      {"a b", true},
      {"caf\xC3\xA9s", true},  // a non-ASCII letter between letters
      {"a__b", false},
      {"a._b", false},
      {"a_.b", false},
      {"a..b", false},
      {"a.", false},
      {"a_", false},
      {"a ", false},
      {"caf\xC3\xA9", false},  // ends in a non-ASCII letter
      {std::string(500, 'n'), true},
  };
  for (const auto& [name, accepted] : cases) {
    EXPECT_EQ(outcome(R"([{"name":")" + name + R"(","url":"https://h"}])") == "accepted", accepted) << name;
  }
  // Their tool names may collide; the manager settles that.
  EXPECT_EQ(outcome(R"([{"name":"a.b","url":"https://h"},{"name":"a_b","url":"https://h"}])"), "accepted");
  // Names are compared as texts: a precomposed and a decomposed é are one name.
  EXPECT_EQ(outcome(R"([{"name":"caf\u00e9s","url":"https://h"},{"name":"cafe\u0301s","url":"https://h"}])"),
            "mcp: duplicate server name \"cafe\xCC\x81s\"");
}

TEST(MCPConfigParse, AuthIsTheTextOrgAndNeverAnythingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("")", R"(mcp: server "s": "auth" must be "org")"},
      {"null", R"(mcp: server "s": "auth" must be "org")"},
      {"1", R"(mcp: server "s": "auth" must be "org")"},
      {"true", R"(mcp: server "s": "auth" must be "org")"},
      {R"(["org"])", R"(mcp: server "s": "auth" must be "org")"},
      {R"({"org":1})", R"(mcp: server "s": "auth" must be "org")"},
      {R"("org")", "accepted"},
  };
  for (const auto& [auth, expected] : cases) {
    EXPECT_EQ(outcome(R"([{"name":"s","url":"https://h","auth":)" + auth + "}]"), expected) << auth;
  }
}

TEST(MCPConfigParse, SignInOverPlainHTTPOnlyToThisMachine) {
  const std::pair<std::string, bool> cases[] = {
      {"http://127.0.0.1:8080/mcp", true},
      {"http://127.9.9.9/mcp", true},
      {"http://LOCALHOST:3000/mcp", true},
      {"http://[::1]:3000/mcp", true},
      {"HTTP://localhost/mcp", true},
      {"https://mcp.example.com/mcp", true},
      {"HTTPS://mcp.example.com/mcp", true},
      {"http://127.evil.example/mcp", false},
      {"http://localhost.evil.example/mcp", false},
      {"http://128.0.0.1/mcp", false},
      {"http://[::2]/mcp", false},
      {"http://mcp.example.com/mcp", false},
  };
  for (const auto& [url, accepted] : cases) {
    const std::string got = outcome(R"([{"name":"s","auth":"org","url":")" + url + R"("}])");
    if (accepted) {
      EXPECT_EQ(got, "accepted") << url;
    } else {
      EXPECT_EQ(
          got,
          R"(mcp: server "s": "auth" needs an https url (http only to localhost) so the sign-in is not sent in the clear)")
          << url;
    }
  }
}

TEST(MCPConfigParse, AbsentNullAndEmptyGiveNoServersAndNothingPartialIsReturned) {
  EXPECT_EQ(mcp_config::parse(std::nullopt)->size(), 0u);
  EXPECT_EQ(mcp_config::parse(JSONValue())->size(), 0u);
  EXPECT_EQ(mcp_config::parse(parsed("[]"))->size(), 0u);
  // The first mistake ends the parse, whatever came before it or after it.
  EXPECT_EQ(outcome(R"([{"name":"ok","url":"https://h"},{"name":"bad"},{"name":"x__"}])"),
            R"(mcp: server "bad" needs exactly one of command (stdio) or url (http))");
}

TEST(MCPConfigParse, ReadsEachKeyAndDropsOnlyMistypedInnerValues) {
  auto servers = mcp_config::parse(parsed(R"([
    {"name":"files","command":"npx","args":["-y",3,"server"],"env":{"ROOT":"/w","N":2},"timeout":9,"extra":1},
    {"name":"web","url":"https://mcp.example.com/mcp","headers":{"X-A":"1","X-B":false},"auth":"org",
     "dispatch":true,"tls_pin_sha256":")" +
                                          pin + R"(","disabled":false},
    {"name":"tool","url":"https://h/mcp","auth":"org","auth_client_id":"client.1_a-b"},
    {"name":"off","disabled":true}
  ])"));
  ASSERT_TRUE(servers) << servers.error().message;
  ASSERT_EQ(servers->size(), 4u);
  const MCPServerConfig& files = (*servers)[0];
  EXPECT_EQ(files.args, (std::vector<std::string>{"-y", "server"}));
  EXPECT_EQ(files.env, (std::map<std::string, std::string>{{"ROOT", "/w"}}));
  EXPECT_EQ(files.timeout, std::nullopt);  // "timeout" is no settings key
  EXPECT_EQ(files.transport(), MCPServerConfig::Transport::stdio);
  EXPECT_FALSE(files.usesSignIn());
  const MCPServerConfig& web = (*servers)[1];
  EXPECT_EQ(web.headers, (std::map<std::string, std::string>{{"X-A", "1"}}));
  EXPECT_EQ(web.transport(), MCPServerConfig::Transport::http);
  EXPECT_TRUE(web.usesSignIn());
  EXPECT_TRUE(web.dispatch);
  EXPECT_EQ(web.tlsPin, pin);
  EXPECT_FALSE(web.usesClientToken());
  EXPECT_TRUE((*servers)[2].usesClientToken());
  EXPECT_EQ((*servers)[3], (MCPServerConfig{.name = "off", .disabled = true}));
  EXPECT_EQ((*servers)[3].transport(), MCPServerConfig::Transport::http);
}

TEST(MCPConfigParse, EveryAcceptedElementComesBackFromItsSettingsObject) {
  const std::string elements[] = {
      R"({"name":"files","command":"npx","args":["-y","server"],"env":{"ROOT":"/w"}})",
      R"({"name":"bare","command":"srv"})",
      R"({"name":"web","url":"https://mcp.example.com/mcp","headers":{"X-A":"1"}})",
      R"({"name":"plain","url":"http://anywhere.example/mcp"})",
      R"({"name":"org","url":"http://[::1]:8080/mcp","auth":"org","dispatch":true})",
      R"({"name":"pinned","url":"https://h/mcp","tls_pin_sha256":")" + pin + R"("})",
      R"({"name":"client","url":"https://h/mcp","auth":"org","auth_client_id":"c1"})",
      R"({"name":"off","disabled":true})",
      R"({"name":"on","command":"x","disabled":false})",
      R"({"name":"caf\u00e9s x","url":"https://h"})",
      // Members the other kind of server uses are kept too (the fuzzer's find: a URL server's "env").
      R"({"name":"web-env","url":"https://h/mcp","env":{"K":"v"},"args":["a"]})",
      R"({"name":"stdio-headers","command":"srv","headers":{"X-A":"1"}})",
  };
  for (const auto& element : elements) {
    auto first = mcp_config::parse(parsed("[" + element + "]"));
    ASSERT_TRUE(first) << element << ": " << first.error().message;
    const JSONValue written = first->front().json();
    auto again = mcp_config::parse(JSONValue(JSONArray{written}));
    ASSERT_TRUE(again) << written.jsonString() << ": " << again.error().message;
    EXPECT_EQ(again->front(), first->front()) << written.jsonString();
  }
  // What is written, key by key.
  MCPServerConfig stdio{.name = "s", .command = "c", .url = "ignored", .headers = {{"H", "v"}}, .dispatch = true};
  EXPECT_EQ(stdio.json().jsonString(), R"({"command":"c","dispatch":true,"headers":{"H":"v"},"name":"s"})");
  MCPServerConfig http{.name = "h", .args = {"kept"}};
  http.local = true;
  http.timeout = 3;
  EXPECT_EQ(http.json().jsonString(), R"({"args":["kept"],"name":"h","url":""})");
  MCPServerConfig off{.name = "o", .command = "c", .auth = "org", .disabled = true};
  EXPECT_EQ(off.json().jsonString(), R"({"disabled":true,"name":"o"})");
}

TEST(MCPServerConfig, EqualityIgnoresOnlyTheDefaultMark) {
  MCPServerConfig a{.name = "a", .url = "https://h"};
  MCPServerConfig b = a;
  b.defaultMark.on = true;
  EXPECT_EQ(a, b);
  b.timeout = 3;
  EXPECT_NE(a, b);
  a.timeout = 3.0;
  EXPECT_EQ(a, b);
  b.local = true;
  EXPECT_NE(a, b);
}

TEST(MCPServerConfig, ClientIdentifiers) {
  const std::pair<std::string, bool> cases[] = {
      {"client", true},
      {"9.a_b-c", true},
      {std::string(64, 'c'), true},
      {std::string(65, 'c'), false},
      {"", false},
      {"-c", false},
      {".c", false},
      {"_c", false},
      {"a b", false},
      {"a\r\nb", false},
      {"a\nb", false},
      {"caf\xC3\xA9", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(MCPServerConfig::isValidClientID(text), valid) << text;
}

TEST(MCPConfigToolName, PrefixesAndSanitizesBothNames) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"my.files", "read file", "mcp__my_files__read_file"},
      {"files", "list-dir", "mcp__files__list-dir"},
      {"files", "a.b c", "mcp__files__a_b_c"},
      {"files", "already__split", "mcp__files__already__split"},
      {"caf\xC3\xA9s", "t", "mcp__caf_s__t"},
  };
  for (const auto& [server, tool, name] : cases) EXPECT_EQ(mcp_config::toolName(server, tool), name);
}

}  // namespace
}  // namespace quv
