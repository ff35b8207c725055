/*
 * Drives WebSocketClient over real loopback sockets and judges it by what a WebSocketRecorder
 * collects: the upgrade answer, messages, pongs, send completions and ends. The
 * WebSocketClientHost tests talk to a fake host that takes commands and reports what it saw, so
 * both sides of an exchange can be compared. The WebSocketClientRaw tests mostly use a scripted
 * server that writes chosen bytes, to reach answers a proper server would not give. Events arrive
 * asynchronously, so a test waits on the recorder before it reads the record.
 */
#include "core/remote/websocket_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/remote/remote_host_info.h"
#include "core/remote/remote_proof.h"
#include "core/remote/websocket_handshake.h"
#include "support/fake_remote_host.h"
#include "support/loopback_port.h"
#include "support/scripted_socket_server.h"
#include "support/temp_dir.h"
#include "support/websocket_recorder.h"

namespace quv {
namespace {

using test::FakeRemoteHost;
using test::ScriptedSocketServer;
using test::WebSocketRecorder;
using Record = WebSocketRecorder::Record;
using namespace std::chrono_literals;

// Gives -1 for a missing or non-integer value, which no size or close code expected here can
// equal.
std::int64_t number(const JSONValue& report, std::string_view key) {
  const JSONValue* v = report.find(key);
  return v ? v->intValue().value_or(-1) : -1;
}
std::string text(const JSONValue& report, std::string_view key) {
  const JSONValue* v = report.find(key);
  return v && v->asString() ? *v->asString() : std::string();
}

// A client of the fake host with the nonce and proof headers (and one of the test's own).
struct HostFixture {
  // The order of the members matters: host is built from dir and token, and client comes last so
  // that it is destroyed before the recorder its events go to.
  test::TempDir dir;
  std::string token = "tok-" + RemoteProof::nonce().substr(0, 8);
  FakeRemoteHost host{(dir.path() / "remote").string(), token};
  std::string nonce = RemoteProof::nonce();
  WebSocketRecorder recorder;
  std::unique_ptr<WebSocketClient> client;

  // Each call uses the fixture's one nonce, so a test can check the host's proof against f.nonce
  // after any reconnect. Replacing client also destroys the previous connection's object.
  void connect(const std::string& path = "/provider", std::optional<std::string> proof = std::nullopt) {
    WebSocketClient::Request request;
    request.port = host.port();
    request.path = path;
    for (const auto& [name, value] : RemoteProof::headers(token, nonce)) request.headers.emplace_back(name, value);
    // Comes after the computed headers so that the given proof takes the place of the valid one.
    if (proof) httpheaders::set(request.headers, "X-Quv-Proof", *proof);
    request.headers.emplace_back("X-Test-Header", "custom value");
    client = std::make_unique<WebSocketClient>(request, recorder.events());
  }
  bool opened() {
    // Waiting for an end as well lets a failed connection return at once instead of using up the
    // timeout. The second check then tells which of the two happened.
    return recorder.waitFor([](const Record& r) { return r.opened || !r.ends.empty(); }) &&
           recorder.record().opened.has_value();
  }
};

class WebSocketClientHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no host is started.
    if (!FakeRemoteHost::available()) GTEST_SKIP() << "python3-websockets is not installed";
  }
};

