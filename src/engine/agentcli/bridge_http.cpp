/*
 * Parses requests from a byte stream and formats and sends responses. Reading finds the blank
 * line, cuts the head off the connection's buffer, splits it into lines and then collects as many
 * body bytes as Content-Length tells. Surplus bytes stay in the buffer, so the same buffer must be
 * passed for every request of a connection. A failed read may already have consumed the head, so
 * reading cannot resume from that buffer.
 */
#include "engine/agentcli/bridge_http.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "engine/base/decimal_integer.h"
#include "engine/base/text.h"

namespace quv::bridge_http {

namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";
// 1 MiB. A 10 MiB body gets its full room once 1 MiB is buffered; bodies up to this size just let
// the string grow.
constexpr std::size_t kReserveAfter = 1 << 20;

std::string_view reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 202:
      return "Accepted";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 405:
      return "Method Not Allowed";
    default:
      return "Error";
  }
}

bool receiveMore(std::string& buffer, const Receive& receive) {
  const std::size_t had = buffer.size();
  // Grows the buffer so the receive can write straight into it, then cuts it back to what came;
  // after a failure or a close it has its former size.
  buffer.resize(had + kReceiveBytes);
  const ssize_t got = receive(buffer.data() + had, kReceiveBytes);
  buffer.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
  return got > 0;
}

}  // namespace

std::optional<Request> readRequest(std::string& buffer, const Receive& receive) {
  std::size_t searched = 0;
  std::size_t headEnd = std::string::npos;
  while ((headEnd = buffer.find(kHeadEnd, searched)) == std::string::npos) {
    if (buffer.size() > kMaxHeadBytes) return std::nullopt;
    // Steps back three bytes, since the blank line may be split between receives: with 100 bytes
    // buffered the next search starts at 97, and a "\r\n\r" at the end is still found when its
    // "\n" arrives.
    searched = buffer.size() < kHeadEnd.size() ? 0 : buffer.size() - (kHeadEnd.size() - 1);
    if (!receiveMore(buffer, receive)) return std::nullopt;
  }
  // A copy of its own, so the views taken below stay valid after the head is erased from the
  // buffer.
  const std::string head = text::repairUTF8(std::string_view(buffer).substr(0, headEnd));
  buffer.erase(0, headEnd + kHeadEnd.size());

  Request request;
  std::string_view rest = head;
  bool first = true;
  while (true) {
    const std::size_t cut = rest.find("\r\n");
    const std::string_view piece = rest.substr(0, cut);
    if (first) {
      first = false;
      std::vector<std::string_view> words;
      std::size_t at = 0;
      // Runs of spaces count as one separator, and words after the second are ignored: "POST /mcp
      // HTTP/1.1" gives the method "POST" and the path "/mcp".
      while (at < piece.size()) {
        std::size_t space = piece.find(' ', at);
        if (space == std::string_view::npos) space = piece.size();
        if (space > at) words.push_back(piece.substr(at, space - at));
        at = space + 1;
      }
      if (words.size() < 2) return std::nullopt;
      request.method = words[0];
      request.path = words[1];
    } else if (const std::size_t colon = piece.find(':'); colon != std::string_view::npos) {
      request.headers[text::lowercased(piece.substr(0, colon))] =
          std::string(text::trim(piece.substr(colon + 1), text::TrimSet::spaceSeparators));
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 2);
  }

  std::int64_t length = 0;
  if (auto found = request.headers.find("content-length"); found != request.headers.end()) {
    length = decimalInteger(found->second).value_or(0);
  }
  // Decided before the body loop, so a refused length costs no further receive.
  if (length < 0 || static_cast<std::uint64_t>(length) > kMaxBodyBytes) return std::nullopt;
  const auto size = static_cast<std::size_t>(length);
  while (buffer.size() < size) {
    // Room for the whole body once the peer has shown it is sending one, not on the announced length alone.
    if (buffer.capacity() < size && buffer.size() >= std::min(size, kReserveAfter)) buffer.reserve(size);
    if (!receiveMore(buffer, receive)) return std::nullopt;
  }
  // A buffer ending with the body is moved without copying, then cleared because a moved-from
  // string has no specified content. Otherwise the body is copied out: of 120 bytes with a length
  // of 100, the last 20 stay for the next request.
  if (buffer.size() == size) {
    request.body = std::move(buffer);
    buffer.clear();
  } else {
    request.body.assign(buffer, 0, size);
    buffer.erase(0, size);
  }
  return request;
}

std::optional<Request> readRequest(int socket, std::string& buffer) {
  return readRequest(buffer, [socket](char* into, std::size_t size) -> ssize_t {
    ssize_t got = 0;
    // A signal can interrupt the receive before any data came; that is retried, not taken for a
    // failed connection.
    do {
      got = ::recv(socket, into, size, 0);
    } while (got < 0 && errno == EINTR);
    return got;
  });
}

std::string response(int status, std::string_view body, const Headers& extra) {
  // The length is written even when it is 0, since on an open connection the peer needs it to see
  // where the response ends.
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason(status)) +
                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  if (!body.empty()) out += "Content-Type: application/json\r\n";
  for (const auto& [name, value] : extra) out += name + ": " + value + "\r\n";
  out += "\r\n";
  out.append(body);
  return out;
}

bool writeAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error return; otherwise SIGPIPE could end
    // the process.
    ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    // A send may take only part of the bytes; the next one starts at the first unsent byte.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace quv::bridge_http
