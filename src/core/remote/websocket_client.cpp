/*
 * Runs a WebSocket connection to a loopback port on a thread of its own. Callers encode frames
 * into a locked queue and poke an eventfd; the thread's poll wakes, moves the frames into its
 * write queue and sends what the socket takes. The thread first connects and upgrades in open(),
 * then serves both directions in loop() until finish() tells the end, and lingers until the client
 * is destroyed so that later frames still get a failed completion. Events are called on that
 * thread, and none is started once destruction has been noticed.
 */
#include "core/remote/websocket_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "core/remote/websocket_handshake.h"

namespace quv {

// The code is shown for a violation and a peer's close: a close with 1001 and no reason reads
// "closed by the peer with 1001".
std::string WebSocketEnd::describe() const {
  switch (kind) {
    case Kind::invalidRequest: return "invalid request: " + detail;
    case Kind::connectFailed: return "could not connect: " + detail;
    case Kind::timedOut: return "no WebSocket upgrade within the deadline";
    case Kind::refused: return "upgrade refused: " + detail;
    case Kind::badUpgrade: return "bad upgrade answer: " + detail;
    case Kind::violation: return "closed with " + std::to_string(code) + ": " + detail;
    case Kind::closed: return "closed by the peer with " + std::to_string(code) + (detail.empty() ? "" : ": " + detail);
    case Kind::closeUnanswered: return "the peer did not answer the close";
    case Kind::streamEnded: return "the stream ended: " + detail;
    case Kind::socketError: return "socket error: " + detail;
  }
  return detail;
}

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;
constexpr std::size_t readSize = 65'536;

// Rounded up, so that 0.4 ms left gives a wait of 1 ms and not a busy loop of zero waits. The cap
// keeps the value within an int.
int millisecondsUntil(SteadyTime deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

}  // namespace

// What the connection's thread owns: the socket, the frames taken from the caller, the reader.
class WebSocketConnectionRun {
 public:
  explicit WebSocketConnectionRun(WebSocketClient& client)
      : client_(client), reader_(WebSocketFrameReader::Peer::server, client.request_.maxMessageBytes) {}

  void run() {
    // No end means either upgraded or stopped, and stopped_ tells them apart. open() may also have
    // finished the connection while reading early frames; loop() then does nothing.
    if (auto end = open()) {
      finish(std::move(*end));
    } else if (!stopped_) {
      loop();
    }
    linger();
  }

 private:
  enum class Wait { ready, timedOut, stopped };
  using Outgoing = WebSocketClient::Outgoing;

  bool stopping() {
    std::lock_guard g(client_.lock);
    return client_.stopping_;
  }

  // Reading resets the eventfd's counter, so several wake-ups collapse into one. The descriptor
  // does not block when there is nothing to read.
  void drainWake() {
    std::uint64_t count;
    (void)!::read(client_.wake_.get(), &count, sizeof count);
  }

  // Waits for the socket or the deadline; a wake-up only ends the wait when the client is being destroyed.
  Wait waitFor(short events, SteadyTime deadline) {
    for (;;) {
      pollfd fds[2] = {{socket_.get(), events, 0}, {client_.wake_.get(), POLLIN, 0}};
      const int n = ::poll(fds, 2, millisecondsUntil(deadline));
      if (n < 0 && errno != EINTR) return Wait::timedOut;
      if (fds[1].revents != 0) {
        drainWake();
        // Frames queued during the upgrade also wake this wait; they stay in the client's queue
        // until loop() takes them.
        if (stopping()) return stopped_ = true, Wait::stopped;
      }
      if (fds[0].revents != 0) return Wait::ready;
      if (std::chrono::steady_clock::now() >= deadline) return Wait::timedOut;
    }
  }

  static WebSocketEnd ending(WebSocketEnd::Kind kind, std::string detail, int code = 0) {
    return WebSocketEnd{kind, code, std::move(detail)};
  }

