// WebSocketClient: one WebSocket connection to ws://127.0.0.1:<port><path> (no name lookup, proxy, TLS,
// extensions or subprotocols), run by a thread of its own that polls the socket and a wake-up event.
// Connecting and the upgrade share one deadline; the upgrade answer's headers go to the caller, who sends
// the request's extra headers. Events come on that thread, in order:
// open(headers), then text, binary and pong messages and sent(id, ok) completions, and ended(reason)
// exactly once. Every id that sendText or ping returned gets one completion: ok once the frame's last byte
// is in the socket, false when the connection ended first. The destructor ends the connection without
// further events and joins the thread; it must not run on that thread (inside an event).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/remote/websocket_frame.h"
#include "engine/base/files.h"
#include "engine/net/http_message.h"

namespace quv {

// Why a connection ended.
struct WebSocketEnd {
  enum class Kind {
    invalidRequest,   // the path or a header could not be sent
    connectFailed,    // no connection to the port
    timedOut,         // no upgrade within the deadline
    refused,          // an answer other than 101 (`code` is its status)
    badUpgrade,       // a malformed or wrong 101, or a head over 16 KiB
    violation,        // the peer broke the protocol or a limit; we sent close with `code`
    closed,           // the close handshake ended (`code` and `reason` are the peer's close frame's)
    closeUnanswered,  // we sent close and the peer gave no close in time
    streamEnded,      // the stream ended without a close frame
    socketError,      // reading or writing failed
  };
  Kind kind = Kind::closed;
  int code = 0;
  std::string detail;  // English: what was wrong, or the peer's close reason
  std::string describe() const;
  friend bool operator==(const WebSocketEnd&, const WebSocketEnd&) = default;
};

class WebSocketClient {
 public:
  struct Request {
    int port = 0;
    std::string path = "/";
    HTTPHeaderFields headers;  // sent after the protocol's own
    std::chrono::milliseconds deadline{3000};   // for connecting and the upgrade together
    std::chrono::milliseconds closeWait{1000};  // for the peer's close after ours, or our close to leave
    std::size_t maxMessageBytes = 16'777'216;   // a longer message ends the connection with 1009
  };
  struct Events {
    std::function<void(const HTTPHeaderFields& answerHeaders)> open;
    std::function<void(std::string text)> text;
    std::function<void(std::string data)> binary;
    std::function<void(std::string payload)> pong;
    std::function<void(std::uint64_t id, bool ok)> sent;
    std::function<void(const WebSocketEnd& end)> ended;
  };

  // Starts connecting at once.
  WebSocketClient(Request request, Events events);
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // Queue a frame (sent after the upgrade when called before it); the id names its completion. Ids
  // count up from 1 across both calls.
  std::uint64_t sendText(std::string_view text);
  std::uint64_t ping(std::string_view payload = {});  // at most 125 bytes, else cut to 125
  // Sends a close frame with the code after the frames already queued, then shuts the socket once the
  // peer's close came or `closeWait` passed. Later calls do nothing.
  void close(std::uint16_t code = websocket_close::goingAway);

 private:
  struct Outgoing {
    std::uint64_t id = 0;  // 0: a frame of our own (pong, close), with no completion
    std::string bytes;
    bool isClose = false;
  };
  std::uint64_t enqueue(WebSocketOpcode opcode, std::string_view payload);
  void wake() const;
  void run();

  const Request request_;
  const Events events_;
  files::UniqueFd wake_;

  std::mutex lock;
  std::deque<Outgoing> queue_;  // frames from the caller, not yet taken by the thread
  std::uint64_t lastId_ = 0;
  std::optional<std::uint16_t> closeCode_;
  std::uint64_t closeAfterId_ = 0;  // frames queued after close() are not sent
  bool stopping_ = false;

  std::jthread thread_;  // last: started once everything above exists
  friend class WebSocketConnectionRun;
};

}  // namespace quv
