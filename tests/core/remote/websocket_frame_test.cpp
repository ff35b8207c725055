/*
 * Tests the frame writer and the WebSocketFrameReader in memory, without sockets. Frames are built
 * with websocket_frame::append or written out as raw bytes, then fed to a reader in pieces of
 * several sizes, because a network stream may be cut anywhere. The events taken from the reader
 * must not depend on those cuts. A violation is the last event a reader gives, so each bad input
 * gets a reader of its own.
 */
#include "core/remote/websocket_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

// A server frame as raw bytes: header bytes as given, then the payload.
std::string raw(std::initializer_list<int> header, std::string_view payload = {}) {
  std::string out;
  for (int b : header) out.push_back(static_cast<char>(b));
  out.append(payload);
  return out;
}

// The null mask gives an unmasked frame, the form a reader expects from a server.
std::string serverFrame(WebSocketOpcode opcode, std::string_view payload, bool fin = true) {
  std::string out;
  websocket_frame::append(out, opcode, payload, fin, nullptr);
  return out;
}

// Feeds the bytes piece by piece and takes the events out after each feed. The last piece may be
// shorter, and piece must be above zero or the loop would not advance.
std::vector<WebSocketEvent> readAll(std::string_view bytes, std::size_t piece,
                                    WebSocketFrameReader::Peer peer = WebSocketFrameReader::Peer::server,
                                    std::size_t max = 16'777'216) {
  WebSocketFrameReader reader(peer, max);
  std::vector<WebSocketEvent> out;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    reader.feed(bytes.substr(at, piece));
    while (reader.hasEvent()) out.push_back(reader.take());
  }
  return out;
}

TEST(WebSocketFrame, LengthFormsRoundTripThroughTheReaderInAnyCut) {
  for (std::size_t size : {0u, 1u, 125u, 126u, 127u, 65'535u, 65'536u, 70'000u}) {
    const std::string payload(size, 'x');
    std::string frame;
    websocket_frame::append(frame, WebSocketOpcode::binary, payload, true, nullptr);
    const std::size_t header = frame.size() - size;
    // Two bytes carry lengths up to 125, two more hold a 16-bit length, and eight more a 64-bit
    // one. So 126 takes a 4-byte header and 65,536 a 10-byte one.
    EXPECT_EQ(header, size <= 125 ? 2u : size <= 65'535 ? 4u : 10u) << size;
    // Pieces of 1 and 3 bytes cut inside the header itself, while the last size delivers the frame
    // whole.
    for (std::size_t piece : std::initializer_list<std::size_t>{1, 3, 4096, frame.size()}) {
      auto events = readAll(frame, piece);
      ASSERT_EQ(events.size(), 1u) << size << " in pieces of " << piece;
      EXPECT_EQ(std::get<WebSocketMessage>(events[0]), (WebSocketMessage{WebSocketOpcode::binary, payload}));
    }
  }
}

TEST(WebSocketFrame, ClientFramesAreMaskedWithAFreshKeyAndUnmaskInPieces) {
  const std::string payload = "a payload that is longer than one mask word, \xE2\x82\xAC and more";
  const std::string a = websocket_frame::clientFrame(WebSocketOpcode::text, payload);
  const std::string b = websocket_frame::clientFrame(WebSocketOpcode::text, payload);
  // Two header bytes, four for the mask key, then the payload at its own length, as masking does
  // not change the size.
  ASSERT_EQ(a.size(), 2 + 4 + payload.size());
  EXPECT_EQ(static_cast<unsigned char>(a[1]) & 0x80, 0x80);
  EXPECT_NE(a.substr(2, 4), b.substr(2, 4)) << "each frame gets its own key";
  EXPECT_EQ(a.find(payload), std::string::npos);
  // 1, 5 and 7 are not multiples of the 4-byte key, so the reader has to remember its place in the
  // key from one feed to the next.
  for (std::size_t piece : std::initializer_list<std::size_t>{1, 5, 7, a.size()}) {
    auto events = readAll(a, piece, WebSocketFrameReader::Peer::client);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<WebSocketMessage>(events[0]).payload, payload);
  }
}

TEST(WebSocketFrame, FragmentsJoinWithControlFramesBetween) {
  // The three bytes of the euro sign are split over two fragments with a pong between them. UTF-8
  // can therefore only be judged across the whole message, not fragment by fragment.
  const std::string stream = serverFrame(WebSocketOpcode::text, "Hel", false) +
                             serverFrame(WebSocketOpcode::ping, "p") +
                             serverFrame(WebSocketOpcode::continuation, "lo \xE2", false) +
                             serverFrame(WebSocketOpcode::pong, "q") +
                             serverFrame(WebSocketOpcode::continuation, "\x82\xAC", true) +
                             serverFrame(WebSocketOpcode::close, websocket_frame::closePayload(1000, "bye"));
  // Ping and pong come out first although the text began earlier, because a message is an event
  // only once its last fragment is in.
  const std::vector<WebSocketEvent> expected{WebSocketPing{"p"}, WebSocketPong{"q"},
                                             WebSocketMessage{WebSocketOpcode::text, "Hello \xE2\x82\xAC"},
                                             WebSocketPeerClose{1000, "bye"}};
  EXPECT_EQ(readAll(stream, 1), expected);
  EXPECT_EQ(readAll(stream, stream.size()), expected);
}

TEST(WebSocketFrame, ViolationsEndTheStreamWithTheirCode) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint16_t code;
  };
  const std::string masked = [] {
    WebSocketMask mask{1, 2, 3, 4};
    std::string out;
    websocket_frame::append(out, WebSocketOpcode::text, "hi", true, &mask);
    return out;
  }();
  // The first byte holds FIN, three reserved bits and the opcode: 0xC1 is a final text frame with
  // the first reserved bit set, and 0x09 a ping without FIN. A close payload is either empty or
  // starts with a two-byte code, so one byte is an error, and 1005 may not be sent at all. Broken
  // framing gives 1002, while text that is not valid UTF-8 gives 1007.
  const Case cases[] = {
      {"masked server frame", masked, 1002},
      {"reserved bit 1", raw({0xC1, 0x00}), 1002},
      {"reserved bit 3", raw({0x91, 0x00}), 1002},
      {"unknown data opcode", raw({0x83, 0x00}), 1002},
      {"unknown control opcode", raw({0x8B, 0x00}), 1002},
      {"control over 125 bytes", raw({0x89, 0x7E, 0x00, 0x7E}, std::string(126, 'p')), 1002},
      {"fragmented control", raw({0x09, 0x00}), 1002},
      {"continuation without message", raw({0x80, 0x00}), 1002},
      {"new message inside fragmented", serverFrame(WebSocketOpcode::text, "a", false) + raw({0x81, 0x00}), 1002},
      {"64-bit length top bit", raw({0x82, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 0}), 1002},
      {"close with one byte", raw({0x88, 0x01, 0x03}), 1002},
      {"close code 1005 on the wire", serverFrame(WebSocketOpcode::close, websocket_frame::closePayload(1005)), 1002},
      {"invalid UTF-8 text", serverFrame(WebSocketOpcode::text, "\xC0\xAF"), 1007},
      {"invalid UTF-8 across fragments",
       serverFrame(WebSocketOpcode::text, "ok \xE2\x82", false) + serverFrame(WebSocketOpcode::continuation, "A"),
       1007},
      {"close reason not UTF-8",
       serverFrame(WebSocketOpcode::close, websocket_frame::closePayload(1000, "\xFF")), 1007},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : std::initializer_list<std::size_t>{1, c.bytes.size()}) {
      WebSocketFrameReader reader;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) reader.feed(std::string_view(c.bytes).substr(at, piece));
      // A valid frame after the bad one: it must not produce an event, since the stream can no
      // longer be trusted to be in step.
      reader.feed(serverFrame(WebSocketOpcode::text, "after"));
      ASSERT_TRUE(reader.hasEvent()) << c.name;
      const auto event = reader.take();
      ASSERT_TRUE(std::holds_alternative<WebSocketViolation>(event)) << c.name;
      EXPECT_EQ(std::get<WebSocketViolation>(event).code, c.code) << c.name;
      EXPECT_FALSE(reader.hasEvent()) << c.name << ": nothing is read after a violation";
      EXPECT_TRUE(reader.finished());
    }
  }
}

