/*
 * Splits an absolute URL, builds a request from its pieces and writes that request out as HTTP/1.1
 * bytes. Splitting checks the scheme, the presence of a host and the form of the port, while
 * serialize does the stricter checks on method, target, host, port range and headers. A request
 * that from accepts can therefore still be refused later: port 70000 passes the split and fails in
 * serialize. The token and text rules in http1 are what keep a field from breaking out of its
 * line.
 */
#include "engine/net/http1_request.h"

#include <algorithm>
#include <charconv>

#include "engine/base/text.h"

namespace quv {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes of 128 and above written as %XX; everything else as the URL gives it.
std::string percentEncodeHighBytes(std::string_view s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      // The UTF-8 bytes C3 A9 become "%C3%A9". A "%" already in the URL is ASCII and passes
      // through, so existing escapes are not encoded twice.
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0xF];
    }
  }
  return out;
}

// The pieces of an absolute URL, split without resolving anything.
struct SplitURL {
  std::string scheme;  // lower-cased
  std::string host;
  std::optional<int> port;
  std::string path;
  std::optional<std::string> query;
};

std::optional<std::string> schemeOf(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(url[0])) return std::nullopt;
  for (char c : url.substr(0, colon)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return text::lowercased(url.substr(0, colon));
}

std::expected<SplitURL, PinnedHTTPError> split(std::string_view url) {
  auto scheme = schemeOf(url);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return std::unexpected(PinnedHTTPError::unsupportedScheme);
  SplitURL out;
  out.scheme = *scheme;
  std::string_view rest = url.substr(scheme->size() + 1);
  if (!rest.starts_with("//")) return std::unexpected(PinnedHTTPError::invalidRequest);
  rest.remove_prefix(2);
  // The authority runs to the first "/", "?" or "#". When none follows, the search gives npos and
  // min turns that into the whole rest.
  auto authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authorityEnd);
  rest.remove_prefix(authorityEnd);
  // User information is dropped at the last "@", so "a@b@host" leaves "host".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view portText;
  bool hasPort = false;
  // Brackets must be handled before looking for a colon, since an IPv6 address contains colons
  // itself: "[::1]:8080" gives host "::1" and port text "8080".
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::unexpected(PinnedHTTPError::invalidRequest);
    out.host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::unexpected(PinnedHTTPError::invalidRequest);
      hasPort = true;
      portText = after.substr(1);
    }
  } else {
    auto colon = authority.find(':');
    out.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      hasPort = true;
      portText = authority.substr(colon + 1);
    }
  }
  if (out.host.empty()) return std::unexpected(PinnedHTTPError::invalidRequest);
  // A colon with nothing after it counts as no port, so from falls back to the scheme's default.
  if (hasPort && !portText.empty()) {
    int port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars accepts a leading minus sign, hence the digit check. The end check refuses "80x",
    // and ec reports a number too large for int.
    if (ec != std::errc() || end != portText.data() + portText.size() || !isDigit(portText[0])) {
      return std::unexpected(PinnedHTTPError::invalidRequest);
    }
    out.port = port;
  }

  // The fragment goes first, so that a "?" inside it does not start a query: "/a#b?c" gives path
  // "/a" and no query.
  auto fragment = std::min(rest.find('#'), rest.size());
  rest = rest.substr(0, fragment);
  auto question = rest.find('?');
  out.path = percentEncodeHighBytes(rest.substr(0, question));
  if (question != std::string_view::npos) out.query = percentEncodeHighBytes(rest.substr(question + 1));
  return out;
}

bool isSeparator(unsigned char b) {
  switch (b) {
    case '"':
    case '(':
    case ')':
    case ',':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '@':
    case '[':
    case ']':
    case '\\':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

bool isReserved(std::string_view lowerName) {
  return std::find(HTTP1Request::reserved.begin(), HTTP1Request::reserved.end(), lowerName) !=
         HTTP1Request::reserved.end();
}

}  // namespace

namespace http1 {

bool isToken(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b > 32 && b < 127 && !isSeparator(b);
  });
}

bool isSafeText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b <= 8 || (b >= 10 && b <= 31) || b == 127;
  });
}

}  // namespace http1

std::expected<HTTP1Request, PinnedHTTPError> HTTP1Request::from(const HTTPRequest& request) {
  auto url = split(request.url);
  if (!url) return std::unexpected(url.error());
  HTTP1Request out;
  out.isTLS = url->scheme == "https";
  out.host = std::move(url->host);
  out.target = url->path.empty() ? "/" : std::move(url->path);
  if (url->query) out.target += "?" + *url->query;
  for (const auto& [name, value] : request.headers) out.headers.push_back({name, value});
  // The sort is stable, so headers whose names differ at most in case keep the order in which the
  // request listed them.
  std::stable_sort(out.headers.begin(), out.headers.end(), [](const HTTP1Header& a, const HTTP1Header& b) {
    return text::lowercased(a.name) < text::lowercased(b.name);
  });
  out.method = request.method.empty() ? "GET" : request.method;
  out.port = url->port.value_or(out.isTLS ? 443 : 80);
  out.body = request.body;
  return out;
}

std::string HTTP1Request::hostHeader() const {
  std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port != (isTLS ? 443 : 80)) out += ":" + std::to_string(port);
  return out;
}

std::expected<std::string, PinnedHTTPError> HTTP1Request::serialize() const {
  const auto invalid = std::unexpected(PinnedHTTPError::invalidRequest);
  if (!http1::isToken(method)) return invalid;
  // isSafeText lets a space through, but a space in the target would end it early within the
  // request line, so it is refused separately.
  if (target.empty() || target[0] != '/' || target.find(' ') != std::string::npos || !http1::isSafeText(target)) {
    return invalid;
  }
  if (host.empty() || !http1::isSafeText(host) || host.find(' ') != std::string::npos) return invalid;
  if (port < 1 || port > 65535) return invalid;

  std::string userAgent(defaultUserAgent);
  // These pointers refer to elements of headers, which this const method leaves unchanged, so they
  // stay valid until the lines are written.
  std::vector<const HTTP1Header*> kept;
  for (const auto& header : headers) {
    // The check comes before the reserved names are skipped, so a malformed header fails the whole
    // request even if it would have been dropped.
    if (!http1::isToken(header.name) || !http1::isSafeText(header.value)) return invalid;
    const std::string lower = text::lowercased(header.name);
    if (isReserved(lower)) continue;
    // The caller's value replaces the default instead of adding a second line; with several, the
    // last in sorted order wins.
    if (lower == "user-agent") {
      userAgent = header.value;
      continue;
    }
    kept.push_back(&header);
  }

  std::string out;
  out.reserve(256 + (body ? body->size() : 0));
  out += method + " " + target + " HTTP/1.1\r\n";
  out += "Host: " + hostHeader() + "\r\n";
  out += "User-Agent: " + userAgent + "\r\n";
  out += "Accept-Encoding: identity\r\n";
  out += "Connection: close\r\n";
  for (const auto* header : kept) out += header->name + ": " + header->value + "\r\n";
  // An absent body and an empty one are written alike, without a Content-Length line.
  if (body && !body->empty()) out += "Content-Length: " + std::to_string(body->size()) + "\r\n";
  out += "\r\n";
  if (body) out += *body;
  return out;
}

}  // namespace quv
