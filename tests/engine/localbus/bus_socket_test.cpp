/*
 * Exercises the line transport over Unix stream sockets and the request client built on it,
 * against real sockets in a temporary folder. The lower-level cases drive both ends of a connected
 * pair, while the client cases send one request to a one-shot server thread or to a socket that
 * does not answer. Time limits reach the socket functions as absolute steady-clock deadlines, and
 * the client takes a duration. Failures are compared by kind, and by full text where the wording
 * has to tell two causes apart.
 */
#include "engine/localbus/bus_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/localbus/bus_client.h"
#include "engine/localbus/local_bus.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using local_bus_socket::Line;
using test::TempDir;

// Turns a duration into an absolute deadline. A negative duration gives one that has already
// passed, which the deadline cases below use on purpose.
MonoTime in(Duration d) { return std::chrono::steady_clock::now() + d; }

// A connected pair of non-blocking Unix stream sockets.
struct Pair {
  // Resetting one end closes it, so the other end sees a departed peer.
  files::UniqueFd a, b;
  Pair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    a.reset(fds[0]);
    b.reset(fds[1]);
  }
};

// A listener that answers one connection: it reads the request line, then writes `reply` as it stands.
class OneShotServer {
 public:
  // The socket is bound and listening before the thread starts, so a client may connect as soon as
  // the constructor returns. The thread takes over the reply and uses listener_ through `this`.
  OneShotServer(const std::string& path, std::string reply) {
    auto fd = local_bus_socket::listenUnix(path);
    EXPECT_TRUE(fd) << fd.error().describe();
    listener_ = std::move(*fd);
    thread_ = std::thread([this, reply = std::move(reply)] {
      // The wait is bounded to 10 seconds. Without a client the thread then returns, so the join
      // in the destructor cannot hang on accept.
      pollfd ready{listener_.get(), POLLIN, 0};
      if (::poll(&ready, 1, 10000) <= 0) return;
      files::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
      // The request is stored before the reply goes out, so a test that already has its answer
      // looks at request() after this step. The connection closes when the lambda ends, which is
      // how a reply without a line feed becomes a closed stream for the client.
      request_ = local_bus_socket::readLine(connection.get(), in(10s), local_bus::lineMax).text;
      local_bus_socket::writeAll(connection.get(), reply, in(10s));
    });
  }
  // The thread uses listener_ and request_, so it has to end before the members are destroyed.
  ~OneShotServer() { thread_.join(); }
  const std::string& request() const { return request_; }

 private:
  files::UniqueFd listener_;
  std::thread thread_;
  std::string request_;
};

TEST(BusSocket, PathLimitAndLeftoverSocket) {
  TempDir dir;
  const std::string base = dir.path().string() + "/";
  // Pads the path to exactly 103 bytes: a base of 20 bytes gets 83 letters. The temporary folder's
  // own path must be shorter than that, as the unsigned subtraction would wrap. 103 bytes is the
  // longest path accepted, and one more is refused by both listenUnix and connectUnix.
  const std::string path103 = base + std::string(103 - base.size(), 's');
  const std::string path104 = path103 + "s";
  EXPECT_EQ(local_bus_socket::listenUnix(path104).error(), LocalBusError::io(path104 + ": socket path too long"));
  EXPECT_EQ(local_bus_socket::connectUnix(path104, in(1s)).error(),
            LocalBusError::io(path104 + ": socket path too long"));
  // The refusal comes before anything is created on disk.
  EXPECT_FALSE(fs::exists(path104));

  // A file left by an earlier run is replaced; the new socket is private.
  dir.write(fs::path(path103).filename(), "left over");
  auto listener = local_bus_socket::listenUnix(path103);
  ASSERT_TRUE(listener) << listener.error().describe();
  EXPECT_TRUE(fs::is_socket(path103));
  EXPECT_EQ(test::modeOf(path103), 0600);
  EXPECT_TRUE(::fcntl(listener->get(), F_GETFL) & O_NONBLOCK);
  EXPECT_TRUE(::fcntl(listener->get(), F_GETFD) & FD_CLOEXEC);
  auto client = local_bus_socket::connectUnix(path103, in(1s));
  ASSERT_TRUE(client) << client.error().describe();
  EXPECT_TRUE(::fcntl(client->get(), F_GETFL) & O_NONBLOCK);
  EXPECT_TRUE(::fcntl(client->get(), F_GETFD) & FD_CLOEXEC);
}

