#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/agentcli/mcp_bridge.h"
#include "engine/base/files.h"

namespace quv {

// A raw loopback client of the bridge: writes bytes, reads whole responses (by their Content-Length) or the end.
// Its reads wait `waitSeconds` at most: generous by default, since a 64 MiB request under the sanitizers on a
// loaded machine takes a while to be answered.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port, int waitSeconds = 60) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    timeval wait{waitSeconds, 0};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  bool connected() const { return connected_; }
  bool send(std::string_view bytes) { return bridge_http::writeAll(fd_.get(), bytes); }

  // The next whole response, or what came before the peer closed (empty when it closed at once).
  std::string response() {
    while (true) {
      auto headEnd = pending_.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        std::size_t length = 0;
        auto at = pending_.find("Content-Length: ");
        if (at != std::string::npos && at < headEnd) length = std::stoul(pending_.substr(at + 16));
        if (pending_.size() >= headEnd + 4 + length) {
          std::string whole = pending_.substr(0, headEnd + 4 + length);
          pending_.erase(0, whole.size());
          return whole;
        }
      }
      char chunk[16384];
      ssize_t got = ::recv(fd_.get(), chunk, sizeof chunk, 0);
      if (got <= 0) return std::exchange(pending_, {});
      pending_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  // The next response's status line, or "" when the peer closed the connection before a whole head.
  std::string statusLine() {
    const std::string whole = response();
    if (whole.find("\r\n\r\n") == std::string::npos) return {};
    return whole.substr(0, whole.find("\r\n"));
  }
  // True when the peer closed the connection (no more bytes arrive).
  bool closedByPeer() {
    char byte;
    return ::recv(fd_.get(), &byte, 1, 0) == 0;
  }

 private:
  files::UniqueFd fd_;
  bool connected_ = false;
  std::string pending_;
};

}  // namespace quv
