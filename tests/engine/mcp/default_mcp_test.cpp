#include "engine/mcp/default_mcp.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/mcp/mcp_config.h"
#include "engine/mcp/personal_dispatch.h"

namespace quv {
namespace {

TEST(McpConfigSanitize, MapsEveryScalarOutsideTheToolAlphabetToOneUnderscore) {
  const std::pair<std::string, std::string> cases[] = {
      {"files", "files"},
      {"my.files", "my_files"},
      {"read file", "read_file"},
      {"list-dir_2", "list-dir_2"},
      {"a__b", "a__b"},
      {"caf\xC3\xA9", "caf_"},                     // one precomposed scalar
      {"cafe\xCC\x81", "cafe_"},                   // e and a combining accent: two scalars, the accent mapped
      {"\xED\x95\x9C\xEA\xB8\x80", "__"},          // two Hangul syllables
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "__"},  // an emoji with a skin tone: one character, two scalars
      {"a\xFF"
       "b",
       "a_b"},  // an ill-formed byte counts once
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(mcp_config::sanitize(input), expected) << input;
}

TEST(DefaultMcpName, TheRuleOfDefaultServerNames) {
  const std::pair<std::string, bool> cases[] = {
      {"voice", true},
      {"rag-2", true},
      {"a.b", true},
      {"a_b", true},
      {"9lives", true},
      {std::string(64, 'n'), true},
      {std::string(65, 'n'), false},
      {"", false},
      {"_x", false},
      {".x", false},
      {"-x", false},
      {"a__b", false},
      {"a._b", false},
      {"a..b", false},
      {"a.", false},
      {"a_", false},
      {"a-", true},
      {"dispatch", false},
      {"dispatch-bugs", false},
      {"Dispatch", true},
      {"a b", false},
      {"caf\xC3\xA9", false},
      {"a/b", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(default_mcp::isValidName(name), valid) << name;
}

TEST(DefaultMcpURL, HttpsAndURLSafeCharactersOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"https://mcp.example.com/voice", true},
      {"https://u@h:8443/a%20b/+~-_.", true},
      {"https://x", true},
      {"https://", false},
      {"http://mcp.example.com", false},
      {"HTTPS://mcp.example.com", false},
      {"https://h/?q=1", false},
      {"https://h/#top", false},
      {"https://h/a&b", false},
      {"https://h/a b", false},
      {"https://h\xC3\xA9.com", false},
      {"", false},
  };
  for (const auto& [url, valid] : cases) EXPECT_EQ(default_mcp::isValidURL(url), valid) << url;
}

std::vector<std::string> names(const std::vector<MCPServerConfig>& configs) {
  std::vector<std::string> out;
  for (const auto& config : configs) out.push_back(config.name);
  return out;
}

MCPServerConfig user(std::string name, std::string url = "https://user.example/mcp") {
  return MCPServerConfig{.name = std::move(name), .url = std::move(url)};
}

MCPServerConfig switchedOff(std::string name) { return MCPServerConfig{.name = std::move(name), .disabled = true}; }

TEST(DefaultMcpServers, AddsValidUnclaimedDefaultsAfterTheUsersServers) {
  const std::vector<default_mcp::Server> defaults = {
      {"voice", "https://voice.example/mcp"},
      {"dispatch", "https://d.example/mcp"},
      {"dispatch-bugs", "https://d.example/mcp/bugs"},
      {"", "https://e.example/mcp"},
      {std::string(65, 'l'), "https://l.example/mcp"},
      {"_under", "https://u.example/mcp"},
      {"two__under", "https://u.example/mcp"},
      {"plain", "http://p.example/mcp"},
      {"query", "https://q.example/mcp?x=1"},
      {"mine", "https://other.example/mcp"},  // the user's own server of that name wins
      {"off", "https://off.example/mcp"},     // the user switched it off
      {"rag", "https://rag.example/mcp"},
      {"rag", "https://rag2.example/mcp"},  // only the first of a name
  };
  const auto merged = default_mcp::servers({user("mine"), switchedOff("off"), user("second")}, defaults);
  EXPECT_EQ(names(merged), (std::vector<std::string>{"mine", "second", "voice", "rag"}));
  EXPECT_EQ(merged[0].url, "https://user.example/mcp");
  EXPECT_FALSE(merged[0].defaultMark.on);
  const MCPServerConfig& voice = merged[2];
  EXPECT_EQ(voice, (MCPServerConfig{.name = "voice", .url = "https://voice.example/mcp", .auth = "org", .timeout = 3}));
  EXPECT_TRUE(voice.defaultMark.on);
  EXPECT_FALSE(voice.dispatch);
  EXPECT_EQ(merged[3].url, "https://rag.example/mcp");

  // Without defaults the user's list loses only its switched-off entries.
  EXPECT_EQ(names(default_mcp::servers({switchedOff("a"), user("b")}, {})), (std::vector<std::string>{"b"}));
}

TEST(PersonalDispatch, BugBoardAddress) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://d.example/mcp", "https://d.example/mcp/bugs"},
      {"https://d.example/mcp/", "https://d.example/mcp/bugs"},
      {"https://d.example/mcp//", std::nullopt},  // only one "/" is removed
      {"https://d.example/api", std::nullopt},
      {"https://d.example/mcpx", std::nullopt},
  };
  for (const auto& [url, board] : cases) EXPECT_EQ(personal_dispatch::bugsURL(url), board) << url;
}

