#include "engine/mcp/default_mcp.h"

#include "engine/mcp/mcp_config.h"
#include "engine/mcp/personal_dispatch.h"

namespace quv::default_mcp {

namespace {

bool isASCIILetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

bool isValidName(std::string_view name) {
  if (name.empty() || name.size() > 64 || !isASCIILetterOrDigit(name.front())) return false;
  for (const char c : name) {
    if (!isASCIILetterOrDigit(c) && c != '.' && c != '_' && c != '-') return false;
  }
  if (name == personal_dispatch::name || name == personal_dispatch::bugsName) return false;
  const std::string sanitized = mcp_config::sanitize(name);
  return sanitized.find("__") == std::string::npos && sanitized.back() != '_';
}

bool isURLSafe(std::string_view text) {
  for (const char c : text) {
    if (isASCIILetterOrDigit(c)) continue;
    switch (c) {
      case '.':
      case '_':
      case ':':
      case '/':
      case '@':
      case '%':
      case '+':
      case '~':
      case '-':
        continue;
      default:
        return false;
    }
  }
  return true;
}

bool isValidURL(std::string_view url) {
  constexpr std::string_view prefix = "https://";
  return url.size() > prefix.size() && url.starts_with(prefix) && isURLSafe(url);
}

}  // namespace quv::default_mcp
