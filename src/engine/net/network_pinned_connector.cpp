/*
 * Opens a TCP connection to one numeric address, with TLS over it when a server name is given, and
 * moves bytes through it until it is closed. The socket does not block: an operation that cannot
 * go on sleeps in a poll and is then tried again. That poll also watches an eventfd which a stop
 * callback writes to, so a stop requested on another thread ends the wait. Connections share one
 * TLS context, kept until the trust store settings change.
 */
#include "engine/net/network_pinned_connector.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/base/files.h"
#include "engine/base/sigpipe_block.h"
#include "engine/net/openssl_library.h"
#include "engine/net/private_address.h"
#include "engine/net/tls_server_name.h"

namespace quv {

namespace {

constexpr std::size_t readSize = 65'536;

// The library, loaded once the client context has been made: every other call here comes after that.
const net::OpenSSLLibrary& tls() { return net::OpenSSLLibrary::loaded(); }

struct SSLContextDeleter {
  void operator()(SSL_CTX* c) const { tls().SSL_CTX_free(c); }
};
struct SSLDeleter {
  void operator()(SSL* s) const { tls().SSL_free(s); }
};
using UniqueSSL = std::unique_ptr<SSL, SSLDeleter>;

std::string envOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Made once and never freed, as a fetch left running on a thread of its own may connect while the process exits.
struct ContextCache {
  std::mutex lock;
  std::shared_ptr<SSL_CTX> context;
  std::string key;
};

// The client context, rebuilt when the trust store settings change (tests point SSL_CERT_FILE at a test CA).
std::shared_ptr<SSL_CTX> clientContext() {
  static ContextCache& cache = *new ContextCache;
  // get() comes before the first tls() call; null means there is no library to make a context
  // with.
  if (net::OpenSSLLibrary::get() == nullptr) return nullptr;
  // The line break keeps the two settings apart: "ab" with "" and "a" with "b" would otherwise
  // give the same key.
  const std::string key = envOrEmpty("SSL_CERT_FILE") + '\n' + envOrEmpty("SSL_CERT_DIR");
  // Held while a context is built too, so threads connecting at the same time do not each build
  // one.
  std::lock_guard g(cache.lock);
  if (cache.context && key == cache.key) return cache.context;
  std::shared_ptr<SSL_CTX> made(tls().SSL_CTX_new(tls().TLS_client_method()), SSLContextDeleter{});
  if (!made) return nullptr;
  SSL_CTX* c = made.get();
  // SSL_CTX_set_min_proto_version and SSL_CTX_set_mode are macros over this function, and a table
  // of loaded functions can hold only the function.
  if (tls().SSL_CTX_ctrl(c, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr) != 1) return nullptr;
  tls().SSL_CTX_set_verify(c, SSL_VERIFY_PEER, nullptr);
  // With partial writes SSL_write may return once part of the data is out, and send() goes on from
  // there. The moving buffer lets a retry pass the same bytes from another address.
  tls().SSL_CTX_ctrl(c, SSL_CTRL_MODE, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER,
                     nullptr);
  // Without a readable store nothing verifies, and every handshake fails.
  tls().SSL_CTX_set_default_verify_paths(c);
  tls().ERR_clear_error();
  // A rebuild that failed above leaves the earlier context cached. Connections made with a
  // replaced context hold their own share of it.
  cache.context = std::move(made);
  cache.key = key;
  return cache.context;
}

// A socket (with its TLS session, when there is one) and the event that wakes its waits on a stop.
class SocketPinnedConnection final : public PinnedConnection {
 public:
  SocketPinnedConnection(files::UniqueFd fd, files::UniqueFd wake) : socket_(std::move(fd)), wake_(std::move(wake)) {}
  ~SocketPinnedConnection() override { close(); }

  // Waits for the non-blocking connect to finish.
  std::expected<void, PinnedFailure> finishConnect(std::stop_token stop) {
    // If the stop was requested already, the callback runs right here.
    auto waking = wakeOnStop(stop);
    if (auto ready = waitFor(POLLOUT, stop); !ready) return ready;
    // The socket turns writable whether the connect worked or failed; SO_ERROR tells which.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      return std::unexpected(PinnedHTTPError::connectFailed);
    }
    return {};
  }

