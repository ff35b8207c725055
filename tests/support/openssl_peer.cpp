/*
 * Runs the openssl command as a child process whose output goes to a file in a temporary folder,
 * so no reader has to drain a pipe while it runs. Server and client both start through spawn().
 * The server's constructor polls that file until the port appears, while the client run blocks in
 * waitExit() and reads the file afterwards. pid_ turns to -1 once polling has reaped the server,
 * which tells the destructor that nothing is left to stop.
 */
#include "support/openssl_peer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

#include "engine/base/clock.h"

extern char** environ;

namespace quv::test {

namespace {

// Starts `argv` with standard input from `in` and standard output and error into `out`.
pid_t spawn(const std::vector<std::string>& args, const std::string& in, const std::string& out) {
  // These pointers borrow the strings in args, which must stay unchanged until posix_spawnp
  // returns.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in order, so 1 must already be the file here. Sharing one open file also
  // shares its offset, so the two streams do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args.front());
  return pid;
}

int waitExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A death by signal maps to 128 plus its number, as in a shell: SIGTERM (15) gives 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

OpenSSLServer::OpenSSLServer(const TLSIdentity& identity, const std::vector<std::string>& extra) {
  // Port 0 lets the kernel choose a free port, so the number is known only from the ACCEPT line.
  std::vector<std::string> args{"openssl", "s_server",
                                "-accept", "127.0.0.1:0",
                                "-cert",   identity.certificate.string(),
                                "-key",    identity.privateKey.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back("-www");
  pid_ = spawn(args, "/dev/null", (folder_.path() / "out").string());
  // The child is starting up: wait for it to print its port (a real wait, bounded).
  static const std::regex accept(R"(ACCEPT 127\.0\.0\.1:(\d+))");
  for (int i = 0; i < 1000; ++i) {
    std::smatch m;
    const std::string text = output();
    if (std::regex_search(text, m, accept)) {
      port_ = static_cast<std::uint16_t>(std::stoi(m[1]));
      return;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("openssl s_server ended: " + text);
    }
    sleepFor(std::chrono::milliseconds(10), {});
  }
  throw std::runtime_error("openssl s_server printed no port: " + output());
}

OpenSSLServer::~OpenSSLServer() {
  // kill() with -1 would signal every process this user may signal.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    waitExit(pid_);
  }
}

std::string OpenSSLServer::waitForExit() {
  // After 1000 pauses of 10 ms a server still running keeps its pid_, and the destructor ends it.
  for (int i = 0; i < 1000 && pid_ > 0; ++i) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
    if (pid_ > 0) sleepFor(std::chrono::milliseconds(10), {});
  }
  return output();
}

std::string OpenSSLServer::output() const {
  std::string text = folder_.read("out");
  return text;
}

OpenSSLClientRun runOpenSSLClient(const std::vector<std::string>& args, const std::string& input) {
  TempDir folder;
  const auto in = folder.write("in", input);
  // waitExit() has no limit of its own; timeout supplies it and exits with 124 when the ten
  // seconds run out.
  std::vector<std::string> argv{"timeout", "10", "openssl", "s_client"};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = spawn(argv, in.string(), (folder.path() / "out").string());
  OpenSSLClientRun run;
  run.exitCode = waitExit(pid);
  run.output = folder.read("out");
  return run;
}

}  // namespace quv::test
