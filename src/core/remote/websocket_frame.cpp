/*
 * Turns payloads into frames with append, and a byte stream back into events with
 * WebSocketFrameReader. The reader is a state machine driven by feed: readHeader collects header
 * bytes, startFrame checks them and sets up the frame, feed copies and unmasks the payload, and
 * endFrame queues the result. All state lives in members, so a frame may be spread over several
 * feed calls. A violation or a close frame sets finished_, which stops feed for good, while events
 * queued earlier can still be taken.
 */
#include "core/remote/websocket_frame.h"

#include <cstring>
#include <utility>

#include "engine/base/ids.h"
#include "engine/base/text.h"

namespace quv {

namespace websocket_frame {

namespace {

// dst[i] = src[i] ^ mask[(offset + i) % 4]; dst may be src.
void maskInto(char* dst, const char* src, std::size_t size, const WebSocketMask& mask, std::size_t offset) {
  // The mask turned so that its first byte lines up with src[0], then eight bytes at a time.
  std::array<std::uint8_t, 8> wide{};
  // The mask is laid out twice, already rotated: with offset 6, wide starts with mask[2], mask[3],
  // mask[0], mask[1]. As 8 is a multiple of 4, the same word fits every chunk.
  for (std::size_t i = 0; i < 8; ++i) wide[i] = mask[(offset + i) % 4];
  std::uint64_t word;
  std::memcpy(&word, wide.data(), 8);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t chunk;
    // memcpy allows unaligned buffers, and byte order doesn't matter because the word and the
    // chunk are loaded the same way.
    std::memcpy(&chunk, src + i, 8);
    chunk ^= word;
    std::memcpy(dst + i, &chunk, 8);
  }
  // i is a multiple of 8 when the tail begins, so i % 8 continues the mask in step.
  for (; i < size; ++i) dst[i] = static_cast<char>(static_cast<std::uint8_t>(src[i]) ^ wide[i % 8]);
}

}  // namespace

void applyMask(char* data, std::size_t size, const WebSocketMask& mask, std::size_t offset) {
  maskInto(data, data, size, mask, offset);
}

// The payload must not point into out, because reserve may move that buffer.
void append(std::string& out, WebSocketOpcode opcode, std::string_view payload, bool fin, const WebSocketMask* mask) {
  std::array<std::uint8_t, maxHeaderBytes> header{};
  std::size_t n = 0;
  header[n++] = static_cast<std::uint8_t>((fin ? 0x80 : 0x00) | static_cast<std::uint8_t>(opcode));
  const std::uint8_t maskBit = mask ? 0x80 : 0x00;
  const std::uint64_t size = payload.size();
  if (size <= 125) {
    header[n++] = static_cast<std::uint8_t>(maskBit | size);
  } else if (size <= 0xFFFF) {
    // 126 announces a 16-bit length, high byte first: 300 bytes give 126, 0x01, 0x2C, and with a
    // mask the first of these becomes 0xFE.
    header[n++] = maskBit | 126;
    header[n++] = static_cast<std::uint8_t>(size >> 8);
    header[n++] = static_cast<std::uint8_t>(size);
  } else {
    header[n++] = maskBit | 127;
    for (int shift = 56; shift >= 0; shift -= 8) header[n++] = static_cast<std::uint8_t>(size >> shift);
  }
  if (mask) {
    std::memcpy(header.data() + n, mask->data(), 4);
    n += 4;
  }
  const std::size_t start = out.size();
  out.reserve(start + n + payload.size());
  out.append(reinterpret_cast<const char*>(header.data()), n);
  out.append(payload);
  // Masking is done on the copy in out, so the caller's payload stays unchanged; start + n skips
  // earlier contents and this header.
  if (mask) applyMask(out.data() + start + n, payload.size(), *mask);
}

std::string clientFrame(WebSocketOpcode opcode, std::string_view payload) {
  WebSocketMask mask;
  ids::randomBytes(mask);
  std::string out;
  append(out, opcode, payload, true, &mask);
  return out;
}

// The code goes out high byte first: 1001 becomes 0x03, 0xE9. The length is not checked here; a
// reason over 123 bytes exceeds the 125 allowed for a control frame.
std::string closePayload(std::uint16_t code, std::string_view reason) {
  std::string out;
  out.push_back(static_cast<char>(code >> 8));
  out.push_back(static_cast<char>(code & 0xFF));
  out.append(reason);
  return out;
}

}  // namespace websocket_frame