TEST_F(WebSocketClientHost, EchoesEverySizeWithHeadersBothWaysAndClosesWith1001) {
  HostFixture f;
  ASSERT_GT(f.host.port(), 0);
  // Reads the file through the production reader, which ties the fake host's format to the one
  // real clients expect.
  auto info = RemoteHostInfo::read((f.dir.path() / "remote").string());
  ASSERT_TRUE(info.has_value()) << "the host file the fake host writes passes the checks";
  EXPECT_EQ(info->port, f.host.port());
  EXPECT_EQ(info->token, f.token);

  f.connect();
  ASSERT_TRUE(f.opened());
  const auto opened = f.host.next("open");
  ASSERT_TRUE(opened);
  EXPECT_EQ(text(*opened, "path"), "/provider");
  EXPECT_EQ(text(*opened->find("headers"), "X-Test-Header"), "custom value");
  const auto answer = *f.recorder.record().opened;
  EXPECT_TRUE(RemoteProof::verifyHost(f.token, f.nonce, httpheaders::find(answer, "X-Quv-Host-Proof")));

  // The sizes sit on the edges of the frame length forms: 125 is the last that fits the 7-bit
  // field, 126 and 65,535 bound the 16-bit form, and 65,536 is the first to need 64 bits.
  // 16,777,216 is 16 MiB, the largest message still accepted.
  const std::vector<std::size_t> sizes{0, 125, 126, 65'535, 65'536, 16'777'216};
  for (std::size_t size : sizes) f.client->sendText(std::string(size, 'a'));
  // An early end also stops the wait, and the size check below then reports how many echoes were
  // missing.
  ASSERT_TRUE(f.recorder.waitFor([&](const Record& r) { return r.texts.size() == sizes.size() || !r.ends.empty(); }));
  const Record echoed = f.recorder.record();
  ASSERT_EQ(echoed.texts.size(), sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(echoed.texts[i], std::string(sizes[i], 'a')) << sizes[i];
    const auto seen = f.host.next("text");
    ASSERT_TRUE(seen);
    EXPECT_EQ(number(*seen, "size"), static_cast<std::int64_t>(sizes[i]));
  }
  ASSERT_EQ(echoed.sent.size(), sizes.size());
  // Send ids count from 1 in the order of the calls, so index 0 must hold {1, true}. The flag is
  // true when the frame was sent.
  for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(echoed.sent[i], std::make_pair(std::uint64_t(i + 1), true));

  f.host.command(JSONObject{{"cmd", "send"}, {"text", "fragmented \xE2\x82\xAC message"}, {"fragments", 4}});
  const std::uint64_t pingId = f.client->ping("are you there");
  f.host.command(JSONObject{{"cmd", "ping"}, {"data", "host ping"}});
  // Seven texts are the six echoes plus the fragmented message, which must arrive as one text and
  // not as four.
  ASSERT_TRUE(f.recorder.waitFor([](const Record& r) { return r.texts.size() == 7 && r.pongs.size() == 1; }));
  EXPECT_EQ(f.recorder.record().texts.back(), "fragmented \xE2\x82\xAC message");
  EXPECT_EQ(f.recorder.record().pongs, std::vector<std::string>{"are you there"});
  // A ping gets a completion like a text does, matched by the id that ping() returned.
  EXPECT_EQ(f.recorder.record().sent.back(), std::make_pair(pingId, true));
  EXPECT_TRUE(f.host.next("pong")) << "the host's ping was answered";

  f.client->close();
  ASSERT_TRUE(f.recorder.waitForEnd());
  const auto closed = f.host.next("closed");
  ASSERT_TRUE(closed);
  // The host reports the code it received, so this checks the client's close frame on the wire,
  // while the record below checks what the client tells its owner.
  EXPECT_EQ(number(*closed, "code"), 1001);
  const Record end = f.recorder.record();
  ASSERT_EQ(end.ends.size(), 1u);
  EXPECT_EQ(end.ends[0].kind, WebSocketEnd::Kind::closed);
  EXPECT_EQ(end.ends[0].code, 1001);
}

TEST_F(WebSocketClientHost, AMessageOverTheLimitEndsWith1009) {
  HostFixture f;
  f.connect();
  ASSERT_TRUE(f.opened());
  // One byte more than 16 MiB, the size that the echo test above still gets through.
  f.host.command(JSONObject{{"cmd", "send"}, {"size", 16'777'217}});
  ASSERT_TRUE(f.recorder.waitForEnd());
  const Record r = f.recorder.record();
  // Nothing of the oversized message is delivered, not even a first part.
  EXPECT_TRUE(r.texts.empty());
  EXPECT_EQ(r.ends[0].kind, WebSocketEnd::Kind::violation);
  EXPECT_EQ(r.ends[0].code, 1009);
  const auto closed = f.host.next("closed");
  ASSERT_TRUE(closed);
  EXPECT_EQ(number(*closed, "code"), 1009);
}

