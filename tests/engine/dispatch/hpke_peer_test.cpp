// HPKE against an independent implementation: the @hpke packages from npm, run through node.
#include <gtest/gtest.h>

#include "e2e_fixture.h"
#include "engine/dispatch/dispatch_hpke.h"
#include "support/node_peers.h"
#include "vectors.h"

namespace quv {
namespace {

using test::fromHex;
using test::toHex;

// The peer script needs all three packages, so a partial install skips the test instead of failing
// it.
bool installed() {
  return test::peerInstalled("@hpke/core") && test::peerInstalled("@hpke/dhkem-x25519") &&
         test::peerInstalled("@hpke/chacha20poly1305");
}

// Arguments are joined by spaces without quoting, so callers pass plain words and hex. An empty
// one is written as '' because it would otherwise vanish and shift those after it. Output that is
// not JSON is recorded as a failure and gives a null value.
JSONValue runPeer(const std::vector<std::string>& args) {
  std::string line = "hpke_peer.mjs";
  for (const auto& a : args) line += " " + (a.empty() ? std::string("''") : a);
  const std::string out = test::runNode(line);
  auto parsed = JSONValue::parse(out);
  if (!parsed) ADD_FAILURE() << "hpke_peer.mjs: " << out;
  return parsed ? *parsed : JSONValue();
}

TEST(HPKEPeer, WrappedKeysOpenBothWays) {
  if (!installed()) GTEST_SKIP() << "the @hpke packages are not installed (scripts/test-peers)";
  const DispatchE2EKeys sender = test::fixedKeys("dev-sender-0001", 1);
  const DispatchE2EKeys receiver = test::fixedKeys("dev-receiver-02", 3);
  // The info and the additional data are derived from the meta, so both versions are tried in both
  // directions.
  for (const std::int64_t v : {1, 2}) {
    const DispatchE2EMeta meta = test::fixedMeta(v);
    const std::string info = DispatchE2EKeys::hpkeInfo(meta), aad = DispatchE2EKeys::wrapAAD(meta, receiver.device());
    ASSERT_EQ(info.size(), 23u);

    // A wrapped key of a real envelope opens in the other implementation, and the content key it gives opens the title
    // box.
    const auto env = sender.seal(meta, "Peer title", "", {test::deviceOf(receiver)});
    ASSERT_TRUE(env);
    const auto& entry = env->recipients.at(0);
    const JSONValue opened = runPeer({"open", toHex(receiver.kem().raw()), toHex(*dispatch_e2e::unb64(entry.enc)),
                                      toHex(info), toHex(aad), toHex(*dispatch_e2e::unb64(entry.wrappedKey))});
    ASSERT_TRUE(opened.find("pt")) << opened.jsonString();
    const std::string key = fromHex(*opened.find("pt")->asString());
    // Checked first, because the key is used to open the title box next.
    ASSERT_EQ(key.size(), 32u);
    // The box is bound to the title label over the context, so opening it also shows that both are
    // the ones used in sealing.
    EXPECT_EQ(e2e_crypto::openBox(key, meta.label("title", meta.ctx()), *dispatch_e2e::unb64(env->titleCT)),
              "Peer title");

    // What the other implementation seals to this device opens here.
    const std::string content(32, static_cast<char>(0x40 + v));
    const JSONValue sealed =
        runPeer({"seal", toHex(receiver.kem().publicKey()), toHex(info), toHex(aad), toHex(content)});
    ASSERT_TRUE(sealed.find("enc") && sealed.find("ct")) << sealed.jsonString();
    const auto mine = dispatch_hpke::open(receiver.kem(), fromHex(*sealed.find("enc")->asString()), info, aad,
                                          fromHex(*sealed.find("ct")->asString()));
    // On failure the error text is compared instead, so the test output names the reason.
    EXPECT_EQ(mine ? *mine : mine.error().description, content);
  }
}

}  // namespace
}  // namespace quv