TEST(BusSocket, ConnectingToNothing) {
  TempDir dir;
  const std::string dead = (dir.path() / "dead.sock").string();
  { ASSERT_TRUE(local_bus_socket::listenUnix(dead)); }  // closed: the file stays, nothing listens
  EXPECT_EQ(bus_client::request(dead, "{}", 1s).error(),
            (BusClientError{BusClientError::Kind::connect, "io(\"connect " + dead + ": Connection refused\")"}));
  const std::string missing = (dir.path() / "missing.sock").string();
  EXPECT_EQ(bus_client::request(missing, "{}", 1s).error().text,
            "io(\"connect " + missing + ": No such file or directory\")");
  // A socket file with no listener refuses connections, while a missing path is a different
  // failure and does not count as refusal.
  EXPECT_TRUE(local_bus_socket::refusesConnections(dead));
  EXPECT_FALSE(local_bus_socket::refusesConnections(missing));
}

TEST(BusSocket, FullBacklogOfAStoppedListenerEndsAtTheDeadline) {
  TempDir dir;
  const std::string path = (dir.path() / "stuck.sock").string();
  files::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The structure was zeroed, so the copied path stays terminated as long as it is shorter than
  // sun_path.
  std::memcpy(address.sun_path, path.data(), path.size());
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 0), 0);
  // Fill the backlog: it never accepts.
  std::vector<files::UniqueFd> queued;
  for (int i = 0; i < 64; ++i) {
    files::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // On Linux a non-blocking connect to a Unix socket with a full backlog fails at once with
    // EAGAIN instead of staying in progress. Any other errno means the setup itself went wrong.
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ASSERT_EQ(errno, EAGAIN);
      break;
    }
    queued.push_back(std::move(fd));
  }
  // Fewer than 64 queued connections proves that the loop ended on a full backlog and not by
  // running out of attempts.
  ASSERT_LT(queued.size(), 64u);

  const auto start = std::chrono::steady_clock::now();
  auto answer = bus_client::request(path, R"({"op":"ping"})", 300ms);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(answer.error(),
            (BusClientError{BusClientError::Kind::connect, "io(\"connect " + path + ": Connection timed out\")"}));
  // The lower bound shows that the client keeps trying after the first EAGAIN; the upper bound
  // shows that it gives up near its 300 ms limit.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 1s);
  // The stale sweep leaves such a socket alone: it is not refused.
  EXPECT_FALSE(local_bus_socket::refusesConnections(path));
}

TEST(BusSocket, AnswerLineLimit) {
  TempDir dir;
  const std::string path = (dir.path() / "a.sock").string();
  // A JSON string of exactly lineMax bytes, quotes included.
  const std::string longest = "\"" + std::string(local_bus::lineMax - 2, 'x') + "\"";
  {
    OneShotServer server(path, longest + "\n");
    auto answer = bus_client::request(path, R"({"op":"ping"})", 10s);
    ASSERT_TRUE(answer) << answer.error().describe();
    EXPECT_EQ(answer->asString()->size(), local_bus::lineMax - 2);
    EXPECT_EQ(server.request(), R"({"op":"ping"})");
  }
  {
    // The extra space makes the line lineMax + 1 bytes. It would still be valid JSON, so length
    // alone decides here.
    OneShotServer server(path, longest + " \n");
    EXPECT_EQ(bus_client::request(path, "{}", 10s).error(),
              (BusClientError{BusClientError::Kind::noAnswer, "too long"}));
  }
}

