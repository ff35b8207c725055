// The npm reference server @modelcontextprotocol/server-everything (installed by scripts/test-peers): where
// it is, and one started over streamable HTTP on a free loopback port for the length of a test.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/mcp/same_origin_http_client.h"
#include "support/loopback_port.h"
#include "engine/proc/child_group.h"
#include "engine/proc/process_spawn.h"
#include "support/node_peers.h"

namespace quv::test {

inline const std::filesystem::path mcpPeers = peersFolder();
inline const std::filesystem::path everythingServer =
    mcpPeers / "node_modules" / "@modelcontextprotocol" / "server-everything" / "dist" / "index.js";

inline std::optional<std::string> findNode() {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    auto colon = dirs.find(':');
    std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, colon)) / "node";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
  }
  return std::nullopt;
}

inline std::uint16_t freePort() { return unusedLoopbackPort(); }

// server-everything over streamable HTTP on `port` (0: a free one), killed with its group at the end of the
// scope. `url` is empty when it did not start.
class EverythingOverHTTP {
 public:
  explicit EverythingOverHTTP(const std::string& node, std::uint16_t onPort = 0) {
    port = onPort != 0 ? onPort : freePort();
    Environment env{{"PATH", "/usr/bin:/bin"}, {"PORT", std::to_string(port)}};
    auto pid = spawnProcess(
        ProcessSpec{.argv = {node, everythingServer.string(), "streamableHttp"}, .cwd = mcpPeers, .env = env});
    if (!pid) return;
    group_.emplace(*pid);
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/mcp";
    SameOriginHTTPClient http(32 * 1024 * 1024, 300, true, "");
    for (int i = 0; i < 300; ++i) {
      if (http.send(HTTPRequest{.url = address, .method = "GET", .timeout = std::chrono::seconds(1)})) {
        url = address;
        return;
      }
      sleepFor(std::chrono::milliseconds(50), {});
    }
  }
  ~EverythingOverHTTP() {
    if (!group_) return;
    group_->killGroup();
    ::waitpid(group_->pid(), nullptr, 0);
  }
  EverythingOverHTTP(const EverythingOverHTTP&) = delete;
  EverythingOverHTTP& operator=(const EverythingOverHTTP&) = delete;

  std::string url;
  std::uint16_t port = 0;

 private:
  std::optional<ChildGroup> group_;
};

}  // namespace quv::test
