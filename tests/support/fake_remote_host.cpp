/*
 * Starts the Python helper script through JSONLinePeer and takes the listening port from its
 * "listening" report.
 */
#include "support/fake_remote_host.h"

#include <cstdlib>

namespace quv::test {

namespace {

constexpr const char* python = "/usr/bin/python3";

std::vector<std::string> hostArgv(const std::string& dir, const std::string& token, const std::string& path,
                                  const std::vector<std::string>& extraArgs) {
  std::vector<std::string> argv{python, std::string(QUV_SOURCE_DIR) + "/tests/support/fake_remote_host.py",
                                "--dir", dir, "--token", token, "--path", path};
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  return argv;
}
}  // namespace

FakeRemoteHost::FakeRemoteHost(const std::string& dir, const std::string& token, const std::string& path,
                               const std::vector<std::string>& extraArgs)
    : JSONLinePeer(hostArgv(dir, token, path, extraArgs)) {
  // The constructor waits here for the script's report; with no report, or one without an integer
  // port, port_ stays 0.
  if (auto listening = next("listening")) {
    if (auto port = listening->find("port")->intValue()) port_ = static_cast<int>(*port);
  }
}

bool FakeRemoteHost::available() {
  // A missing interpreter and a failed import both give a non-zero status, so either one counts as
  // unavailable.
  return std::system("/usr/bin/python3 -c 'import websockets' >/dev/null 2>&1") == 0;
}

}  // namespace quv::test