TEST(BusSocket, AnswersOfAFakeEndpoint) {
  TempDir dir;
  const std::string path = (dir.path() / "e.sock").string();
  struct Case {
    const char* reply;
    std::optional<JSONValue> answer;
    std::optional<BusClientError::Kind> error;
  };
  // Each case sets either an answer or an error. Only the first line of a reply counts, and a
  // reply with "ok":false is still an answer: the client reports errors of transport and parsing,
  // not refusals by the endpoint.
  const Case cases[] = {
      {"{\"v\":1,\"ok\":true}\n{\"second\":true}\n", JSONValue(JSONObject{{"v", 1}, {"ok", true}}), {}},
      {"{\"error\":\"unauthorized\",\"message\":\"token does not "
       "match\",\"ok\":false,\"v\":1}\n",
       JSONValue(JSONObject{{"error", "unauthorized"}, {"message", "token does not match"}, {"ok", false}, {"v", 1}}),
       {}},
      {"\n", {}, BusClientError::Kind::unreadable},
      {"not json\n", {}, BusClientError::Kind::unreadable},
      {"{\"partial\":", {}, BusClientError::Kind::noAnswer},  // closed before a line feed
  };
  for (const Case& c : cases) {
    // Each round listens on the same path again, which works because listenUnix replaces the
    // socket file left by the round before.
    OneShotServer server(path, c.reply);
    auto answer = bus_client::request(path, "{}", 10s);
    if (c.answer) {
      ASSERT_TRUE(answer) << c.reply << answer.error().describe();
      EXPECT_EQ(*answer, *c.answer) << c.reply;
    } else {
      ASSERT_FALSE(answer) << c.reply;
      EXPECT_EQ(answer.error().kind, *c.error) << c.reply;
      if (*c.error == BusClientError::Kind::noAnswer) {
        // An overlong line is noAnswer too, so the text has to tell the two causes apart.
        EXPECT_TRUE(answer.error().text.starts_with("closed: ")) << answer.error().text;
      }
    }
  }
}

TEST(BusSocket, LinesAndDeadlines) {
  {
    Pair p;
    ASSERT_TRUE(local_bus_socket::writeAll(p.a.get(), "one\r\ntwo\n", in(1s)));
    const Line line = local_bus_socket::readLine(p.b.get(), in(1s), 100);
    EXPECT_EQ(line.kind, Line::Kind::line);
    // Only the line feed ends a line and is dropped; a carriage return before it stays in the
    // text.
    EXPECT_EQ(line.text, "one\r");
  }
  {
    Pair p;  // invalid UTF-8 is replaced
    // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
    // one.
    ASSERT_TRUE(local_bus_socket::writeAll(p.a.get(),
                                           "a\xff"
                                           "b\n",
                                           in(1s)));
    // The three bytes are U+FFFD in UTF-8, standing in for the single bad byte.
    EXPECT_EQ(local_bus_socket::readLine(p.b.get(), in(1s), 100).text,
              "a\xEF\xBF\xBD"
              "b");
  }
  {
    Pair p;  // the limit counts the bytes before the line feed
    ASSERT_TRUE(local_bus_socket::writeAll(p.a.get(), "12345\n", in(1s)));
    EXPECT_EQ(local_bus_socket::readLine(p.b.get(), in(1s), 4).kind, Line::Kind::tooLong);
  }
  {
    Pair p;  // silence until the deadline; a deadline already passed reads nothing
    EXPECT_EQ(local_bus_socket::readLine(p.b.get(), in(50ms), 100).kind, Line::Kind::timedOut);
    ASSERT_TRUE(local_bus_socket::writeAll(p.a.get(), "ready\n", in(1s)));
    // The line is already waiting in the socket, yet the passed deadline wins.
    EXPECT_EQ(local_bus_socket::readLine(p.b.get(), in(-1ms), 100).kind, Line::Kind::timedOut);
    EXPECT_FALSE(local_bus_socket::writeAll(p.a.get(), "x", in(-1ms)));
    EXPECT_TRUE(local_bus_socket::writeAll(p.a.get(), "", in(-1ms)));
    const auto start = std::chrono::steady_clock::now();
    // The peer is still open, so nothing but the deadline can end this drain.
    local_bus_socket::drain(p.b.get(), in(-1ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
  }
  {
    Pair p;  // a peer that has gone: writing fails instead of raising SIGPIPE
    p.b.reset();
    EXPECT_FALSE(local_bus_socket::writeAll(p.a.get(), "x", in(1s)));
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(local_bus_socket::readLine(p.a.get(), in(1s), 100).kind, Line::Kind::closed);
  }
  {
    Pair p;  // drain takes in what the peer sends and ends when it closes, long before the deadline
    // Writing runs on its own thread because 200000 bytes may not fit in the socket buffer, and
    // writeAll then has to wait until drain makes room. Closing the end afterwards is what lets
    // drain finish.
    std::thread writer([&] {
      EXPECT_TRUE(local_bus_socket::writeAll(p.a.get(), std::string(200000, 'z'), in(5s)));
      p.a.reset();
    });
    const auto start = std::chrono::steady_clock::now();
    local_bus_socket::drain(p.b.get(), in(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
    writer.join();
  }
}

}  // namespace
}  // namespace quv
