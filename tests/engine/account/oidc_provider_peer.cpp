/*
 * Runs a sign-in server as a node child process and ends it again. The constructor starts the
 * script with two pipes, waits for one JSON line on the child's output and keeps the issuer it
 * names. The write end of the other pipe stays open as the child's standard input while the object
 * lives. stop() serves both the destructor and a constructor that gives up.
 */
#include "oidc_provider_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "engine/json/json_value.h"
#include "engine/proc/process_spawn.h"
#include "support/node_peers.h"

namespace quv::test {

namespace {

const std::filesystem::path kPeers = peersFolder();

// The first line the child prints, waiting at most `limit`.
std::optional<std::string> firstLine(int fd, std::chrono::milliseconds limit) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + limit;
  // A read may bring part of a line, so pieces gather until a newline; the time left is worked out
  // anew each turn, so output in drips cannot stretch the limit.
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    line.append(buf, static_cast<std::size_t>(n));
  }
  return line.substr(0, line.find('\n'));
}

}  // namespace

bool OIDCProviderPeer::available() {
  if (!std::filesystem::exists(kPeers / "node_modules" / "oidc-provider" / "package.json")) return false;
  return std::system("node --version >/dev/null 2>&1") == 0;
}

OIDCProviderPeer::OIDCProviderPeer(const TestCA& ca, const std::string& clientID) {
  int in[2], out[2];
  // Without close-on-exec the child would inherit the write end of its own input and not see it
  // end when the parent closes its copy.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const auto identity = ca.serverIdentity();
  ProcessSpec spec;
  spec.argv = {"node", (kPeers / "oidc_provider.mjs").string(), identity.certificate.string(),
               identity.privateKey.string(), clientID};
  spec.searchPath = true;
  spec.cwd = kPeers;
  spec.stdinFd = in[0];
  spec.stdoutFd = out[1];
  auto started = spawnProcess(spec);
  ::close(in[0]);
  ::close(out[1]);
  input_ = in[1];
  if (!started) {
    ::close(out[0]);
    throw std::runtime_error("node did not start: " + started.error().describe());
  }
  pid_ = *started;
  auto line = firstLine(out[0], std::chrono::seconds(30));
  ::close(out[0]);
  auto parsed = line ? JSONValue::parse(*line) : std::unexpected(JSONParseError{"no answer"});
  auto issuer = parsed ? parsed->operator[]("issuer") : std::nullopt;
  if (!issuer || !issuer->isString()) {
    // The destructor does not run when a constructor throws, so the child must be ended here.
    stop();
    throw std::runtime_error("oidc-provider did not come up: " + line.value_or("(nothing printed)"));
  }
  issuer_ = *issuer->asString();
}

OIDCProviderPeer::~OIDCProviderPeer() { stop(); }

void OIDCProviderPeer::stop() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  // The negative pid signals the child's process group; waitpid then reaps the child.
  if (pid_ > 0) {
    ::kill(-pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

}  // namespace quv::test
