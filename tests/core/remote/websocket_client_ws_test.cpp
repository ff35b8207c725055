// The WebSocket client against node's `ws` server (tests/peers/ws_peer.mjs).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/remote/websocket_client.h"
#include "support/json_line_peer.h"
#include "support/node_peers.h"
#include "support/websocket_recorder.h"

namespace quv {
namespace {

using test::WebSocketRecorder;
using Record = WebSocketRecorder::Record;

// One node process with one client. The recorder is declared before the client, so it outlives it
// and can take events until the client is gone.
struct WsPeer {
  test::JSONLinePeer peer{{"/usr/bin/env", "node", "ws_peer.mjs"}, test::peersFolder().string()};
  int port = 0;
  WebSocketRecorder recorder;
  std::unique_ptr<WebSocketClient> client;

  WsPeer() {
    // The peer picks the port and reports it once it listens. Without that report the port stays
    // 0, which the first test checks for.
    if (auto listening = peer.next("listening")) port = static_cast<int>(listening->find("port")->intValue().value_or(0));
  }
  bool connect() {
    WebSocketClient::Request request;
    request.port = port;
    request.path = "/provider";
    // Sent in mixed case but looked up as "x-custom" in the peer's report, because node
    // lower-cases the names of incoming headers.
    request.headers = {{"X-Custom", "from the client"}};
    client = std::make_unique<WebSocketClient>(request, recorder.events());
    return recorder.waitFor([](const Record& r) { return r.opened || !r.ends.empty(); }) &&
           recorder.record().opened.has_value();
  }
  std::int64_t closedCode() {
    auto closed = peer.next("closed");
    // -1 means that no close report came, so it cannot pass for a real close code.
    return closed ? closed->find("code")->intValue().value_or(-1) : -1;
  }
};

class WebSocketClientWs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::peerInstalled("ws")) GTEST_SKIP() << "the npm peer ws is not installed (scripts/test-peers)";
  }
};

TEST_F(WebSocketClientWs, EchoesSizesFragmentsAndPingsAndClosesWith1001) {
  WsPeer p;
  ASSERT_GT(p.port, 0);
  ASSERT_TRUE(p.connect());
  const auto open = p.peer.next("open");
  ASSERT_TRUE(open);
  EXPECT_EQ(*open->find("path")->asString(), "/provider");
  EXPECT_EQ(*open->find("headers")->find("x-custom")->asString(), "from the client");
  EXPECT_EQ(httpheaders::find(*p.recorder.record().opened, "x-peer-answer"), "from ws");

  // Both sides of each change in the frame length form, then exactly 16 MiB, the most a message
  // may hold.
  const std::vector<std::size_t> sizes{0, 125, 126, 65'535, 65'536, 16'777'216};
  for (std::size_t size : sizes) p.client->sendText(std::string(size, 'w'));
  ASSERT_TRUE(p.recorder.waitFor([&](const Record& r) { return r.texts.size() == sizes.size() || !r.ends.empty(); }));
  for (std::size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(p.recorder.record().texts[i], std::string(sizes[i], 'w'));

  p.peer.command(JSONObject{{"cmd", "send"}, {"text", "in three pieces"}, {"fragments", 3}});
  p.client->ping("ws?");
  p.peer.command(JSONObject{{"cmd", "ping"}, {"data", "from ws"}});
  // Six echoes plus the message sent in three pieces make seven texts. The two pings cross, so the
  // test waits for the client's pong here and asks for the peer's below.
  ASSERT_TRUE(p.recorder.waitFor([&](const Record& r) { return r.texts.size() == sizes.size() + 1 && r.pongs.size() == 1; }));
  EXPECT_EQ(p.recorder.record().texts.back(), "in three pieces");
  EXPECT_EQ(p.recorder.record().pongs.back(), "ws?");
  EXPECT_TRUE(p.peer.next("pong"));

  p.client->close();
  ASSERT_TRUE(p.recorder.waitForEnd());
  // The code as ws saw it, which confirms that an independent implementation can read the client's
  // close frame.
  EXPECT_EQ(p.closedCode(), 1001);
  EXPECT_EQ(p.recorder.record().ends[0].kind, WebSocketEnd::Kind::closed);
}

TEST_F(WebSocketClientWs, AMessageOverTheLimitEndsWith1009) {
  WsPeer p;
  ASSERT_TRUE(p.connect());
  // 16 MiB plus one byte. The client must report 1009 locally and also send it, so both ends are
  // checked.
  p.peer.command(JSONObject{{"cmd", "send"}, {"size", 16'777'217}});
  ASSERT_TRUE(p.recorder.waitForEnd());
  EXPECT_EQ(p.recorder.record().ends[0].kind, WebSocketEnd::Kind::violation);
  EXPECT_EQ(p.recorder.record().ends[0].code, 1009);
  EXPECT_EQ(p.closedCode(), 1009);
}

}  // namespace
}  // namespace quv
