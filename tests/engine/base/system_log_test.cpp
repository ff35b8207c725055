#include "engine/base/system_log.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace quv {
namespace {

// Runs the process's syslog logger in a child with a private /dev whose "log" socket the child reads
// itself, and returns the datagram syslog(3) sent; empty when the child cannot make a mount namespace.
std::string datagramOf(std::string_view line) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/dev", "tmpfs", 0, nullptr) != 0)
      ::_exit(2);
    const int sock = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, "/dev/log");
    if (sock < 0 || ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
    systemLog().info(line);
    char buf[4096];
    const ssize_t n = ::recv(sock, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) (void)!::write(out[1], buf, static_cast<std::size_t>(n));
    ::_exit(n > 0 ? 0 : 4);
  }
  ::close(out[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return got;
}

TEST(SystemLog, WritesInformationalLinesAsQuvWithoutFormatting) {
  const std::string got = datagramOf("send-queue held %s%n count=1");
  if (got.empty()) GTEST_SKIP() << "no private mount namespace here";
  // <14> is facility user (1 * 8) at level info (6); the ident carries the process id.
  EXPECT_TRUE(got.starts_with("<14>")) << got;
  EXPECT_NE(got.find(" quv["), std::string::npos) << got;
  EXPECT_TRUE(got.ends_with("]: send-queue held %s%n count=1")) << got;
}

}  // namespace
}  // namespace quv
