// Just enough HTTP/1.1 for the loopback MCP bridge: requests read from a connected socket (fixed-length
// bodies only, no chunked transfer) and responses with a Content-Length, on a connection that stays open.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quv::bridge_http {

struct Request {
  std::string method;  // as sent
  std::string path;
  std::map<std::string, std::string> headers;  // names lower-cased, values trimmed; the last repeat wins
  std::string body;
};

inline constexpr std::size_t kMaxHeadBytes = 65535;  // more buffered without the blank line: refused
inline constexpr std::size_t kReceiveBytes = 16384;  // at most this much a receive
inline constexpr std::size_t kMaxBodyBytes = std::size_t{1} << 26;

// Receives up to `size` bytes into `into`: how many came, 0 when the peer closed, negative on failure.
using Receive = std::function<ssize_t(char* into, std::size_t size)>;

// Reads one request, taking what the connection's `buffer` already holds first and leaving in it what
// follows the request. Nothing when the peer closed or failed before a whole request, when the head is
// too large or has no method and path, or when Content-Length is negative or too large.
std::optional<Request> readRequest(std::string& buffer, const Receive& receive);
// The same from a socket (blocking receives).
std::optional<Request> readRequest(int socket, std::string& buffer);

using Headers = std::vector<std::pair<std::string, std::string>>;
// The response's bytes: status line, Content-Length, Content-Type for a non-empty body, the extra
// headers in order, the blank line and the body.
std::string response(int status, std::string_view body, const Headers& extra = {});
// Sends every byte; false when a send fails or sends nothing.
bool writeAll(int socket, std::string_view bytes);

}  // namespace quv::bridge_http