// The client opens the connection whatever the host's proof is: in all five modes opened() must
// hold, and only verifyHost tells them apart. Code that uses the client therefore has to check the
// proof itself. An upgrade the host turns down is different and never opens.
TEST_F(WebSocketClientHost, HostProofModesAndRefusedUpgrades) {
  HostFixture f;
  struct Case {
    const char* mode;
    bool verifies;
  };
  for (const Case& c : {Case{"good", true}, Case{"none", false}, Case{"wrong", false}, Case{"short", false},
                        Case{"client", false}}) {
    f.host.command(JSONObject{{"cmd", "proof"}, {"mode", c.mode}});
    // Waits until the host has taken the new mode, or the next upgrade could still be answered in
    // the old one.
    ASSERT_TRUE(f.host.next("done"));
    // The old client goes first, so that none of its late events can land in the recorder after it
    // has been cleared.
    f.client.reset();
    f.recorder.reset();
    f.connect();
    ASSERT_TRUE(f.opened()) << c.mode;
    const auto answer = *f.recorder.record().opened;
    EXPECT_EQ(RemoteProof::verifyHost(f.token, f.nonce, httpheaders::find(answer, "X-Quv-Host-Proof")), c.verifies)
        << c.mode;
  }
  struct Refused {
    const char* path;
    std::optional<std::string> proof;
    const char* why;
  };
  // Each request has one thing wrong: the first has a valid proof on an unknown path, the second a
  // bad proof on the right path. The host's "why" then shows which check turned it down.
  for (const Refused& c : {Refused{"/elsewhere", std::nullopt, "path"}, Refused{"/provider", "00", "proof"}}) {
    f.client.reset();
    f.recorder.reset();
    f.connect(c.path, c.proof);
    ASSERT_TRUE(f.recorder.waitForEnd());
    const Record r = f.recorder.record();
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.ends[0].kind, WebSocketEnd::Kind::refused) << c.why << ": " << r.ends[0].describe();
    // For a refused upgrade the code is the HTTP status, not a WebSocket close code.
    EXPECT_EQ(r.ends[0].code, 403);
    const auto refused = f.host.next("refused");
    ASSERT_TRUE(refused);
    EXPECT_EQ(text(*refused, "why"), c.why);
  }
}

TEST_F(WebSocketClientHost, TenThousandFramesCompleteInOrder) {
  HostFixture f;
  // Without echoes the traffic runs one way and only the send completions are measured.
  f.host.command(JSONObject{{"cmd", "echo"}, {"on", false}});
  f.connect();
  ASSERT_TRUE(f.opened());
  constexpr std::uint64_t count = 10'000;
  for (std::uint64_t i = 0; i < count; ++i) f.client->sendText("frame " + std::to_string(i));
  ASSERT_TRUE(f.recorder.waitFor([](const Record& r) { return r.sent.size() == count; }));
  const Record r = f.recorder.record();
  // "frame 0" must complete as {1, true} and "frame 9999" as {10000, true}. ASSERT stops at the
  // first mismatch instead of printing thousands.
  for (std::uint64_t i = 0; i < count; ++i) ASSERT_EQ(r.sent[i], std::make_pair(i + 1, true));
}

// A completion has to mean that the frame left the client's queue for the socket, not merely that
// sendText was called. Callers can then use completions to hold back when the peer is slow.
TEST_F(WebSocketClientHost, CompletionsStopWhileThePeerDoesNotReadAndResumeWhenItDoes) {
  HostFixture f;
  f.host.command(JSONObject{{"cmd", "echo"}, {"on", false}});
  f.connect();
  ASSERT_TRUE(f.opened());
  f.host.command(JSONObject{{"cmd", "stop-reading"}});
  // The host must have stopped reading before the first chunk is queued, or it could drain part of
  // the data.
  ASSERT_TRUE(f.host.next("done"));
  constexpr std::size_t frames = 128;
  const std::string chunk(256 * 1024, 'z');
  for (std::size_t i = 0; i < frames; ++i) f.client->sendText(chunk);
  // Wait until the completions stall: the socket buffers hold far less than the 32 MiB queued.
  std::size_t last = 0;
  // Each pass waits up to 500 ms for one more completion than last time, and a pass without any
  // counts as the stall.
  for (;;) {
    const bool moved = f.recorder.waitFor([&](const Record& r) { return r.sent.size() > last; }, 500ms);
    if (!moved) break;
    last = f.recorder.record().sent.size();
  }
  EXPECT_LT(last, frames);
  // A peer that does not read is slow, not gone, so the connection has to stay up.
  EXPECT_TRUE(f.recorder.record().ends.empty());
  f.host.command(JSONObject{{"cmd", "resume-reading"}});
  ASSERT_TRUE(f.recorder.waitFor([](const Record& r) { return r.sent.size() == frames; }));
  for (const auto& [id, ok] : f.recorder.record().sent) EXPECT_TRUE(ok);
}

