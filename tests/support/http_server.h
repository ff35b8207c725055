// A scripted HTTP/1.1 server on loopback for tests: it records every request and answers with scripted
// responses whose bodies arrive in pieces, with delays, stalls, bodies fed while the answer stays open,
// clean closes and resets, over plain TCP or TLS. One thread per connection; the destructor stops everything.
//
//   HTTPServer server;
//   server.respond(Response{200, {{"content-type", "text/event-stream"}},
//                           {Piece{"data: a\n\n"}, Delay{50ms}, Piece{"data: b\n\n"}}, Framing::chunked});
//   ... point the client at server.url("/v1/messages") ...
//   ASSERT_TRUE(server.waitForRequests(1));
//   EXPECT_EQ(server.requests()[0].header("x-api-key"), "sk-test");
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace quv::test {

using namespace std::chrono_literals;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Steps of a response body.
struct Piece {
  std::string bytes;  // written as one write (one chunk when chunked)
};
// The same bytes written `times` times (one chunk each when chunked); for big bodies without big scripts.
struct Repeat {
  std::string bytes;
  std::size_t times = 1;
};
struct Delay {
  std::chrono::milliseconds time;
};
// Holds the connection open without sending until `release(name)` (latched: a released name stays
// released), the client closes, or the server stops.
struct Stall {
  std::string name;
};
// A body fed while the answer stays open: each piece pushed is written as it comes (one chunk when chunked);
// end() goes on with the next step, cut() closes the connection there. Pieces pushed before the answer
// reaches this step wait for it. Thread-safe.
class BodyFeed {
 public:
  BodyFeed();
  ~BodyFeed();
  BodyFeed(const BodyFeed&) = delete;
  BodyFeed& operator=(const BodyFeed&) = delete;

  // False once the answer stopped reading the feed (the client went away, the server stopped).
  bool push(std::string bytes);
  void end();
  void cut();
  // Whether the answer still reads the feed.
  bool live() const;

  // For the server: what was pushed since the last take, and whether the feed ended or was cut.
  struct Taken {
    std::vector<std::string> pieces;
    bool ended = false;
    bool cut = false;
  };
  Taken take();
  void stopReading();
  int wakeFd() const { return wakeFd_; }

 private:
  void wake();
  mutable std::mutex lock;
  std::vector<std::string> pieces_;
  bool ended_ = false;
  bool cut_ = false;
  bool stopped_ = false;
  int wakeFd_ = -1;
};
struct Feed {
  std::shared_ptr<BodyFeed> feed;
};
struct Close {};  // closes the connection cleanly (FIN) at this point
struct Reset {};  // resets the connection (SO_LINGER 0) at this point
// With TLS: closes the TCP connection (FIN) without sending close_notify first. Without TLS: as Close.
struct CloseWithoutNotify {};
using Step = std::variant<Piece, Repeat, Delay, Stall, Feed, Close, Reset, CloseWithoutNotify>;

enum class Framing {
  contentLength,  // Content-Length is the sum of the pieces (added unless a header sets it)
  chunked,        // Transfer-Encoding: chunked, one chunk per non-empty piece, then the last chunk
  close,          // the body ends when the server closes the connection
  asGiven,        // status line and headers as given, pieces unframed (for malformed answers)
  rawBytes,       // no status line or headers at all: only the pieces (a non-HTTP answer)
};

struct Response {
  int status = 200;
  HeaderList headers;
  std::vector<Step> body;
  Framing framing = Framing::contentLength;
  std::string reason;  // empty: the usual phrase for the status

  static Response text(int status, std::string body, std::string contentType = "text/plain");
  static Response json(int status, std::string body);
  // A streamed text/event-stream answer: each event written as one chunk, `gap` between them.
  static Response sse(std::vector<std::string> events, std::chrono::milliseconds gap = 0ms);
  static Response redirect(int status, std::string location);
};

struct RecordedRequest {
  std::string method;
  std::string target;
  std::string version;
  HeaderList headers;  // in arrival order, names in their original case
  std::string body;    // chunked bodies already decoded
  bool chunked = false;
  std::size_t connection = 0;  // index of the connection it came on

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  bool hasHeader(std::string_view name) const { return header(name).has_value(); }
};

// Certificate and key files for a TLS server (see TestCA).
struct TLSIdentity {
  std::filesystem::path certificate;
  std::filesystem::path privateKey;
};

struct ServerOptions {
  std::string host = "127.0.0.1";  // or "::1"
  std::uint16_t port = 0;          // 0: an ephemeral port
  std::optional<TLSIdentity> tls;
};

using Handler = std::function<Response(const RecordedRequest&)>;

namespace detail {
struct ServerConnection;
struct ServerShared;
}  // namespace detail

class HTTPServer {
 public:
  explicit HTTPServer(ServerOptions options = {});
  ~HTTPServer();
  HTTPServer(const HTTPServer&) = delete;
  HTTPServer& operator=(const HTTPServer&) = delete;

  // Queues a response for the next request. Queued responses are used first, in order; then the
  // handler; without either the server answers 404.
  void respond(Response response);
  void setHandler(Handler handler);

  std::uint16_t port() const { return port_; }
  const std::string& host() const { return options_.host; }
  // "http://127.0.0.1:PORT" (https with TLS, IPv6 hosts in brackets).
  std::string baseURL() const;
  std::string url(std::string_view path) const;

  std::vector<RecordedRequest> requests() const;
  std::size_t requestCount() const;
  // Waits until at least `count` requests arrived; false on time-out.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = 5s) const;
  // Waits until the client closed (or reset) the connection that carried request `requestIndex`.
  bool waitForClientClose(std::size_t requestIndex, std::chrono::milliseconds timeout = 5s) const;
  bool clientClosed(std::size_t requestIndex) const;
  std::size_t connectionCount() const;
  // The bytes written to clients so far, over every connection (status lines, headers, bodies and framing).
  std::size_t bytesWritten() const;

  void release(const std::string& stallName = {});
  // Stops accepting, cuts every connection and joins every thread. Idempotent.
  void stop();

 private:
  void acceptLoop();
  void serve(std::shared_ptr<detail::ServerConnection> connection);
  Response next(const RecordedRequest& request);

  ServerOptions options_;
  std::uint16_t port_ = 0;
  int listenFd_ = -1;
  std::shared_ptr<detail::ServerShared> shared_;
  std::thread acceptThread_;
};

}  // namespace quv::test
