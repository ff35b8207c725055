// The WebSocket frame reader gives the same events however the stream is cut into pieces, reads nothing
// after a violation or a close, and never hands on a text message that is not UTF-8. The first byte picks
// the piece size and whose frames are read; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/remote/websocket_frame.h"
#include "engine/base/text.h"

namespace {

std::vector<quv::WebSocketEvent> readAll(std::string_view bytes, std::size_t piece, quv::WebSocketFrameReader::Peer peer) {
  quv::WebSocketFrameReader reader(peer, 1 << 16);
  std::vector<quv::WebSocketEvent> events;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    reader.feed(bytes.substr(at, piece));
    while (reader.hasEvent()) events.push_back(reader.take());
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + (data[0] & 0x3F);
  const auto peer = (data[0] & 0x40) ? quv::WebSocketFrameReader::Peer::client : quv::WebSocketFrameReader::Peer::server;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto whole = readAll(stream, stream.size() + 1, peer);
  if (readAll(stream, piece, peer) != whole) std::abort();
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const bool last = i + 1 == whole.size();
    if (std::holds_alternative<quv::WebSocketViolation>(whole[i]) && !last) std::abort();
    if (std::holds_alternative<quv::WebSocketPeerClose>(whole[i]) && !last) std::abort();
    if (const auto* message = std::get_if<quv::WebSocketMessage>(&whole[i])) {
      if (message->opcode == quv::WebSocketOpcode::text && !quv::text::isValidUTF8(message->payload)) std::abort();
      if (message->payload.size() > (1u << 16)) std::abort();
    }
  }
  return 0;
}