  // Names the server and the protocol before the first SSL_connect, as both go out in the client's
  // first message. SSL_connect is then repeated, after the wait it asks for, until it returns 1; a
  // chain or name that does not verify ends it with connectFailed.
  std::expected<void, PinnedFailure> handshake(std::shared_ptr<SSL_CTX> context, const std::string& serverName,
                                               std::stop_token stop) {
    // ALPN's wire form puts a length byte before each name, 8 for "http/1.1". The literal's
    // closing NUL is no part of it, so 9 bytes are passed.
    static constexpr unsigned char alpn[] = "\x08http/1.1";
    context_ = std::move(context);
    ssl_.reset(tls().SSL_new(context_.get()));
    SSL* s = ssl_.get();
    // The host name control only tells the server which name is wanted; SSL_set1_host makes
    // verification compare the certificate with it. SSL_set_alpn_protos returns 0 on success,
    // unlike the others.
    if (!s || tls().SSL_set_fd(s, socket_.get()) != 1 ||
        tls().SSL_ctrl(s, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                       const_cast<char*>(serverName.c_str())) != 1 ||
        tls().SSL_set1_host(s, serverName.c_str()) != 1 ||
        tls().SSL_set_alpn_protos(s, alpn, sizeof alpn - 1) != 0) {
      tls().ERR_clear_error();
      return std::unexpected(PinnedHTTPError::connectFailed);
    }
    tls().SSL_set_hostflags(s, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    auto waking = wakeOnStop(stop);
    for (;;) {
      // SSL_get_error also looks at this thread's error queue, so an entry left there would turn a
      // plain wait into a failure.
      tls().ERR_clear_error();
      const int r = tls().SSL_connect(s);
      if (r == 1) return {};
      if (auto ready = waitForSSL(tls().SSL_get_error(s, r), stop, PinnedHTTPError::connectFailed); !ready) {
        return ready;
      }
    }
  }

  // Returns once all of `bytes` has been handed to the socket or the TLS session. After a failure
  // or a stop, part of it may have gone out already.
  std::expected<void, PinnedFailure> send(std::string_view bytes, std::stop_token stop) override {
    if (!socket_) return std::unexpected(PinnedHTTPError::connectFailed);
    auto waking = wakeOnStop(stop);
    while (!bytes.empty()) {
      if (stop.stop_requested()) return std::unexpected(PinnedCancelled{});
      long n;
      if (ssl_) {
        // OpenSSL writes to the socket without MSG_NOSIGNAL, so a peer that is gone could raise
        // SIGPIPE; the plain path passes the flag instead.
        SigpipeBlock quiet;
        tls().ERR_clear_error();
        const int r = tls().SSL_write(ssl_.get(), bytes.data(),
                                      static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX)));
        if (r <= 0) {
          const int error = tls().SSL_get_error(ssl_.get(), r);
          if (auto ready = waitForSSL(error, stop, PinnedHTTPError::connectFailed); !ready) return ready;
          // `bytes` has not moved, so the retry offers the same data, as OpenSSL requires after an
          // unfinished write.
          continue;
        }
        n = r;
      } else {
        n = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
          if (errno == EINTR) continue;
          if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(PinnedHTTPError::connectFailed);
          if (auto ready = waitFor(POLLOUT, stop); !ready) return ready;
          continue;
        }
      }
      // When 4 of 10 bytes went out, the next round offers the last 6.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  // Returns a piece of 1 to 65,536 bytes as soon as there is one, without filling the buffer
  // first. An empty optional is the orderly end of the stream; after close() the read fails as
  // truncated.
  std::expected<std::optional<std::string>, PinnedFailure> receive(std::stop_token stop) override {
    if (!socket_) return std::unexpected(PinnedHTTPError::truncatedResponse);
    auto waking = wakeOnStop(stop);
    std::string out(readSize, '\0');
    for (;;) {
      if (stop.stop_requested()) return std::unexpected(PinnedCancelled{});
      if (ssl_) {
        tls().ERR_clear_error();
        const int r = tls().SSL_read(ssl_.get(), out.data(), static_cast<int>(out.size()));
        if (r > 0) {
          out.resize(static_cast<std::size_t>(r));
          return out;
        }
        const int error = tls().SSL_get_error(ssl_.get(), r);
        if (error == SSL_ERROR_ZERO_RETURN) return std::nullopt;
        // An end without close_notify arrives here as an SSL error, like any other broken stream.
        if (auto ready = waitForSSL(error, stop, PinnedHTTPError::truncatedResponse); !ready)
          return std::unexpected(ready.error());
        continue;
      }
      const long n = ::recv(socket_.get(), out.data(), out.size(), 0);
      if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        return out;
      }
      if (n == 0) return std::nullopt;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(PinnedHTTPError::truncatedResponse);
      if (auto ready = waitFor(POLLIN, stop); !ready) return std::unexpected(ready.error());
    }
  }

  void close() noexcept override {
    // The session goes first, while its descriptor is still open. SSL_set_fd leaves that
    // descriptor with socket_, which closes it. A second call finds both empty and does nothing.
    ssl_.reset();
    socket_.reset();
  }

 private:
  struct Waker {
    const SocketPinnedConnection* connection;
    void operator()() const {
      // An eventfd takes an eight-byte number and adds it to its counter; it stays readable until
      // the counter is read.
      const std::uint64_t one = 1;
      (void)!::write(connection->wake_.get(), &one, sizeof one);
    }
  };
  // Wakes this connection's waits while registered, once `stop` is requested.
  std::stop_callback<Waker> wakeOnStop(const std::stop_token& stop) const {
    // A stop_callback cannot be moved, so it is built straight in the caller's variable. Its
    // destructor waits for a callback running on another thread, which keeps `this` valid for the
    // Waker.
    return std::stop_callback<Waker>(stop, Waker{this});
  }