// Raw peers: each script answers the upgrade (or not) and then misbehaves one way.
std::string goodAnswer(std::string_view head, std::string_view extra = {}) {
  // The accept value must be derived from the key this client sent, so the request head is needed
  // to build a valid answer. Text in extra follows the blank line directly and goes out in the
  // same write as the head.
  const std::string key = ScriptedSocketServer::header(head, "Sec-WebSocket-Key");
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
         websocket_handshake::acceptFor(key) + "\r\n\r\n" + std::string(extra);
}

// The null mask leaves the payload unmasked, as frames from a server have to be.
std::string frame(WebSocketOpcode opcode, std::string_view payload, bool fin = true) {
  std::string out;
  websocket_frame::append(out, opcode, payload, fin, nullptr);
  return out;
}

// Takes ints because values above 0x7F, such as 0xC1, would be a narrowing error in a list of
// signed chars.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

struct RawRun {
  Record record;
  std::string clientBytes;  // what the client sent after the upgrade
};

// Runs one client against one scripted connection until the client reports its end. The script
// gets the request head and may write whatever it likes; afterwards the server collects what the
// client still sends, which is where a close frame shows up.
RawRun runAgainst(const std::function<void(int, std::string_view)>& script,
                  std::chrono::milliseconds deadline = 3000ms) {
  RawRun run;
  WebSocketRecorder recorder;
  {
    ScriptedSocketServer server([&](int fd) {
      const std::string head = ScriptedSocketServer::readHead(fd);
      script(fd, head);
      run.clientBytes = ScriptedSocketServer::readRest(fd);
    });
    WebSocketClient::Request request;
    request.port = server.port();
    request.deadline = deadline;
    // Keeps the run short when the peer never answers a close.
    request.closeWait = 500ms;
    // Declared after the server, so it is destroyed first and its socket is gone before the server
    // is torn down. The callback fills run by reference, and run is used only after both have left
    // the scope.
    WebSocketClient client(request, recorder.events());
    EXPECT_TRUE(recorder.waitForEnd());
  }
  run.record = recorder.record();
  return run;
}

// The close code of the first close frame the client sent (0 when none).
int clientCloseCode(std::string_view sent) {
  // The reader is set to expect a client as its peer, because client frames are masked and a
  // reader for server frames would report that as a violation.
  WebSocketFrameReader reader(WebSocketFrameReader::Peer::client);
  reader.feed(sent);
  while (reader.hasEvent()) {
    auto event = reader.take();
    if (auto* close = std::get_if<WebSocketPeerClose>(&event)) return close->code;
  }
  return 0;
}

