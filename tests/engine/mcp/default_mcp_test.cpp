#include "engine/mcp/default_mcp.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/mcp/mcp_config.h"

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

}  // namespace
}  // namespace quv
