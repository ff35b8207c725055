#include "core/remote/websocket_handshake.h"

#include <array>
#include <cstdint>
#include <vector>

#include "engine/base/base64.h"
#include "engine/base/ids.h"
#include "engine/net/http1_request.h"
#include "engine/net/openssl_library.h"

namespace quv::websocket_handshake {

namespace {

constexpr std::string_view acceptGUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr std::array<std::string_view, 7> ownNames = {"host", "upgrade", "connection", "sec-websocket-key",
                                                      "sec-websocket-version", "sec-websocket-extensions",
                                                      "sec-websocket-protocol"};

bool isOwnName(std::string_view name) {
  for (auto own : ownNames) {
    if (httpheaders::equalNames(name, own)) return true;
  }
  return false;
}

bool isOriginForm(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (unsigned char c : path) {
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  return true;
}

// Whether a comma-separated header value holds the token, ignoring case.
bool hasToken(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (httpheaders::equalNames(item, token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::unexpected<Refusal> refuse(std::string what, int status = 0) { return std::unexpected(Refusal{status, std::move(what)}); }

}  // namespace

std::string newKey() {
  std::array<std::uint8_t, 16> raw{};
  ids::randomBytes(raw);
  return base64::encode(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

std::string acceptFor(std::string_view key) {
  const net::OpenSSLLibrary* o = net::OpenSSLLibrary::get();
  if (o == nullptr) return {};
  const std::string joined = std::string(key) + std::string(acceptGUID);
  std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
  o->SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest.data());
  return base64::encode(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::expected<std::string, std::string> request(int port, std::string_view path, std::string_view key,
                                                const HTTPHeaderFields& headers) {
  if (!isOriginForm(path)) return std::unexpected("the path is not a request target");
  std::string out = "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                    "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + std::string(key) +
                    "\r\nSec-WebSocket-Version: 13\r\n";
  for (const auto& [name, value] : headers) {
    if (!http1::isToken(name) || !http1::isSafeText(value) || isOwnName(name)) {
      return std::unexpected("the header " + name + " cannot be sent");
    }
    out += name + ": " + value + "\r\n";
  }
  out += "\r\n";
  return out;
}

std::expected<HTTPHeaderFields, Refusal> checkAnswer(std::string_view head, std::string_view key) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < head.size();) {
    const std::size_t end = head.find("\r\n", at);
    if (end == std::string_view::npos) return refuse("the answer head does not end in CR LF");
    lines.push_back(head.substr(at, end - at));
    at = end + 2;
  }
  if (lines.empty()) return refuse("the answer is empty");
  // The status line: HTTP/1.1 SP 3DIGIT SP reason.
  const std::string_view status = lines.front();
  if (status.size() < 12 || status.substr(0, 9) != "HTTP/1.1 " || (status.size() > 12 && status[12] != ' ')) {
    return refuse("the status line is malformed");
  }
  int code = 0;
  for (std::size_t i = 9; i < 12; ++i) {
    if (status[i] < '0' || status[i] > '9') return refuse("the status line is malformed");
    code = code * 10 + (status[i] - '0');
  }
  if (code != 101) return refuse("the host answered HTTP " + std::to_string(code), code);

  HTTPHeaderFields fields;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !http1::isToken(line.substr(0, colon)) ||
        !http1::isSafeText(line.substr(colon + 1))) {
      return refuse("a header line is malformed");
    }
    fields.emplace_back(std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))));
  }
  auto upgrade = httpheaders::find(fields, "Upgrade");
  if (!upgrade || !httpheaders::equalNames(*upgrade, "websocket")) return refuse("the answer has no Upgrade: websocket");
  auto connection = httpheaders::find(fields, "Connection");
  if (!connection || !hasToken(*connection, "upgrade")) return refuse("the answer has no Connection: Upgrade");
  const std::string expected = acceptFor(key);
  if (expected.empty()) return refuse(std::string(net::OpenSSLLibrary::unavailable));
  auto accept = httpheaders::find(fields, "Sec-WebSocket-Accept");
  if (!accept || *accept != expected) return refuse("the answer's Sec-WebSocket-Accept is wrong");
  if (httpheaders::find(fields, "Sec-WebSocket-Extensions")) return refuse("the answer names an extension");
  if (httpheaders::find(fields, "Sec-WebSocket-Protocol")) return refuse("the answer names a subprotocol");
  return fields;
}

}  // namespace quv::websocket_handshake
