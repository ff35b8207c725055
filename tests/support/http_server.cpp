/*
 * Runs a scripted HTTP/1.1 server on a real socket, with TLS when asked: one thread accepts, and
 * each accepted connection gets a thread that reads a request, records it, picks a response and
 * plays its steps until the connection has to end. The test's calls and these threads meet in
 * ServerShared, under one mutex, with a condition variable that tells waiting tests of new
 * requests and closed connections. ConnectionIO::wait polls the socket together with an eventfd
 * and the stop pipe, so a thread in a delay, a stall or a feed still notices the client, a release
 * and the shutdown. stop() first signals, then joins the threads, and frees descriptors and TLS
 * objects last.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <set>
#include <stdexcept>

namespace quv::test {

namespace {

// Folds ASCII letters only, whatever the locale, so "content-length" equals "Content-Length" while
// bytes outside A to Z must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// writeResponse asks this before adding a framing header, so a value the script gave goes out as
// it is and not a second time.
bool hasHeader(const HeaderList& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return equalsIgnoringCase(h.first, name); });
}

std::string reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// OpenSSL writes to the socket without MSG_NOSIGNAL, so a client that has gone would otherwise end
// the whole test process with SIGPIPE. The static's initialiser runs once even when several
// servers are made at the same time; the setting holds for the process.
void ignoreSigpipeOnce() {
  static const bool done = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

// Chunk sizes go out in hexadecimal without a prefix: 26 becomes "1a".
std::string hex(std::size_t n) {
  char buf[32];
  int len = std::snprintf(buf, sizeof buf, "%zx", n);
  return std::string(buf, static_cast<std::size_t>(len));
}

}  // namespace

// ---- Response and request helpers ----

Response Response::text(int status, std::string body, std::string contentType) {
  return Response{status, {{"Content-Type", std::move(contentType)}}, {Piece{std::move(body)}}};
}

Response Response::json(int status, std::string body) { return text(status, std::move(body), "application/json"); }

// Each event becomes a piece, and so a chunk, of its own, sent as given: the caller supplies the
// blank line that ends an event. The gap goes between events and not before the first, so three
// events with a 50 ms gap take about 100 ms.
Response Response::sse(std::vector<std::string> events, std::chrono::milliseconds gap) {
  Response r{200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}}, {}, Framing::chunked};
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i > 0 && gap > 0ms) r.body.emplace_back(Delay{gap});
    r.body.emplace_back(Piece{std::move(events[i])});
  }
  return r;
}

Response Response::redirect(int status, std::string location) {
  return Response{status, {{"Location", std::move(location)}}, {}};
}

// The first match wins when a header was sent more than once; `headers` keeps them all in order.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return std::nullopt;
}

// ---- BodyFeed ----

BodyFeed::BodyFeed() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

BodyFeed::~BodyFeed() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

// An eventfd adds up what is written to it, so several wakes before the reader looks become one.
// Nothing is lost by that, since take() hands over all that is queued.
void BodyFeed::wake() {
  std::uint64_t one = 1;
  (void)::write(wakeFd_, &one, sizeof one);
}

// False means the bytes were dropped: the feed has ended, was cut, or its response is over. The
// piece is queued before the wake, so the woken reader finds it, and the wake comes after
// unlocking, so the reader need not wait for this thread.
bool BodyFeed::push(std::string bytes) {
  {
    std::lock_guard g(lock);
    if (stopped_ || ended_ || cut_) return false;
    pieces_.push_back(std::move(bytes));
  }
  wake();
  return true;
}

// Pieces queued earlier still go out: ConnectionIO::feed writes what it took before it looks at
// the flag.
void BodyFeed::end() {
  {
    std::lock_guard g(lock);
    ended_ = true;
  }
  wake();
}

// Like end(), this lets queued pieces out first, but then the connection closes without the rest
// of the response. When both were called, the cut wins.
void BodyFeed::cut() {
  {
    std::lock_guard g(lock);
    cut_ = true;
  }
  wake();
}

// A snapshot that may be outdated on return; a caller about to send should go by the result of
// push().
bool BodyFeed::live() const {
  std::lock_guard g(lock);
  return !stopped_ && !ended_ && !cut_;
}

// Pieces and flags are taken under one lock. As push() refuses after end() or cut(), a set flag
// means that no further piece can follow those in this batch.
BodyFeed::Taken BodyFeed::take() {
  std::lock_guard g(lock);
  Taken taken;
  taken.pieces.swap(pieces_);
  taken.ended = ended_;
  taken.cut = cut_;
  return taken;
}

// Called by the connection thread once its response is done with the feed, so later pushes report
// false instead of queueing bytes that nobody reads. No wake is needed, as the reader itself calls
// it.
void BodyFeed::stopReading() {
  std::lock_guard g(lock);
  stopped_ = true;
}

// ---- Server state ----

namespace detail {

// One accepted connection, shared by the server's list and the connection's thread. Entries stay
// in the list after the connection ends, so `index` remains its position there and a recorded
// request can refer to it.
struct ServerConnection {
  std::size_t index = 0;
  int fd = -1;     // guarded by Shared::lock once the connection is registered
  int wakeFd = -1;  // eventfd written by release()
  SSL* ssl = nullptr;
  bool clientClosed = false;  // guarded by Shared::lock
  bool ended = false;         // guarded by Shared::lock
  std::string input;          // bytes read but not yet parsed; connection thread only
};

// `lock` guards the queue, handler, requests, connections, released names, threads and `stopping`.
// The stop pipe and TLS context are set before the accept thread starts and then just read, and
// the byte count is atomic, so these are used without it.
struct ServerShared {
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::deque<Response> queue;
  Handler handler;
  std::vector<RecordedRequest> requests;
  std::vector<std::shared_ptr<ServerConnection>> connections;
  // Names stay here once released, so a stall that is reached after its release goes straight on.
  std::set<std::string> released;
  std::vector<std::thread> threads;
  bool stopping = false;
  std::atomic<std::size_t> bytesWritten{0};
  int stopPipe[2] = {-1, -1};
  SSL_CTX* tls = nullptr;

  // Also cleans up when the server's constructor throws, since its shared_ptr member is already
  // built by then and the server's own destructor does not run.
  ~ServerShared() {
    if (stopPipe[0] >= 0) ::close(stopPipe[0]);
    if (stopPipe[1] >= 0) ::close(stopPipe[1]);
    if (tls) SSL_CTX_free(tls);
  }
};

}  // namespace detail

namespace {

// `woken` says no more than that something may have changed: callers look at their condition again
// and wait on if it does not hold.
enum class Event { readable, woken, stopped, timedOut };

}  // namespace

namespace {

// Everything a connection thread does with its socket.
class ConnectionIO {
 public:
  using Connection = detail::ServerConnection;
  using Shared = detail::ServerShared;

  ConnectionIO(Shared& shared, Connection& c) : shared_(shared), c_(c) {}

  // Without a deadline it waits for as long as it takes. The deadline is a point in time, so a
  // poll interrupted by a signal starts again with just the time that is left.
  Event wait(std::optional<std::chrono::steady_clock::time_point> deadline, int extraWakeFd = -1) {
    // Bytes that OpenSSL has already decrypted are no longer in the socket, so poll would not
    // report them and the thread could sleep on data it already has.
    if (c_.ssl && SSL_pending(c_.ssl) > 0) return Event::readable;
    for (;;) {
      pollfd fds[4] = {{c_.fd, POLLIN, 0}, {c_.wakeFd, POLLIN, 0}, {shared_.stopPipe[0], POLLIN, 0}, {extraWakeFd, POLLIN, 0}};
      int timeout = -1;
      if (deadline) {
        // Rounded up: with 0.4 ms left, rounding down would give a timeout of 0 and report the
        // deadline too early.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        // A deadline already past must become 0, since poll takes a negative timeout as "no
        // limit".
        timeout = static_cast<int>(std::max<long long>(0, left.count()));
      }
      int n = ::poll(fds, extraWakeFd >= 0 ? 4 : 3, timeout);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Event::stopped;
      }
      // Checked first, so stopping wins over data and wakes. The byte in the pipe is not read,
      // which keeps it visible to all the other threads that poll the same end.
      if (fds[2].revents) return Event::stopped;
      if (fds[1].revents) {
        // Reading sets the eventfd back to zero; otherwise each later poll would return at once.
        std::uint64_t v;
        (void)::read(c_.wakeFd, &v, sizeof v);
        return Event::woken;
      }
      if (extraWakeFd >= 0 && fds[3].revents) {
        std::uint64_t v;
        (void)::read(extraWakeFd, &v, sizeof v);
        return Event::woken;
      }
      // Any event counts, a hang-up or error too: the read that follows then finds the end of the
      // stream.
      if (fds[0].revents) return Event::readable;
      if (n == 0) return Event::timedOut;
    }
  }

  // Reads what is available into the input buffer; false on end of stream or error (the client is
  // then marked as having closed the connection).
  bool fill() {
    char buf[16384];
    long n;
    if (c_.ssl) {
      n = SSL_read(c_.ssl, buf, sizeof buf);
    } else {
      do n = ::recv(c_.fd, buf, sizeof buf, 0);
      while (n < 0 && errno == EINTR);
    }
    // Zero (end of stream) and a negative result (error) are treated alike: the client has gone.
    if (n > 0) {
      c_.input.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    markClientClosed();
    return false;
  }

  // Reads until `have` holds; false when the connection ended or the server stops.
  template <class Pred>
  bool readUntil(Pred have) {
    // Tested before the first wait, because the input buffer may already hold what is wanted, such
    // as a second request that arrived together with the first.
    while (!have()) {
      switch (wait(std::nullopt)) {
        case Event::readable:
          if (!fill()) return false;
          break;
        case Event::woken:
        case Event::timedOut:
          break;
        case Event::stopped:
          return false;
      }
    }
    return true;
  }

  bool writeAll(std::string_view data) {
    while (!data.empty()) {
      long n;
      if (c_.ssl) {
        // SSL_write takes its length as an int, so at most 1 MiB is offered per call and the loop
        // goes on with the rest.
        n = SSL_write(c_.ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
        if (n <= 0) {
          markClientClosed();
          return false;
        }
      } else {
        n = ::send(c_.fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
          if (errno == EINTR) continue;
          // Of the errors on a plain socket, just these two mean that the client left; others end
          // the write without marking the connection.
          if (errno == EPIPE || errno == ECONNRESET) markClientClosed();
          return false;
        }
      }
      data.remove_prefix(static_cast<std::size_t>(n));
      // Counts heads, chunk framing and interim responses as well as bodies, but before
      // encryption, so without the overhead of TLS records.
      shared_.bytesWritten += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Waits out a delay while watching for the client going away; false when the connection ended.
  bool pause(std::chrono::milliseconds time) {
    // Fixed once at the start, so wakes and incoming bytes do not lengthen the delay. Bytes read
    // meanwhile stay in the input buffer for the next request.
    auto deadline = std::chrono::steady_clock::now() + time;
    for (;;) {
      switch (wait(deadline)) {
        case Event::timedOut: return true;
        case Event::readable:
          if (!fill()) return false;
          break;
        case Event::woken: break;
        case Event::stopped: return false;
      }
    }
  }

  // Writes what the feed gets until it ends (true) or is cut, the client goes or the server stops (false).
  template <class Write>
  bool feed(BodyFeed& feed, Write&& write) {
    for (;;) {
      // Taken before waiting, so pieces pushed before the response got here go out at once. A push
      // between this and the wait leaves the eventfd readable, and the wait returns immediately.
      BodyFeed::Taken taken = feed.take();
      for (const std::string& piece : taken.pieces) {
        if (!write(piece)) return false;
      }
      if (taken.cut) {
        closeCleanly();
        return false;
      }
      if (taken.ended) return true;
      switch (wait(std::nullopt, feed.wakeFd())) {
        case Event::readable:
          if (!fill()) return false;
          break;
        case Event::woken:
        case Event::timedOut:
          break;
        case Event::stopped:
          return false;
      }
    }
  }

  // release() adds the name under the lock before it writes the eventfd, so a woken thread finds
  // it. While it waits the socket is still read, so a client that leaves ends the stall with
  // false.
  bool stall(const std::string& name) {
    return readUntil([&] {
      std::lock_guard g(shared_.lock);
      return shared_.released.contains(name);
    });
  }

  // Without `notify` the TLS close alert is left out, so the client sees the stream break off.
  // Setting fd to -1 makes a second call do nothing, which serve() relies on. The lock keeps
  // stop() from shutting down a descriptor number that has been closed and given out again.
  void closeCleanly(bool notify = true) {
    std::lock_guard g(shared_.lock);
    if (c_.fd < 0) return;
    if (c_.ssl && notify) SSL_shutdown(c_.ssl);
    ::shutdown(c_.fd, SHUT_WR);
    ::close(c_.fd);
    c_.fd = -1;
  }

  void reset() {
    std::lock_guard g(shared_.lock);
    if (c_.fd < 0) return;
    // Lingering for zero seconds makes close() drop unsent data and send a TCP reset instead of an
    // orderly end.
    linger hard{1, 0};
    ::setsockopt(c_.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(c_.fd);
    c_.fd = -1;
  }

  // Takes the lock itself, so it must not be called with the lock held.
  void markClientClosed() {
    {
      std::lock_guard g(shared_.lock);
      c_.clientClosed = true;
    }
    shared_.changed.notify_all();
  }

 private:
  Shared& shared_;
  Connection& c_;
};

// Gives nothing when the connection ends, the server stops or the request line lacks two spaces; a
// length that is not a number throws out of std::stoul, and serve() catches that. Bytes after the
// request stay in the connection's input for the next call.
std::optional<RecordedRequest> readRequest(ConnectionIO& io, detail::ServerConnection& c) {
  std::string& in = c.input;
  std::size_t headerEnd = std::string::npos;
  if (!io.readUntil([&] { return (headerEnd = in.find("\r\n\r\n")) != std::string::npos; })) return std::nullopt;
  std::string head = in.substr(0, headerEnd);
  in.erase(0, headerEnd + 4);

  RecordedRequest request;
  std::size_t lineEnd = head.find("\r\n");
  std::string_view requestLine = std::string_view(head).substr(0, lineEnd);
  auto sp1 = requestLine.find(' ');
  auto sp2 = requestLine.rfind(' ');
  // The target is all between the first and the last space: in "GET /a HTTP/1.1" these are at 3
  // and 6, which gives the two characters from 4, "/a". With a single space both searches find the
  // same one, and the request is refused.
  if (sp1 == std::string_view::npos || sp2 == sp1) return std::nullopt;
  request.method = std::string(requestLine.substr(0, sp1));
  request.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
  request.version = std::string(requestLine.substr(sp2 + 1));
  // A request without headers has no line break left in `head`, as the search stopped at the blank
  // line; starting at the end then skips the loop.
  std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string_view line = std::string_view(head).substr(pos, end - pos);
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    pos = end + 2;
  }

  // A client that sends this header may hold back its body until the interim response arrives, so
  // it must go out before the body is read.
  if (auto expect = request.header("Expect"); expect && equalsIgnoringCase(*expect, "100-continue")) {
    if (!io.writeAll("HTTP/1.1 100 Continue\r\n\r\n")) return std::nullopt;
  }

  // Looked at before Content-Length, so chunked decides when both are present. With neither, the
  // body is empty.
  auto encoding = request.header("Transfer-Encoding");
  if (encoding && encoding->find("chunked") != std::string::npos) {
    request.chunked = true;
    for (;;) {
      std::size_t eol = std::string::npos;
      if (!io.readUntil([&] { return (eol = in.find("\r\n")) != std::string::npos; })) return std::nullopt;
      // std::stoul stops at the first character that is not a hex digit, so an extension is
      // ignored: "1a;x=y" is 26 bytes.
      std::size_t size = std::stoul(in.substr(0, eol), nullptr, 16);
      in.erase(0, eol + 2);
      if (size == 0) {
        // Trailer fields up to the empty line.
        for (;;) {
          if (!io.readUntil([&] { return (eol = in.find("\r\n")) != std::string::npos; })) return std::nullopt;
          // The line break at position 0 is the empty line that ends the trailers; the trailer
          // fields before it are dropped.
          bool last = eol == 0;
          in.erase(0, eol + 2);
          if (last) break;
        }
        break;
      }
      // The 2 is the line break after the chunk's data, which is awaited and removed but not added
      // to the body.
      if (!io.readUntil([&] { return in.size() >= size + 2; })) return std::nullopt;
      request.body.append(in, 0, size);
      in.erase(0, size + 2);
    }
  } else if (auto length = request.header("Content-Length")) {
    std::size_t size = std::stoul(*length);
    if (!io.readUntil([&] { return in.size() >= size; })) return std::nullopt;
    request.body = in.substr(0, size);
    in.erase(0, size);
  }
  // Ties the request to its connection, which is how waitForClientClose and clientClosed find it.
  request.connection = c.index;
  return request;
}

// Writes one response; false when the connection must end afterwards.
bool writeResponse(ConnectionIO& io, const Response& r, const RecordedRequest& request) {
  // For HEAD the head goes out as for GET, with the computed length, but no body step runs, so
  // delays, stalls and feeds are passed over too.
  bool headOnly = request.method == "HEAD";
  // With rawBytes no head is written: the body steps are the whole response, status line included.
  if (r.framing != Framing::rawBytes) {
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " +
                       (r.reason.empty() ? reasonPhrase(r.status) : r.reason) + "\r\n";
    for (const auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
    switch (r.framing) {
      case Framing::contentLength:
        if (!hasHeader(r.headers, "Content-Length")) {
          // Adds up pieces and repeats: "ab" and then "xyz" four times make 2 + 12 = 14. Bytes
          // from a Feed are not known yet and do not count.
          std::size_t total = 0;
          for (const auto& step : r.body) {
            if (auto* p = std::get_if<Piece>(&step)) total += p->bytes.size();
            if (auto* p = std::get_if<Repeat>(&step)) total += p->bytes.size() * p->times;
          }
          head += "Content-Length: " + std::to_string(total) + "\r\n";
        }
        break;
      case Framing::chunked:
        if (!hasHeader(r.headers, "Transfer-Encoding")) head += "Transfer-Encoding: chunked\r\n";
        break;
      case Framing::close:
        if (!hasHeader(r.headers, "Connection")) head += "Connection: close\r\n";
        break;
      default:
        break;
    }
    head += "\r\n";
    if (!io.writeAll(head)) return false;
  }
  if (!headOnly) {
    auto writePiece = [&](const std::string& bytes) {
      if (r.framing != Framing::chunked) return io.writeAll(bytes);
      // An empty chunk would be written as "0" and a blank line, which tells the client that the
      // body is complete.
      if (bytes.empty()) return true;
      return io.writeAll(hex(bytes.size()) + "\r\n") && io.writeAll(bytes) && io.writeAll("\r\n");
    };
    for (const auto& step : r.body) {
      if (auto* piece = std::get_if<Piece>(&step)) {
        if (!writePiece(piece->bytes)) return false;
      } else if (auto* repeat = std::get_if<Repeat>(&step)) {
        for (std::size_t i = 0; i < repeat->times; ++i) {
          if (!writePiece(repeat->bytes)) return false;
        }
      } else if (auto* delay = std::get_if<Delay>(&step)) {
        if (!io.pause(delay->time)) return false;
      } else if (auto* stall = std::get_if<Stall>(&step)) {
        if (!io.stall(stall->name)) return false;
      } else if (auto* fed = std::get_if<Feed>(&step)) {
        const bool more = io.feed(*fed->feed, writePiece);
        // Done whether the feed ended or broke off, so the test's next push returns false.
        fed->feed->stopReading();
        if (!more) return false;
      } else if (std::holds_alternative<Close>(step)) {
        // Returning here skips the last chunk below, so a chunked body stays visibly unfinished.
        // The two steps after this one do the same with a different kind of close.
        io.closeCleanly();
        return false;
      } else if (std::holds_alternative<Reset>(step)) {
        io.reset();
        return false;
      } else if (std::holds_alternative<CloseWithoutNotify>(step)) {
        io.closeCleanly(false);
        return false;
      }
    }
    if (r.framing == Framing::chunked && !io.writeAll("0\r\n\r\n")) return false;
  }
  // These framings do not promise the client a length of the server's making, so the connection is
  // closed after the response and not used again.
  if (r.framing == Framing::close || r.framing == Framing::rawBytes || r.framing == Framing::asGiven) {
    io.closeCleanly();
    return false;
  }
  if (auto connection = request.header("Connection"); connection && equalsIgnoringCase(*connection, "close")) {
    io.closeCleanly();
    return false;
  }
  return true;
}

}  // namespace

// ---- HTTPServer ----

HTTPServer::HTTPServer(ServerOptions options) : options_(std::move(options)), shared_(std::make_shared<detail::ServerShared>()) {
  ignoreSigpipeOnce();
  if (::pipe2(shared_->stopPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");

  if (options_.tls) {
    shared_->tls = SSL_CTX_new(TLS_server_method());
    if (!shared_->tls ||
        SSL_CTX_use_certificate_chain_file(shared_->tls, options_.tls->certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(shared_->tls, options_.tls->privateKey.c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("cannot load the TLS identity of the test server");
    }
  }

  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(options_.port);
  if (::getaddrinfo(options_.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    throw std::runtime_error("cannot resolve " + options_.host);
  }
  listenFd_ = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  bool ok = listenFd_ >= 0 && ::bind(listenFd_, found->ai_addr, found->ai_addrlen) == 0 && ::listen(listenFd_, 64) == 0;
  ::freeaddrinfo(found);
  if (!ok) throw std::runtime_error("cannot listen on " + options_.host + ": " + std::strerror(errno));
  // Asks the socket for its port, because with port 0 the kernel picks a free one.
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &len);
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  // Started last: acceptLoop uses the listening socket, the stop pipe and the TLS context from its
  // first moment.
  acceptThread_ = std::thread([this] { acceptLoop(); });
}

HTTPServer::~HTTPServer() { stop(); }

// A second call returns at once. It must not be called from a handler, which runs on a connection
// thread: that thread would then be joining itself.
void HTTPServer::stop() {
  {
    std::lock_guard g(shared_->lock);
    if (shared_->stopping) return;
    shared_->stopping = true;
    char byte = 1;
    (void)::write(shared_->stopPipe[1], &byte, 1);
    // Wakes threads that are blocked inside a read, a write or a TLS handshake, where they do not
    // look at the stop pipe.
    for (auto& c : shared_->connections) {
      if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
    }
  }
  // Joined before the connection threads, so that no new thread can be added after the list is
  // taken.
  if (acceptThread_.joinable()) acceptThread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard g(shared_->lock);
    // Moved out so the joins run without the lock: a connection thread needs it to close its
    // socket and mark itself ended, and would otherwise block for good.
    threads.swap(shared_->threads);
  }
  for (auto& t : threads) t.join();
  ::close(listenFd_);
  listenFd_ = -1;
  std::lock_guard g(shared_->lock);
  // Not before the joins, as the threads use these until they return. The entries themselves stay,
  // so the recorded requests can still be asked about after stopping.
  for (auto& c : shared_->connections) {
    if (c->ssl) SSL_free(c->ssl);
    c->ssl = nullptr;
    if (c->fd >= 0) ::close(c->fd);
    c->fd = -1;
    if (c->wakeFd >= 0) ::close(c->wakeFd);
    c->wakeFd = -1;
  }
}

void HTTPServer::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {shared_->stopPipe[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    if (!fds[0].revents) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Sends small writes at once rather than letting TCP gather them, so the pieces and delays of
    // a script reach the client as timed.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_shared<detail::ServerConnection>();
    c->fd = fd;
    c->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Held from the check to the thread's start: either stop() finds this connection and its
    // thread in the lists, or this loop sees `stopping` and drops the socket.
    std::lock_guard g(shared_->lock);
    if (shared_->stopping) {
      ::close(fd);
      ::close(c->wakeFd);
      return;
    }
    // Read before the push, so it is the position the connection is about to get.
    c->index = shared_->connections.size();
    shared_->connections.push_back(c);
    shared_->threads.emplace_back([this, c] { serve(c); });
  }
}

void HTTPServer::serve(std::shared_ptr<detail::ServerConnection> c) {
  ConnectionIO io(*shared_, *c);
  bool ok = true;
  if (shared_->tls) {
    c->ssl = SSL_new(shared_->tls);
    SSL_set_fd(c->ssl, c->fd);
    // A failed handshake skips the loop: the connection counts in connectionCount() but records no
    // request.
    ok = SSL_accept(c->ssl) == 1;
  }
  while (ok) {
    std::optional<RecordedRequest> request;
    // An exception that left the thread's function would end the whole process; here it just ends
    // this connection.
    try {
      request = readRequest(io, *c);
    } catch (const std::exception&) {  // a malformed length or chunk size
      request.reset();
    }
    if (!request) break;
    {
      // Recorded before the response is chosen, so waitForRequests returns even while that
      // response is still stalled or delayed.
      std::lock_guard g(shared_->lock);
      shared_->requests.push_back(*request);
    }
    shared_->changed.notify_all();
    Response response = next(*request);
    if (!writeResponse(io, response, *request)) break;
  }
  io.closeCleanly();
  {
    std::lock_guard g(shared_->lock);
    c->ended = true;
  }
  shared_->changed.notify_all();
}

// Queued responses go first, each used once, in the order in which requests ask for them across
// all connections. The handler answers when the queue is empty, and a 404 when there is none.
Response HTTPServer::next(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard g(shared_->lock);
    if (!shared_->queue.empty()) {
      Response r = std::move(shared_->queue.front());
      shared_->queue.pop_front();
      return r;
    }
    // Copied so that it runs without the lock: a handler may then call requestCount() or
    // release(), which take the lock themselves.
    handler = shared_->handler;
  }
  if (handler) return handler(request);
  return Response::text(404, "no scripted response\n");
}

void HTTPServer::respond(Response response) {
  std::lock_guard g(shared_->lock);
  shared_->queue.push_back(std::move(response));
}

// Applies from the next request that finds the queue empty; a call already running keeps its own
// copy.
void HTTPServer::setHandler(Handler handler) {
  std::lock_guard g(shared_->lock);
  shared_->handler = std::move(handler);
}

std::string HTTPServer::baseURL() const {
  std::string host = options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
  return std::string(options_.tls ? "https://" : "http://") + host + ":" + std::to_string(port_);
}

// Adds the slash when it is missing: "v1" becomes "/v1", and an empty path becomes "/".
std::string HTTPServer::url(std::string_view path) const {
  std::string out = baseURL();
  if (path.empty() || path.front() != '/') out += '/';
  out += path;
  return out;
}

std::vector<RecordedRequest> HTTPServer::requests() const {
  std::lock_guard g(shared_->lock);
  return shared_->requests;
}

std::size_t HTTPServer::requestCount() const {
  std::lock_guard g(shared_->lock);
  return shared_->requests.size();
}

std::size_t HTTPServer::bytesWritten() const { return shared_->bytesWritten; }

// Counts connections accepted since the start, ended ones included.
std::size_t HTTPServer::connectionCount() const {
  std::lock_guard g(shared_->lock);
  return shared_->connections.size();
}

// `count` is the total since the server started, not the number of further requests; false when
// the time runs out first.
bool HTTPServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock g(shared_->lock);
  return shared_->changed.wait_for(g, timeout, [&] { return shared_->requests.size() >= count; });
}

// A request that has not arrived yet counts as not closed, so a test may begin waiting before it
// is sent.
bool HTTPServer::waitForClientClose(std::size_t requestIndex, std::chrono::milliseconds timeout) const {
  std::unique_lock g(shared_->lock);
  return shared_->changed.wait_for(g, timeout, [&] {
    if (requestIndex >= shared_->requests.size()) return false;
    return shared_->connections[shared_->requests[requestIndex].connection]->clientClosed;
  });
}

bool HTTPServer::clientClosed(std::size_t requestIndex) const {
  std::lock_guard g(shared_->lock);
  if (requestIndex >= shared_->requests.size()) return false;
  return shared_->connections[shared_->requests[requestIndex].connection]->clientClosed;
}

// Wakes all connections, since a name is not tied to one: those waiting for another name look
// again and go on waiting. After stop() the descriptors are -1 and are skipped.
void HTTPServer::release(const std::string& stallName) {
  std::lock_guard g(shared_->lock);
  shared_->released.insert(stallName);
  for (auto& c : shared_->connections) {
    if (c->wakeFd >= 0) {
      std::uint64_t one = 1;
      (void)::write(c->wakeFd, &one, sizeof one);
    }
  }
}

}  // namespace quv::test