  // Connects, upgrades and hands on the answer; an end when that failed (nothing when stopped).
  std::optional<WebSocketEnd> open() {
    using Kind = WebSocketEnd::Kind;
    const auto& request = client_.request_;
    // One deadline covers connecting, sending the request and reading the answer head.
    const SteadyTime deadline = std::chrono::steady_clock::now() + request.deadline;
    if (request.port < 1 || request.port > 65535) return ending(Kind::invalidRequest, "the port is out of range");
    const std::string key = websocket_handshake::newKey();
    auto head = websocket_handshake::request(request.port, request.path, key, request.headers);
    if (!head) return ending(Kind::invalidRequest, head.error());

    socket_ = files::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket_) return ending(Kind::connectFailed, files::errorText(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(request.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      // The socket does not block, so a connect under way reports EINPROGRESS. Becoming writable
      // just means that it is over; SO_ERROR below tells whether it worked.
      if (errno != EINPROGRESS) return ending(Kind::connectFailed, files::errorText(errno));
      switch (waitFor(POLLOUT, deadline)) {
        case Wait::stopped: return std::nullopt;
        case Wait::timedOut: return ending(Kind::timedOut, {});
        case Wait::ready: break;
      }
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(socket_.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      if (error != 0) return ending(Kind::connectFailed, files::errorText(error));
    }

    std::string_view unsent = *head;
    while (!unsent.empty()) {
      // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
      // which by default ends the process.
      const long n = ::send(socket_.get(), unsent.data(), unsent.size(), MSG_NOSIGNAL);
      if (n >= 0) {
        unsent.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return ending(Kind::socketError, files::errorText(errno));
      switch (waitFor(POLLOUT, deadline)) {
        case Wait::stopped: return std::nullopt;
        case Wait::timedOut: return ending(Kind::timedOut, {});
        case Wait::ready: break;
      }
    }

    std::string answer;
    std::size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
      if (answer.size() >= websocket_handshake::maxHeadBytes) {
        return ending(Kind::badUpgrade, "the answer head is longer than 16 KiB");
      }
      const std::size_t old = answer.size();
      answer.resize(old + 4096);
      const long n = ::recv(socket_.get(), answer.data() + old, 4096, 0);
      // Cuts the buffer back to what arrived; after a failed read (-1) that is the old size.
      answer.resize(old + static_cast<std::size_t>(std::max(n, 0L)));
      if (n == 0) return ending(Kind::badUpgrade, "the stream ended before the answer head did");
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return ending(Kind::socketError, files::errorText(errno));
        switch (waitFor(POLLIN, deadline)) {
          case Wait::stopped: return std::nullopt;
          case Wait::timedOut: return ending(Kind::timedOut, {});
          case Wait::ready: break;
        }
        continue;
      }
      // The blank line may be split between two reads, so the search starts 3 bytes back: with 100
      // bytes held and "\r\n\r" at 97 to 99, it starts at 97 and finds the end once "\n" arrives.
      const std::size_t found = answer.find("\r\n\r\n", old >= 3 ? old - 3 : 0);
      if (found != std::string::npos) headEnd = found + 4;
    }
    // The check in the loop comes before a read of up to 4,096 bytes, so the head may still have
    // ended past the limit.
    if (headEnd > websocket_handshake::maxHeadBytes) {
      return ending(Kind::badUpgrade, "the answer head is longer than 16 KiB");
    }
    auto fields = websocket_handshake::checkAnswer(std::string_view(answer).substr(0, headEnd), key);
    if (!fields) {
      // A status other than 0 marks an answer that refused the upgrade, and it is passed on as the
      // code.
      return ending(fields.error().status != 0 ? Kind::refused : Kind::badUpgrade, fields.error().what,
                    fields.error().status);
    }
    if (!deliver(client_.events_.open, *fields)) return std::nullopt;
    // The last read may have taken frames along with the head. They are no longer in the socket,
    // so they go to the reader here, after the open event.
    reader_.feed(std::string_view(answer).substr(headEnd));
    readEvents();
    return std::nullopt;
  }

  // Calls an event unless the client is being destroyed; false then (the run stops).
  template <class F, class... A>
  bool deliver(const F& event, A&&... arguments) {
    if (stopped_ || stopping()) {
      stopped_ = true;
      return false;
    }
    if (event) event(std::forward<A>(arguments)...);
    return true;
  }

  // Moves the caller's frames and close request into the write queue.
  void takeFromClient() {
    // The queue is swapped out under the lock and sorted outside it, so callers are not held up.
    std::deque<Outgoing> taken;
    std::optional<std::uint16_t> closeCode;
    std::uint64_t closeAfter = 0;
    {
      std::lock_guard g(client_.lock);
      taken.swap(client_.queue_);
      closeCode = client_.closeCode_;
      closeAfter = client_.closeAfterId_;
    }
    for (auto& frame : taken) {
      // Frames queued before close() still go out, later ones fail at the end: after a close() at
      // id 7, frame 7 is written and frame 8 goes to late_. Once the close frame is queued,
      // whatever is taken is late.
      if (closing_ || (closeCode && frame.id > closeAfter)) {
        late_.push_back(frame.id);
      } else {
        writes_.push_back(std::move(frame));
      }
    }
    // Comes after the loop, so the close frame stands behind the frames that may still go out.
    if (closeCode && !closing_) startClose(*closeCode, std::nullopt);
  }

  // Queues our close frame; with `end`, the connection ends as that once the frame is out.
  void startClose(std::uint16_t code, std::optional<WebSocketEnd> end) {
    closing_ = true;
    closeDeadline_ = std::chrono::steady_clock::now() + client_.request_.closeWait;
    pendingEnd_ = std::move(end);
    writes_.push_back(Outgoing{0, websocket_frame::clientFrame(WebSocketOpcode::close, websocket_frame::closePayload(code)), true});
  }

  // Drops the frames not begun yet (they would not be read): they fail at the end, after the frame in
  // the socket now, so completions stay in id order.
  void dropUnstarted() {
    // A frame partly in the socket must be completed, or the peer would read the close frame as
    // the rest of it.
    const std::size_t keep = frontOffset_ > 0 ? 1 : 0;
    std::vector<std::uint64_t> dropped;
    while (writes_.size() > keep) {
      if (writes_.back().id != 0) dropped.push_back(writes_.back().id);
      writes_.pop_back();
    }
    // Popping from the back gives falling ids, so they are put in reversed: with 5 half written
    // and 6 and 7 waiting, `dropped` is 7, 6 and late_ gets 6, 7.
    late_.insert(late_.begin(), dropped.rbegin(), dropped.rend());
  }

  void readEvents() {
    using Kind = WebSocketEnd::Kind;
    while (!ended_ && !stopped_ && reader_.hasEvent()) {
      WebSocketEvent event = reader_.take();
      if (auto* message = std::get_if<WebSocketMessage>(&event)) {
        if (message->opcode == WebSocketOpcode::text) {
          deliver(client_.events_.text, std::move(message->payload));
        } else {
          deliver(client_.events_.binary, std::move(message->payload));
        }
      } else if (auto* ping = std::get_if<WebSocketPing>(&event)) {
        // Nothing may follow our close frame, so a ping is not answered from then on.
        if (closing_) continue;
        // A pong goes ahead of the waiting frames but behind one already begun, which it would
        // otherwise cut in two.
        const auto at = writes_.begin() + (frontOffset_ > 0 ? 1 : 0);
        writes_.insert(at, Outgoing{0, websocket_frame::clientFrame(WebSocketOpcode::pong, ping->payload), false});
      } else if (auto* pong = std::get_if<WebSocketPong>(&event)) {
        deliver(client_.events_.pong, std::move(pong->payload));
      } else if (auto* close = std::get_if<WebSocketPeerClose>(&event)) {
        WebSocketEnd end = ending(Kind::closed, std::move(close->reason), close->code);
        // Our close frame is queued already, so no further answer is owed and the connection ends
        // here.
        if (closing_) return finish(std::move(end));
        dropUnstarted();
        // 1005 stands for a close without a code and must not be sent on the wire, so it is
        // answered with the normal code; other codes are echoed.
        startClose(close->code == 1005 ? websocket_close::normal : close->code, std::move(end));
      } else if (auto* violation = std::get_if<WebSocketViolation>(&event)) {
        WebSocketEnd end = ending(Kind::violation, std::move(violation->what), violation->code);
        if (closing_) return finish(std::move(end));
        dropUnstarted();
        startClose(violation->code, std::move(end));
      }
    }
  }

  // Writes what the socket takes; a frame's completion comes once its last byte is in.
  void flush() {
    // Works off the queue from the front: of a 100,000-byte frame with 60,000 taken, frontOffset_
    // holds 60,000, and the completion comes after the other 40,000.
    while (!ended_ && !writes_.empty()) {
      Outgoing& frame = writes_.front();
      const long n = ::send(socket_.get(), frame.bytes.data() + frontOffset_, frame.bytes.size() - frontOffset_,
                            MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        // The socket is full. The frame stays in writes_, which makes loop() poll for POLLOUT.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        // An end already decided is the real cause and is told instead of the socket error that
        // followed it.
        if (pendingEnd_) return finish(std::move(*pendingEnd_));
        return finish(ending(WebSocketEnd::Kind::socketError, files::errorText(errno)));
      }
      frontOffset_ += static_cast<std::size_t>(n);
      if (frontOffset_ < frame.bytes.size()) continue;
      // Copied out first, because `frame` refers to the element that pop_front() destroys.
      const std::uint64_t id = frame.id;
      const bool wasClose = frame.isClose;
      writes_.pop_front();
      frontOffset_ = 0;
      if (id != 0) deliver(client_.events_.sent, id, true);
      // After a violation the peer's close is awaited (its bytes discarded) until it ends the stream or
      // the wait is over, so that closing our socket on unread bytes does not reset the connection before
      // the peer has read our close frame.
      if (wasClose && pendingEnd_ && pendingEnd_->kind != WebSocketEnd::Kind::violation) {
        return finish(std::move(*pendingEnd_));
      }
    }
  }

  void readSome() {
    using Kind = WebSocketEnd::Kind;
    const long n = ::recv(socket_.get(), buffer_.data(), buffer_.size(), 0);
    if (n > 0) {
      reader_.feed(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
      return readEvents();
    }
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return;
      if (pendingEnd_) return finish(std::move(*pendingEnd_));
      return finish(ending(Kind::socketError, files::errorText(errno)));
    }
    // The peer ended the stream after a close or violation was noted; that earlier end is the one
    // told.
    if (pendingEnd_) return finish(std::move(*pendingEnd_));
    finish(ending(Kind::streamEnded,
                  reader_.midFrame() ? "the stream ended inside a frame or message" : "the stream ended without a close frame"));
  }

  void loop() {
    buffer_.resize(readSize);
    while (!ended_ && !stopped_) {
      // Callers queue a frame before they wake the thread, and the wake-up is drained before this
      // runs again, so a frame is not left behind in the queue.
      takeFromClient();
      flush();
      if (ended_ || stopped_) break;
      short events = POLLIN;
      // Asked for just while there is something to write; an idle socket is nearly always writable
      // and poll would return at once.
      if (!writes_.empty()) events |= POLLOUT;
      // Until a close has begun there is no time limit, and -1 waits for the socket or a wake-up.
      const int timeout = closeDeadline_ ? millisecondsUntil(*closeDeadline_) : -1;
      pollfd fds[2] = {{socket_.get(), events, 0}, {client_.wake_.get(), POLLIN, 0}};
      const int n = ::poll(fds, 2, timeout);
      if (n < 0 && errno != EINTR) return finish(ending(WebSocketEnd::Kind::socketError, files::errorText(errno)));
      if (fds[1].revents != 0) {
        drainWake();
        if (stopping()) return void(stopped_ = true);
      }
      if ((fds[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) flush();
      // Errors and hang-ups are read too: recv() first gives what is still buffered, then the
      // error or the end of the stream.
      if (!ended_ && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) readSome();
      // Time is up: a noted end is told as it is, and a close() of our own counts as unanswered.
      if (!ended_ && closeDeadline_ && std::chrono::steady_clock::now() >= *closeDeadline_) {
        if (pendingEnd_) return finish(std::move(*pendingEnd_));
        return finish(ending(WebSocketEnd::Kind::closeUnanswered, {}));
      }
    }
  }

  // Shuts the socket, fails every frame still queued (the caller's too) and tells the end.
  void finish(WebSocketEnd end) {
    ended_ = true;
    pendingEnd_.reset();
    if (socket_) ::shutdown(socket_.get(), SHUT_RDWR);
    socket_.reset();
    for (const auto& frame : writes_) {
      if (frame.id != 0) deliver(client_.events_.sent, frame.id, false);
    }
    writes_.clear();
    for (const auto id : late_) deliver(client_.events_.sent, id, false);
    late_.clear();
    failQueued();
    deliver(client_.events_.ended, end);
  }

  void failQueued() {
    std::deque<Outgoing> taken;
    {
      std::lock_guard g(client_.lock);
      taken.swap(client_.queue_);
    }
    for (const auto& frame : taken) deliver(client_.events_.sent, frame.id, false);
  }

  // After the end: frames sent later still get their (failed) completions, until the client goes.
  void linger() {
    while (!stopped_) {
      // The socket is gone, so just the wake-up descriptor is polled, without a time limit; a
      // sender or the destructor ends the wait.
      pollfd wake{client_.wake_.get(), POLLIN, 0};
      if (::poll(&wake, 1, -1) < 0 && errno != EINTR) return;
      drainWake();
      if (stopping()) return;
      failQueued();
    }
  }

  WebSocketClient& client_;
  WebSocketFrameReader reader_;
  files::UniqueFd socket_;
  std::string buffer_;
  std::deque<Outgoing> writes_;
  std::size_t frontOffset_ = 0;  // bytes of writes_.front() already in the socket
  std::vector<std::uint64_t> late_;  // frames that will not be sent, failed at the end in id order
  bool closing_ = false;  // our close frame is queued
  std::optional<SteadyTime> closeDeadline_;
  std::optional<WebSocketEnd> pendingEnd_;  // the end to tell once our close frame is out
  bool ended_ = false;
  // The client is being destroyed: from here on deliver() calls no event, whereas ended_ means
  // that finish() has run.
  bool stopped_ = false;
};

WebSocketClient::WebSocketClient(Request request, Events events)
    : request_(std::move(request)), events_(std::move(events)), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  // Started in the body, when the members the thread uses have been built. Events may come before
  // the constructor returns.
  thread_ = std::jthread([this] { run(); });
}

// Waits for an event that is running and gives unsent frames no completion. It must not run inside
// an event, as the thread would then join itself.
WebSocketClient::~WebSocketClient() {
  {
    std::lock_guard g(lock);
    stopping_ = true;
  }
  wake();
  if (thread_.joinable()) thread_.join();
}

void WebSocketClient::run() { WebSocketConnectionRun(*this).run(); }

// Adds 1 to the eventfd's counter, which stays readable until drained, so a wake-up sent while the
// thread is busy is not lost.
void WebSocketClient::wake() const {
  const std::uint64_t one = 1;
  (void)!::write(wake_.get(), &one, sizeof one);
}

std::uint64_t WebSocketClient::enqueue(WebSocketOpcode opcode, std::string_view payload) {
  // Encoding and masking happen on the caller's thread, outside the lock.
  std::string bytes = websocket_frame::clientFrame(opcode, payload);
  std::uint64_t id;
  {
    std::lock_guard g(lock);
    // Taking the id and queueing under one lock keeps the queue in id order, which closeAfterId_
    // and the completions rely on.
    id = ++lastId_;
    queue_.push_back(Outgoing{id, std::move(bytes), false});
  }
  wake();
  return id;
}

std::uint64_t WebSocketClient::sendText(std::string_view text) { return enqueue(WebSocketOpcode::text, text); }

std::uint64_t WebSocketClient::ping(std::string_view payload) {
  // Cut to what a control frame may carry, so the pong to a longer payload brings back just its
  // beginning. The ping has an id and a completion like a text frame.
  return enqueue(WebSocketOpcode::ping, payload.substr(0, websocket_frame::maxControlPayload));
}

void WebSocketClient::close(std::uint16_t code) {
  {
    std::lock_guard g(lock);
    // The first close() decides the code and the last frame to go out; later calls change nothing.
    if (closeCode_) return;
    closeCode_ = code;
    closeAfterId_ = lastId_;
  }
  wake();
}

}  // namespace quv
