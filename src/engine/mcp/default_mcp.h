// Default MCP servers given by the build or an organisation as name and address pairs, and the rules
// their names and addresses must meet.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quv::default_mcp {

// The largest number of default servers one list may hold.
inline constexpr std::size_t maxServers = 16;

struct Server {
  std::string name;
  std::string url;
  bool operator==(const Server&) const = default;
};

// A name starts with an ASCII letter or digit, has at most 64 bytes of ASCII letters, digits, ".", "_"
// and "-", is not one of the personal dispatch names, and its tool names stay unambiguous: its sanitized
// form holds no "__" and does not end in "_".
bool isValidName(std::string_view name);

// Every scalar is an ASCII letter or digit or one of . _ : / @ % + ~ - (no query, fragment, space or
// non-ASCII character).
bool isURLSafe(std::string_view text);
// "https://" in lower case, something after it, and URL-safe throughout.
bool isValidURL(std::string_view url);

}  // namespace quv::default_mcp