  // Waits until the socket is ready for `events` (or has failed: the next call then reports it), or the stop
  // is requested.
  std::expected<void, PinnedFailure> waitFor(short events, const std::stop_token& stop) {
    for (;;) {
      if (stop.stop_requested()) return std::unexpected(PinnedCancelled{});
      // There is no timeout: a caller that wants a deadline has to request the stop.
      pollfd fds[2] = {{socket_.get(), events, 0}, {wake_.get(), POLLIN, 0}};
      const int n = ::poll(fds, 2, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(PinnedHTTPError::connectFailed);
      }
      if (fds[0].revents != 0) return {};
      // A stop is recorded before its callbacks run, so even if the read below takes a fresh wake,
      // the test at the top of the loop sees the stop. An old wake left in place would keep poll
      // from sleeping.
      if (fds[1].revents != 0 && !stop.stop_requested()) {
        // A wake left over from an earlier operation's stop.
        std::uint64_t drained;
        (void)!::read(wake_.get(), &drained, sizeof drained);
      }
    }
  }

  // After an OpenSSL call that did not complete: waits as it asks, or fails with `failure`.
  std::expected<void, PinnedFailure> waitForSSL(int sslError, const std::stop_token& stop, PinnedHTTPError failure) {
    // The direction comes from OpenSSL, not from the operation: a TLS read may have to write
    // first, and a write to read.
    switch (sslError) {
      case SSL_ERROR_WANT_READ:
        return waitFor(POLLIN, stop);
      case SSL_ERROR_WANT_WRITE:
        return waitFor(POLLOUT, stop);
      default:
        tls().ERR_clear_error();
        return std::unexpected(failure);
    }
  }

  files::UniqueFd socket_;
  files::UniqueFd wake_;
  std::shared_ptr<SSL_CTX> context_;  // outlives ssl_, which is declared after it
  UniqueSSL ssl_;
};

// The socket address of a numeric address, read by the same parsers that judged it; nothing otherwise.
std::optional<sockaddr_storage> socketAddress(std::string_view address, int port, socklen_t& length) {
  sockaddr_storage storage{};
  if (auto v4 = private_address::parseIPv4(address)) {
    auto* in = reinterpret_cast<sockaddr_in*>(&storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(static_cast<std::uint16_t>(port));
    std::memcpy(&in->sin_addr, v4->data(), 4);
    length = sizeof(sockaddr_in);
    return storage;
  }
  if (auto v6 = private_address::parseIPv6(address)) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<std::uint16_t>(port));
    for (std::size_t i = 0; i < 8; ++i) {
      // Each 16-bit group is stored high byte first: 0x2001 becomes 0x20, 0x01.
      in6->sin6_addr.s6_addr[2 * i] = static_cast<std::uint8_t>((*v6)[i] >> 8);
      in6->sin6_addr.s6_addr[2 * i + 1] = static_cast<std::uint8_t>((*v6)[i] & 0xFF);
    }
    length = sizeof(sockaddr_in6);
    return storage;
  }
  return std::nullopt;
}

}  // namespace

// Name, port, address and stop are checked before anything is opened. Without a server name the
// connection stays plain TCP and makes no OpenSSL call.
std::expected<std::unique_ptr<PinnedConnection>, PinnedFailure> NetworkPinnedConnector::connect(
    std::string_view address, int port, const std::optional<std::string>& serverName, std::stop_token stop) const {
  std::optional<std::string> name;
  if (serverName) {
    auto valid = tls_server_name_policy::validate(*serverName);
    if (!valid) return std::unexpected(valid.error());
    name = std::move(*valid);
  }
  if (port < 1 || port > 65535) return std::unexpected(PinnedHTTPError::invalidRequest);
  socklen_t length = 0;
  auto target = socketAddress(address, port, length);
  if (!target) return std::unexpected(PinnedHTTPError::invalidRequest);
  if (stop.stop_requested()) return std::unexpected(PinnedCancelled{});

  std::shared_ptr<SSL_CTX> context;
  if (name && !(context = clientContext())) return std::unexpected(PinnedHTTPError::connectFailed);
  files::UniqueFd fd(::socket(target->ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  files::UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!fd || !wake) return std::unexpected(PinnedHTTPError::connectFailed);
  const bool immediate = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*target), length) == 0;
  // EINPROGRESS is the usual answer of a non-blocking connect, and finishConnect() waits for the
  // outcome.
  if (!immediate && errno != EINPROGRESS) return std::unexpected(PinnedHTTPError::connectFailed);

  // The connection owns both descriptors from here, so the failure returns below close them by
  // destroying it.
  auto connection = std::make_unique<SocketPinnedConnection>(std::move(fd), std::move(wake));
  if (!immediate) {
    if (auto done = connection->finishConnect(stop); !done) return std::unexpected(done.error());
  }
  if (name) {
    if (auto done = connection->handshake(std::move(context), *name, stop); !done) return std::unexpected(done.error());
  }
  return connection;
}

}  // namespace quv