TEST(WebSocketClientRaw, EachBadPeerEndsOnceWithItsReason) {
  using Kind = WebSocketEnd::Kind;
  struct Case {
    const char* name;
    std::function<void(int, std::string_view)> script;
    Kind kind;
    int code;  // of the end; for violations also the client's close frame
  };
  // The frames are captured by value, since the returned script runs long after this call. The
  // script leaves the socket open, so the end has to come from the client's own reaction to the
  // frames.
  auto after101 = [](std::string frames) {
    return [frames](int fd, std::string_view head) {
      ScriptedSocketServer::sendAll(fd, goodAnswer(head));
      ScriptedSocketServer::sendAll(fd, frames);
    };
  };
  // Shuts only the sending side: the client sees the end of the stream, while the server can still
  // read what the client sends back.
  auto endAfter101 = [](std::string frames) {
    return [frames](int fd, std::string_view head) {
      ScriptedSocketServer::sendAll(fd, goodAnswer(head));
      ScriptedSocketServer::sendAll(fd, frames);
      ::shutdown(fd, SHUT_WR);
    };
  };
  // The cases go from the HTTP answer to the frames. Faults in the upgrade end without a close
  // code, frames that break the protocol give 1002, and bad UTF-8 gives 1007. A stream that just
  // stops is streamEnded whether or not it cuts a frame, since no close frame came first.
  const Case cases[] = {
      {"403", [](int fd, std::string_view) {
         ScriptedSocketServer::sendAll(fd, "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
       }, Kind::refused, 403},
      {"wrong accept", [](int fd, std::string_view) {
         // A fixed accept value, not computed from the key in this request, so it cannot match.
         ScriptedSocketServer::sendAll(fd, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                                           "Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
       }, Kind::badUpgrade, 0},
      {"no Upgrade", [](int fd, std::string_view head) {
         std::string answer = goodAnswer(head);
         // 20 is the length of the whole line: 9 characters for "Upgrade: ", 9 for "websocket" and
         // 2 for CR LF.
         answer.erase(answer.find("Upgrade: websocket\r\n"), 20);
         ScriptedSocketServer::sendAll(fd, answer);
       }, Kind::badUpgrade, 0},
      {"an extension", [](int fd, std::string_view head) {
         std::string answer = goodAnswer(head);
         // Two characters before the end is just ahead of the blank line, so the text becomes one
         // more header and not the start of the frames.
         answer.insert(answer.size() - 2, "Sec-WebSocket-Extensions: permessage-deflate\r\n");
         ScriptedSocketServer::sendAll(fd, answer);
       }, Kind::badUpgrade, 0},
      {"head over 16 KiB", [](int fd, std::string_view head) {
         std::string answer = goodAnswer(head);
         // The filler value alone is 16 KiB, so the head passes that size whatever else is in it.
         answer.insert(answer.size() - 2, "X-Filler: " + std::string(16 * 1024, 'f') + "\r\n");
         ScriptedSocketServer::sendAll(fd, answer);
       }, Kind::badUpgrade, 0},
      {"masked frame", after101([] {
         // The mask is what is wrong here: the frame is otherwise valid, but a server must not
         // mask.
         WebSocketMask mask{9, 9, 9, 9};
         std::string out;
         websocket_frame::append(out, WebSocketOpcode::text, "x", true, &mask);
         return out;
       }()), Kind::violation, 1002},
      {"reserved bit", after101(bytes({0xC1, 0x00})), Kind::violation, 1002},
      {"unknown opcode", after101(bytes({0x83, 0x00})), Kind::violation, 1002},
      {"control over 125", after101(bytes({0x89, 0x7E, 0x00, 0x7E}) + std::string(126, 'p')), Kind::violation, 1002},
      {"fragmented control", after101(bytes({0x09, 0x00})), Kind::violation, 1002},
      {"stray continuation", after101(bytes({0x80, 0x00})), Kind::violation, 1002},
      {"message inside fragmented", after101(frame(WebSocketOpcode::text, "a", false) + frame(WebSocketOpcode::text, "b")),
       Kind::violation, 1002},
      {"64-bit top bit", after101(bytes({0x82, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 1})), Kind::violation, 1002},
      {"invalid UTF-8 across fragments",
       after101(frame(WebSocketOpcode::text, "\xE2\x82", false) + frame(WebSocketOpcode::continuation, "(")),
       Kind::violation, 1007},
      {"end of stream mid-frame", endAfter101(bytes({0x81, 0x05, 'h', 'e'})), Kind::streamEnded, 0},
      {"end of stream between frames", endAfter101(frame(WebSocketOpcode::text, "hi")), Kind::streamEnded, 0},
      {"peer close", after101(frame(WebSocketOpcode::close, websocket_frame::closePayload(4001, "done"))), Kind::closed,
       4001},
  };
  for (const auto& c : cases) {
    const RawRun run = runAgainst(c.script);
    // ASSERT, because the checks below index the first end.
    ASSERT_EQ(run.record.ends.size(), 1u) << c.name;
    EXPECT_EQ(run.record.ends[0].kind, c.kind) << c.name << ": " << run.record.ends[0].describe();
    EXPECT_EQ(run.record.ends[0].code, c.code) << c.name;
    EXPECT_EQ(run.record.eventsAfterEnd, 0) << c.name;
    // Only these two kinds involve a close frame from the client: its own code after a violation,
    // or the peer's code sent back, such as 4001.
    if (c.kind == Kind::violation || c.kind == Kind::closed) {
      EXPECT_EQ(clientCloseCode(run.clientBytes), c.code) << c.name << ": the client's close frame";
    }
  }
}

TEST(WebSocketClientRaw, FramesInTheUpgradePacketArriveAfterOpen) {
  const RawRun run = runAgainst([](int fd, std::string_view head) {
    // Head and frames go out in one write, so the client may read them together. Bytes past the
    // blank line must be passed on to the frame reader, or "first" would be lost.
    ScriptedSocketServer::sendAll(fd, goodAnswer(head, frame(WebSocketOpcode::text, "first") +
                                                           frame(WebSocketOpcode::binary, "second") +
                                                           frame(WebSocketOpcode::close, websocket_frame::closePayload(1000))));
  });
  EXPECT_TRUE(run.record.opened);
  EXPECT_EQ(run.record.texts, std::vector<std::string>{"first"});
  EXPECT_EQ(run.record.binaries, std::vector<std::string>{"second"});
  ASSERT_EQ(run.record.ends.size(), 1u);
  EXPECT_EQ(run.record.ends[0].kind, WebSocketEnd::Kind::closed);
}

TEST(WebSocketClientRaw, SilenceAfterAcceptEndsAtTheDeadline) {
  // The peer stays connected and silent for longer than the 200 ms deadline, so the end comes from
  // the client's timer and not from a closed socket.
  const RawRun run = runAgainst([](int fd, std::string_view) { ScriptedSocketServer::readRest(fd, 2000); }, 200ms);
  ASSERT_EQ(run.record.ends.size(), 1u);
  EXPECT_EQ(run.record.ends[0].kind, WebSocketEnd::Kind::timedOut);
}

// Every queued frame gets exactly one completion, with false when it could not be sent, so a
// caller waiting on an id is not left hanging.
TEST(WebSocketClientRaw, QueuedFramesFailWhenTheConnectionEndsAndLaterOnesToo) {
  WebSocketRecorder recorder;
  WebSocketClient::Request request;
  request.port = test::unusedLoopbackPort();
  WebSocketClient client(request, recorder.events());
  const auto first = client.sendText("never sent");
  // ping() has to come after the end, to cover a send on a connection that is already over.
  ASSERT_TRUE(recorder.waitForEnd());
  const auto later = client.ping();
  ASSERT_TRUE(recorder.waitFor([](const Record& r) { return r.sent.size() == 2; }));
  const Record r = recorder.record();
  EXPECT_EQ(r.ends[0].kind, WebSocketEnd::Kind::connectFailed);
  EXPECT_EQ(r.sent, (std::vector<std::pair<std::uint64_t, bool>>{{first, false}, {later, false}}));
}

TEST(WebSocketClientRaw, AnUnsafeHeaderIsNeverSent) {
  WebSocketRecorder recorder;
  WebSocketClient::Request request;
  request.port = 9;
  // The CR LF inside the value would start a second header line in the request. The client rejects
  // the whole request instead of dropping or cleaning the header.
  request.headers = {{"X-Quv-Nonce", "abc\r\nX-Injected: 1"}};
  WebSocketClient client(request, recorder.events());
  ASSERT_TRUE(recorder.waitForEnd());
  EXPECT_EQ(recorder.record().ends[0].kind, WebSocketEnd::Kind::invalidRequest);
}

TEST(WebSocketClientRaw, CloseWithoutAnAnswerShutsTheSocketAfterTheWait) {
  WebSocketRecorder recorder;
  std::string sent;
  {
    ScriptedSocketServer server([&](int fd) {
      // Accepts the upgrade and then only reads, so the client's close frame gets no answer and
      // the 300 ms wait runs out.
      ScriptedSocketServer::sendAll(fd, goodAnswer(ScriptedSocketServer::readHead(fd)));
      sent = ScriptedSocketServer::readRest(fd);
    });
    WebSocketClient::Request request;
    request.port = server.port();
    request.closeWait = 300ms;
    WebSocketClient client(request, recorder.events());
    ASSERT_TRUE(recorder.waitFor([](const Record& r) { return r.opened.has_value(); }));
    client.close();
    ASSERT_TRUE(recorder.waitForEnd());
    EXPECT_EQ(recorder.record().ends[0].kind, WebSocketEnd::Kind::closeUnanswered);
  }
  // Read after the scope has ended, since the server's callback is what fills sent. The 1001 frame
  // must have gone out even though nobody answered it.
  EXPECT_EQ(clientCloseCode(sent), 1001);
}

}  // namespace
}  // namespace quv
