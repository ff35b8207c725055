/*
 * Splits a URL text by hand: scheme first, then the authority, then user part, brackets and port
 * within it. Each step narrows a view that the next one reads, and the pieces are copied into the
 * result. Path, query and fragment matter only as the end of the authority. The host alone is
 * percent-decoded, and only after the splitting, so an encoded "@" or ":" cannot move a boundary.
 */
#include "engine/policy/permissions/lenient_url.h"

#include <cctype>

namespace quv {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both hex digits must be there, or the "%" stays an ordinary character: "%41" gives "A",
    // while "%4" and "%zz" are kept.
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::optional<LenientURL> LenientURL::parse(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return std::nullopt;
  }
  LenientURL parts;
  std::size_t i = 0;
  if (!text.empty() && std::isalpha(static_cast<unsigned char>(text[0]))) {
    std::size_t j = 1;
    while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '+' ||
                               text[j] == '-' || text[j] == '.')) {
      ++j;
    }
    // The scheme is stored even when no "//" follows: "localhost:80" gives scheme "localhost" and
    // an empty host.
    if (j < text.size() && text[j] == ':') {
      parts.scheme = std::string(text.substr(0, j));
      i = j + 1;
    }
  }
  // The authority follows "//"; a backslash counts as a slash there, as browsers read it.
  const auto slash = [](char c) { return c == '/' || c == '\\'; };
  if (!(i + 1 < text.size() && slash(text[i]) && slash(text[i + 1]))) return parts;
  i += 2;
  std::size_t end = i;
  while (end < text.size() && !slash(text[end]) && text[end] != '?' && text[end] != '#') ++end;
  std::string_view authority = text.substr(i, end - i);
  // The last "@" ends the user part, so "a@b@c" gives user "a@b" and host "c".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view info = authority.substr(0, at);
    if (const std::size_t colon = info.find(':'); colon != std::string_view::npos) {
      parts.user = std::string(info.substr(0, colon));
      parts.password = std::string(info.substr(colon + 1));
    } else {
      parts.user = std::string(info);
    }
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  // Brackets come before the port search because an IPv6 address holds colons itself: "[::1]:80"
  // gives host "::1" and port "80".
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      parts.port = std::string(rest.substr(1));
    }
    parts.hostAsWritten = std::string(host);
    parts.host = percentDecoded(host.substr(1, host.size() - 2));
    return parts;
  }
  if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    parts.port = std::string(authority.substr(colon + 1));
  }
  parts.hostAsWritten = std::string(host);
  parts.host = percentDecoded(host);
  return parts;
}

}  // namespace quv
