// The WebSocket frame codec (RFC 6455), without any I/O: the encoder of one frame and the reader that turns
// the bytes of a stream into whole messages and control frames, with the protocol's checks and our limits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <variant>

namespace quv {

enum class WebSocketOpcode : std::uint8_t {
  continuation = 0x0,
  text = 0x1,
  binary = 0x2,
  close = 0x8,
  ping = 0x9,
  pong = 0xA,
};

namespace websocket_close {
inline constexpr std::uint16_t normal = 1000;
inline constexpr std::uint16_t goingAway = 1001;
inline constexpr std::uint16_t protocolError = 1002;
inline constexpr std::uint16_t invalidData = 1007;  // a text that is not UTF-8
inline constexpr std::uint16_t tooBig = 1009;
}  // namespace websocket_close

using WebSocketMask = std::array<std::uint8_t, 4>;

namespace websocket_frame {

inline constexpr std::size_t maxControlPayload = 125;
inline constexpr std::size_t maxHeaderBytes = 14;

// XORs `data` with the mask, the mask's byte `offset % 4` first (so a payload can be masked in pieces).
void applyMask(char* data, std::size_t size, const WebSocketMask& mask, std::size_t offset = 0);

// Appends one frame: FIN as given, no reserved bits, the shortest length form; masked with `mask` when one
// is given (every frame a client sends must be).
void append(std::string& out, WebSocketOpcode opcode, std::string_view payload, bool fin,
            const WebSocketMask* mask);

// One client frame with FIN set, masked with a fresh random key.
std::string clientFrame(WebSocketOpcode opcode, std::string_view payload);

// The payload of a close frame: the code, then the reason.
std::string closePayload(std::uint16_t code, std::string_view reason = {});

}  // namespace websocket_frame

// What the reader hands on, in stream order: whole data messages (fragments joined), control frames, and
// at most one failure, after which it reads nothing more.
struct WebSocketMessage {
  WebSocketOpcode opcode = WebSocketOpcode::text;  // text or binary
  std::string payload;
  friend bool operator==(const WebSocketMessage&, const WebSocketMessage&) = default;
};
struct WebSocketPing {
  std::string payload;
  friend bool operator==(const WebSocketPing&, const WebSocketPing&) = default;
};
struct WebSocketPong {
  std::string payload;
  friend bool operator==(const WebSocketPong&, const WebSocketPong&) = default;
};
// The peer's close frame. Without a code in it `code` is 1005 (RFC 6455's "no status received").
struct WebSocketPeerClose {
  std::uint16_t code = 1005;
  std::string reason;
  friend bool operator==(const WebSocketPeerClose&, const WebSocketPeerClose&) = default;
};
// The stream broke the protocol or a limit: the close code to answer with and what was wrong, in English.
struct WebSocketViolation {
  std::uint16_t code = websocket_close::protocolError;
  std::string what;
  friend bool operator==(const WebSocketViolation&, const WebSocketViolation&) = default;
};
using WebSocketEvent = std::variant<WebSocketMessage, WebSocketPing, WebSocketPong, WebSocketPeerClose, WebSocketViolation>;

class WebSocketFrameReader {
 public:
  enum class Peer { server, client };  // whose frames are read: a server's are unmasked, a client's masked

  explicit WebSocketFrameReader(Peer peer = Peer::server, std::size_t maxMessageBytes = 16'777'216);

  // Reads the bytes (any cut of the stream) and queues what they complete. After a violation or the
  // peer's close, further bytes are ignored.
  void feed(std::string_view bytes);
  bool hasEvent() const { return !events_.empty(); }
  WebSocketEvent take();
  // A violation or a close was read: nothing more will come.
  bool finished() const { return finished_; }
  // Bytes of an unfinished frame or message are held (an end of stream now cuts a frame or a message).
  bool midFrame() const { return !finished_ && (headerSize_ > 0 || inFrame_ || fragmented_); }

 private:
  std::size_t readHeader(std::string_view bytes);  // bytes used; sets inFrame_ once the header is whole
  bool startFrame();                               // checks the header; false after a violation
  void endFrame();
  void fail(std::uint16_t code, std::string what);

  const Peer peer_;
  const std::size_t maxMessage_;
  std::deque<WebSocketEvent> events_;
  bool finished_ = false;

  std::array<std::uint8_t, websocket_frame::maxHeaderBytes> header_{};
  std::size_t headerSize_ = 0;
  bool inFrame_ = false;
  bool fin_ = false;
  WebSocketOpcode opcode_ = WebSocketOpcode::continuation;
  bool masked_ = false;
  WebSocketMask mask_{};
  std::uint64_t remaining_ = 0;  // payload bytes of the current frame still to come
  std::size_t payloadRead_ = 0;  // of the current frame, for the mask offset

  bool fragmented_ = false;  // a data message has begun and awaits its last fragment
  WebSocketOpcode messageOpcode_ = WebSocketOpcode::text;
  std::string message_;  // the data message being joined
  std::string control_;  // the control frame being read
};

}  // namespace quv
