// A loopback HTTP/1.1 server for benchmarks that answers every request with one body kept in an anonymous
// file and sent by the kernel (sendfile), so that the server holds back neither side of a comparison and
// holds no copy of the body in the process's memory. One connection at a time; each is closed after its answer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace quv::bench {

class FileServer {
 public:
  explicit FileServer(std::string contentType) : contentType_(std::move(contentType)) {
    file_ = ::memfd_create("bench-answer", 0);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (file_ < 0 || listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
  }
  ~FileServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    ::close(file_);
  }
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  // Appends to the body; all of it is written before serve().
  void append(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(file_, bytes.data(), bytes.size());
      if (n <= 0) std::abort();
      bytes.remove_prefix(static_cast<std::size_t>(n));
      size_ += static_cast<std::size_t>(n);
    }
  }
  void serve() {
    thread_ = std::thread([this] { run(); });
  }
  std::size_t size() const { return size_; }
  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(std::string_view path) const { return baseURL() + std::string(path); }

 private:
  void run() {
    while (!stopping_) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      if (readRequest(connection)) answer(connection);
      ::close(connection);
    }
  }

  // The head and, when it gives a length, the body of the request.
  static bool readRequest(int connection) {
    std::string head;
    char buffer[65536];
    std::size_t end = std::string::npos;
    while (end == std::string::npos) {
      const ssize_t n = ::read(connection, buffer, sizeof buffer);
      if (n <= 0) return false;
      head.append(buffer, static_cast<std::size_t>(n));
      end = head.find("\r\n\r\n");
    }
    std::size_t bodyBytes = 0;
    for (std::string_view name : {"Content-Length:", "content-length:"}) {
      if (const std::size_t at = head.find(name); at != std::string::npos && at < end) {
        bodyBytes = std::strtoull(head.c_str() + at + name.size(), nullptr, 10);
      }
    }
    std::size_t have = head.size() - (end + 4);
    while (have < bodyBytes) {
      const ssize_t n = ::read(connection, buffer, sizeof buffer);
      if (n <= 0) return false;
      have += static_cast<std::size_t>(n);
    }
    return true;
  }

  void answer(int connection) const {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType_ +
                             "\r\nContent-Length: " + std::to_string(size_) + "\r\nConnection: close\r\n\r\n";
    if (::write(connection, head.data(), head.size()) != static_cast<ssize_t>(head.size())) return;
    off_t offset = 0;
    while (static_cast<std::size_t>(offset) < size_) {
      if (::sendfile(connection, file_, &offset, size_ - static_cast<std::size_t>(offset)) <= 0) return;
    }
  }

  std::string contentType_;
  int file_ = -1;
  int listener_ = -1;
  int port_ = 0;
  std::size_t size_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace quv::bench
