// The fake glab that FakeGitLab's tests put first on PATH as "glab". It forwards its arguments, environment,
// working folder and standard input to FakeGitLab over loopback (127.0.0.1, the port in
// QUV_FAKE_GITLAB_PORT) and plays the answer as glab would print it: standard output, standard error and the
// exit status, with the behaviours FakeGitLab asked for (see fake_glab_wire.h). Without the port it prints an
// error and exits with status 1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "support/fake_glab_wire.h"

extern char** environ;

namespace wire = quv::test::glab_wire;

namespace {

std::uint16_t port = 0;

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::write(fd, bytes.data(), bytes.size());
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

int connectToFake() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::_exit(3);
  }
  return fd;
}

void send(int fd, std::string_view path, std::string_view body) {
  std::string request = "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  request += body;
  writeAll(fd, request);
}

// One request and the body of its answer; exits with status 3 when FakeGitLab cannot be reached.
wire::Records ask(std::string_view path, std::string_view body) {
  const int fd = connectToFake();
  send(fd, path, body);
  std::string answer;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
    const std::size_t head = answer.find("\r\n\r\n");
    if (head == std::string::npos) continue;
    const std::size_t length = answer.find("Content-Length: ");
    if (length == std::string::npos || length > head) continue;
    std::size_t size = 0;
    std::from_chars(answer.data() + length + 16, answer.data() + head, size);
    if (answer.size() >= head + 4 + size) {
      ::close(fd);
      auto records = wire::parse(std::string_view(answer).substr(head + 4, size));
      if (!records) ::_exit(3);
      return *records;
    }
  }
  ::_exit(3);
}

// Waits on a request FakeGitLab never answers: until the server stops or a signal ends the process.
void hold() {
  const int fd = connectToFake();
  send(fd, wire::holdPath, "");
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
  }
}

void flood(std::size_t mebibytes) {
  const std::string block(1 << 20, 'x');
  std::thread err([&] {
    for (std::size_t i = 0; i < mebibytes; ++i) writeAll(2, block);
  });
  for (std::size_t i = 0; i < mebibytes; ++i) writeAll(1, block);
  err.join();
}

std::size_t number(const wire::Records& records, std::string_view name) {
  const auto text = wire::first(records, name);
  std::size_t value = 0;
  if (text) std::from_chars(text->data(), text->data() + text->size(), value);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const char* portText = std::getenv(std::string(wire::portVariable).c_str());
  if (portText == nullptr ||
      std::from_chars(portText, portText + std::strlen(portText), port).ec != std::errc{}) {
    writeAll(2, "fake glab: no " + std::string(wire::portVariable) + "\n");
    return 1;
  }
  std::string start;
  for (int i = 1; i < argc; ++i) wire::add(start, "arg", argv[i]);
  for (char** each = environ; *each; ++each) wire::add(start, "env", *each);
  std::error_code failed;
  wire::add(start, "cwd", std::filesystem::current_path(failed).string());
  wire::add(start, "pid", std::to_string(::getpid()));
  const wire::Records behaviour = ask(wire::startPath, start);

  if (wire::first(behaviour, "ignoreTerm")) ::signal(SIGTERM, SIG_IGN);
  flood(number(behaviour, "flood"));

  std::string run;
  wire::add(run, "call", wire::first(behaviour, "call").value_or(""));
  struct stat input {};
  if (::fstat(0, &input) == 0 && !S_ISCHR(input.st_mode)) {
    std::string bytes;
    char buffer[65536];
    while (true) {
      const ssize_t got = ::read(0, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    wire::add(run, "stdin", bytes);
  }
  const wire::Records answer = ask(wire::runPath, run);

  std::this_thread::sleep_for(std::chrono::milliseconds(number(behaviour, "delay")));
  writeAll(1, wire::first(answer, "out").value_or(""));
  writeAll(2, wire::first(answer, "err").value_or(""));
  if (wire::first(behaviour, "grandchild") && ::fork() == 0) {
    hold();  // with both outputs still open
    ::_exit(0);
  }
  if (wire::first(behaviour, "hang")) hold();
  return static_cast<int>(number(answer, "status"));
}