TEST(WebSocketFrame, MessageLimitCountsEveryFragment) {
  const std::size_t max = 1000;
  auto exact = readAll(serverFrame(WebSocketOpcode::binary, std::string(max, 'b')), 4096,
                       WebSocketFrameReader::Peer::server, max);
  ASSERT_EQ(exact.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<WebSocketMessage>(exact[0]));

  // Each fragment is under the limit, but 600 + 401 = 1001 is one over 1000, so the second must
  // fail on the running total.
  const std::string split = serverFrame(WebSocketOpcode::binary, std::string(600, 'b'), false) +
                            serverFrame(WebSocketOpcode::continuation, std::string(401, 'b'));
  auto over = readAll(split, 4096, WebSocketFrameReader::Peer::server, max);
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(std::get<WebSocketViolation>(over[0]).code, 1009);

  // The limit is judged from the header, before any payload arrives.
  WebSocketFrameReader reader(WebSocketFrameReader::Peer::server, max);
  // The eight length bytes spell 2^32, far above the limit of 1000. Refusing at this point means
  // no buffer is ever grown for such a payload.
  reader.feed(raw({0x82, 0x7F, 0, 0, 0, 1, 0, 0, 0, 0}));
  ASSERT_TRUE(reader.hasEvent());
  EXPECT_EQ(std::get<WebSocketViolation>(reader.take()).code, 1009);
}

// Lets the owner of a socket tell a stream that stopped between messages from one that was cut off
// inside a frame or message.
TEST(WebSocketFrame, MidFrameTellsAnEndOfStreamCutsSomething) {
  WebSocketFrameReader reader;
  EXPECT_FALSE(reader.midFrame());
  reader.feed(raw({0x81}));
  EXPECT_TRUE(reader.midFrame());
  reader.feed(raw({0x02}, "hi"));
  // The finished message has not been taken yet, so midFrame() speaks of incomplete input and not
  // of waiting events.
  EXPECT_FALSE(reader.midFrame());
  reader.feed(serverFrame(WebSocketOpcode::text, "a", false));
  EXPECT_TRUE(reader.midFrame()) << "a message waits for its last fragment";
}

}  // namespace
}  // namespace quv