TEST(PersonalDispatch, PutsDispatchAndItsBugBoardInFront) {
  const std::string address = "https://d.example/mcp/";
  const auto full = personal_dispatch::servers({user("mine")}, address, true);
  EXPECT_EQ(names(full), (std::vector<std::string>{"dispatch-bugs", "dispatch", "mine"}));
  EXPECT_EQ(full[0], (MCPServerConfig{
                         .name = "dispatch-bugs", .url = "https://d.example/mcp/bugs", .auth = "org", .timeout = 3}));
  EXPECT_EQ(full[1],
            (MCPServerConfig{.name = "dispatch", .url = address, .auth = "org", .dispatch = true, .timeout = 3}));
  EXPECT_TRUE(full[0].isBugSpace());

  // Without the bug board, or with an address that has none.
  EXPECT_EQ(names(personal_dispatch::servers({user("mine")}, address, false)),
            (std::vector<std::string>{"dispatch", "mine"}));
  EXPECT_EQ(names(personal_dispatch::servers({user("mine")}, "https://d.example/api", true)),
            (std::vector<std::string>{"dispatch", "mine"}));

  // An absent or invalid address changes nothing, the bug board included.
  for (const std::optional<std::string>& url :
       {std::optional<std::string>(), std::optional<std::string>("http://d.example/mcp"),
        std::optional<std::string>("https://d.example/mcp?x")}) {
    EXPECT_EQ(names(personal_dispatch::servers({user("dispatch")}, url, true)), (std::vector<std::string>{"dispatch"}));
  }
}

TEST(PersonalDispatch, UserEntriesThatAlreadyPlayEitherPart) {
  const std::string address = "https://d.example/mcp";
  // A user's own "org" dispatch server keeps the personal one out; a mere namesake is replaced.
  MCPServerConfig own{.name = "work", .url = "https://w.example/mcp", .auth = "org", .dispatch = true};
  EXPECT_EQ(names(personal_dispatch::servers({own}, address, false)), (std::vector<std::string>{"work"}));
  const auto replaced = personal_dispatch::servers({user("dispatch"), user("b")}, address, false);
  EXPECT_EQ(names(replaced), (std::vector<std::string>{"dispatch", "b"}));
  EXPECT_TRUE(replaced[0].dispatch);
  MCPServerConfig unsigned_ = own;
  unsigned_.auth.clear();
  EXPECT_EQ(names(personal_dispatch::servers({unsigned_}, address, false)),
            (std::vector<std::string>{"dispatch", "work"}));

  // A user's bug board, however many "/" end its address, keeps "dispatch-bugs" out.
  MCPServerConfig board{.name = "bugs", .url = "https://b.example/mcp/bugs///", .auth = "org"};
  EXPECT_EQ(names(personal_dispatch::servers({board}, address, true)), (std::vector<std::string>{"dispatch", "bugs"}));
  MCPServerConfig named{.name = "dispatch-bugs", .url = "https://x.example/other", .auth = "org", .dispatch = true};
  EXPECT_EQ(names(personal_dispatch::servers({named}, address, true)), (std::vector<std::string>{"dispatch-bugs"}));
  // A namesake that is no bug board is replaced.
  EXPECT_EQ(names(personal_dispatch::servers({user("dispatch-bugs")}, address, true)),
            (std::vector<std::string>{"dispatch-bugs", "dispatch"}));
}

TEST(MCPServerConfigSpaces, BugBoardsAndDevelopmentSpaces) {
  struct Case {
    MCPServerConfig config;
    bool bugs;
    bool dev;
  };
  const Case cases[] = {
      {{.name = "a", .url = "https://h/mcp/bugs", .auth = "org"}, true, false},
      {{.name = "a", .url = "https://h/mcp/bugs//", .auth = "org"}, true, false},
      {{.name = "a", .url = "https://h/mcp/bugs", .auth = "org", .dispatch = true}, false, false},
      {{.name = "a", .url = "https://h/mcp/bugs"}, false, false},
      {{.name = "a", .url = "https://h/mcp/bugsy", .auth = "org"}, false, false},
      {{.name = "a", .url = "https://h/mcp/dev///"}, false, true},
      {{.name = "a", .url = "https://h/mcp/dev", .auth = "org", .dispatch = true}, false, true},
      {{.name = "a", .url = "https://h/mcp/devs"}, false, false},
  };
  for (const auto& [config, bugs, dev] : cases) {
    EXPECT_EQ(config.isBugSpace(), bugs) << config.url;
    EXPECT_EQ(config.isDevSpace(), dev) << config.url;
  }
}

}  // namespace
}  // namespace quv