namespace {

bool isControl(WebSocketOpcode opcode) { return (static_cast<std::uint8_t>(opcode) & 0x8) != 0; }

bool isKnown(std::uint8_t opcode) { return opcode <= 0x2 || (opcode >= 0x8 && opcode <= 0xA); }

// Codes a peer may send in a close frame: 1005, 1006 and 1015 only stand for "none" locally.
bool isSendableCloseCode(std::uint16_t code) {
  if (code >= 3000 && code <= 4999) return true;
  switch (code) {
    case 1000: case 1001: case 1002: case 1003: case 1007: case 1008: case 1009: case 1010: case 1011:
    case 1012: case 1013: case 1014:
      return true;
    default:
      return false;
  }
}

}  // namespace

WebSocketFrameReader::WebSocketFrameReader(Peer peer, std::size_t maxMessageBytes)
    : peer_(peer), maxMessage_(maxMessageBytes) {}

// Call only when hasEvent() is true, since front() on an empty deque is undefined.
WebSocketEvent WebSocketFrameReader::take() {
  WebSocketEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

// Queues the violation behind events already completed, then drops the partial payloads.
void WebSocketFrameReader::fail(std::uint16_t code, std::string what) {
  events_.emplace_back(WebSocketViolation{code, std::move(what)});
  finished_ = true;
  message_.clear();
  message_.shrink_to_fit();
  control_.clear();
}

// The size needed is worked out again on each pass, because the first two bytes decide the rest: a
// masked frame with length 126 needs 2 + 2 + 4 = 8. If the bytes run out, headerSize_ keeps the
// position for the next call.
std::size_t WebSocketFrameReader::readHeader(std::string_view bytes) {
  std::size_t used = 0;
  for (;;) {
    std::size_t needed = 2;
    if (headerSize_ >= 2) {
      const std::uint8_t length = header_[1] & 0x7F;
      needed += (length == 126 ? 2 : length == 127 ? 8 : 0) + ((header_[1] & 0x80) ? 4 : 0);
    }
    if (headerSize_ == needed) {
      inFrame_ = true;
      return used;
    }
    const std::size_t take = std::min(needed - headerSize_, bytes.size() - used);
    if (take == 0) return used;
    std::memcpy(header_.data() + headerSize_, bytes.data() + used, take);
    headerSize_ += take;
    used += take;
  }
}

bool WebSocketFrameReader::startFrame() {
  const std::uint8_t first = header_[0];
  const std::uint8_t second = header_[1];
  fin_ = (first & 0x80) != 0;
  masked_ = (second & 0x80) != 0;
  const std::uint8_t code = first & 0x0F;
  if ((first & 0x70) != 0) return fail(websocket_close::protocolError, "a reserved bit is set"), false;
  if (!isKnown(code)) return fail(websocket_close::protocolError, "unknown opcode " + std::to_string(code)), false;
  opcode_ = static_cast<WebSocketOpcode>(code);
  // The mask bit must be set exactly when the peer is a client.
  if (masked_ != (peer_ == Peer::client)) {
    return fail(websocket_close::protocolError, masked_ ? "a server frame is masked" : "a client frame is not masked"),
           false;
  }
  std::size_t at = 2;
  std::uint64_t length = second & 0x7F;
  if (length == 126) {
    length = (std::uint64_t{header_[2]} << 8) | header_[3];
    at = 4;
  } else if (length == 127) {
    length = 0;
    for (std::size_t i = 0; i < 8; ++i) length = (length << 8) | header_[2 + i];
    at = 10;
    if (length >> 63) return fail(websocket_close::protocolError, "the 64-bit length has its top bit set"), false;
  }
  if (masked_) std::memcpy(mask_.data(), header_.data() + at, 4);

  if (isControl(opcode_)) {
    if (!fin_) return fail(websocket_close::protocolError, "a control frame is fragmented"), false;
    if (length > websocket_frame::maxControlPayload) {
      return fail(websocket_close::protocolError, "a control frame is longer than 125 bytes"), false;
    }
    // Control frames may arrive between the fragments of a message, so they have their own buffer
    // and leave message_ alone.
    control_.clear();
  } else if (opcode_ == WebSocketOpcode::continuation) {
    if (!fragmented_) return fail(websocket_close::protocolError, "a continuation frame without a message"), false;
  } else {
    if (fragmented_) return fail(websocket_close::protocolError, "a new message inside a fragmented one"), false;
    // Remembered here because the continuation frames that follow carry opcode 0, not the
    // message's type.
    messageOpcode_ = opcode_;
  }
  if (!isControl(opcode_)) {
    // Checked from the header, before any payload is stored. message_ never exceeds maxMessage_,
    // so the subtraction can't wrap, whereas adding a huge length could. With a limit of 10 and 6
    // bytes held, a length of 5 fails because 5 > 4.
    if (length > maxMessage_ - message_.size()) {
      return fail(websocket_close::tooBig, "a message is longer than " + std::to_string(maxMessage_) + " bytes"),
             false;
    }
    message_.reserve(message_.size() + static_cast<std::size_t>(length));
  }
  remaining_ = length;
  payloadRead_ = 0;
  return true;
}

void WebSocketFrameReader::endFrame() {
  inFrame_ = false;
  headerSize_ = 0;
  switch (opcode_) {
    case WebSocketOpcode::ping:
      events_.emplace_back(WebSocketPing{std::move(control_)});
      break;
    case WebSocketOpcode::pong:
      events_.emplace_back(WebSocketPong{std::move(control_)});
      break;
    case WebSocketOpcode::close: {
      // A body is either empty, which leaves code at 1005, or starts with a two-byte code.
      if (control_.size() == 1) return fail(websocket_close::protocolError, "a close frame with a one-byte body");
      WebSocketPeerClose close;
      if (control_.size() >= 2) {
        close.code = static_cast<std::uint16_t>((static_cast<std::uint8_t>(control_[0]) << 8) |
                                                static_cast<std::uint8_t>(control_[1]));
        if (!isSendableCloseCode(close.code)) {
          return fail(websocket_close::protocolError, "close code " + std::to_string(close.code) + " is not allowed");
        }
        close.reason = control_.substr(2);
        if (!text::isValidUTF8(close.reason)) return fail(websocket_close::invalidData, "the close reason is not UTF-8");
      }
      events_.emplace_back(std::move(close));
      finished_ = true;
      break;
    }
    default:
      if (!fin_) {
        fragmented_ = true;
        return;
      }
      fragmented_ = false;
      // Checked on the joined message, since a character may be split between two fragments.
      if (messageOpcode_ == WebSocketOpcode::text && !text::isValidUTF8(message_)) {
        return fail(websocket_close::invalidData, "a text message is not UTF-8");
      }
      events_.emplace_back(WebSocketMessage{messageOpcode_, std::move(message_)});
      // The next startFrame counts message_.size() against the limit, so it must be empty, which a
      // moved-from string doesn't guarantee.
      message_ = std::string();
      break;
  }
}

void WebSocketFrameReader::feed(std::string_view bytes) {
  while (!finished_) {
    if (!inFrame_) {
      bytes.remove_prefix(readHeader(bytes));
      if (!inFrame_) return;
      if (!startFrame()) return;
      // A frame without payload ends here; otherwise it would wait at the empty check below until
      // more bytes came.
      if (remaining_ == 0) endFrame();
      continue;
    }
    if (bytes.empty()) return;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
    std::string& target = isControl(opcode_) ? control_ : message_;
    const std::size_t old = target.size();
    target.append(bytes.data(), take);
    // Unmasks just the new piece, before payloadRead_ advances: after 5 bytes, the next piece
    // starts with mask[1].
    if (masked_) websocket_frame::applyMask(target.data() + old, take, mask_, payloadRead_);
    payloadRead_ += take;
    remaining_ -= take;
    bytes.remove_prefix(take);
    if (remaining_ == 0) endFrame();
  }
}

}  // namespace quv
