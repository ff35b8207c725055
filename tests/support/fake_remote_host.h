// The fake local remote host (fake_remote_host.py, on Debian's python3-websockets) run for a test: it
// writes host.json into `dir` with its port and `token`, and then checks and serves WebSocket upgrades on
// its path. See the script for its reports and commands.
#pragma once

#include <string>
#include <vector>

#include "support/json_line_peer.h"

namespace quv::test {

class FakeRemoteHost : public JSONLinePeer {
 public:
  // `extraArgs` go to the script as given (for example "--no-echo", "--data-limit", "1000000").
  FakeRemoteHost(const std::string& dir, const std::string& token, const std::string& path = "/provider",
                 const std::vector<std::string>& extraArgs = {});
  // The port it listens on, once it has written the host file; 0 when it did not start.
  int port() const { return port_; }
  // Whether Debian's python3-websockets is there to run it.
  static bool available();

 private:
  int port_ = 0;
};

}  // namespace quv::test
