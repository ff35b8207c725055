#include "engine/dispatch/e2e_peers.h"

#include <gtest/gtest.h>

#include "engine/account/fake_secret_store.h"

namespace quv {
namespace {

using Store = test::FakeSecretStore;

const DispatchE2EPublicKeys kKeys{"quv-e2e-1", "KEM", "SIGN"};

std::string warningFor(std::string_view shown) {
  return "the e2e key of device " + std::string(shown) +
         " changed since it was first seen (a reinstall changes it too); the "
         "message was not blocked";
}

TEST(DispatchE2EPeers, PinsOnFirstUseAndWarnsOfEveryMessageUnderOtherKeysUntilAccepted) {
  const auto store = std::make_shared<Store>();
  DispatchE2EPeers peers(store);
  EXPECT_EQ(peers.check("", kKeys), std::nullopt);
  EXPECT_EQ(store->calls(Store::readOp, "dispatch-e2e-peers"), 0);

  const std::string pinned = R"({"device-1234567890":{"kem_public":"KEM","sign_public":"SIGN","suite":"quv-e2e-1"}})";
  EXPECT_EQ(peers.check("device-1234567890", kKeys), std::nullopt);
  EXPECT_EQ(store->peek("dispatch-e2e-peers"), pinned);
  EXPECT_EQ(peers.check("device-1234567890", kKeys), std::nullopt);
  EXPECT_EQ(store->calls(Store::writeOp, "dispatch-e2e-peers"), 1);

  // Any of the three texts changed: warned every time, and the first pin stays (in memory and stored).
  const std::vector<DispatchE2EPublicKeys> changes = {
      {"quv-e2e-1", "KEM2", "SIGN"}, {"quv-e2e-1", "KEM", "SIGN2"}, {"quv-e2e-2", "KEM", "SIGN"}};
  for (const auto& keys : changes) {
    for (int time = 0; time < 3; ++time) {
      EXPECT_EQ(peers.check("device-1234567890", keys), warningFor("device-1")) << keys.kemPublic << keys.signPublic;
    }
    EXPECT_EQ(peers.check("device-1234567890", kKeys), std::nullopt);
  }
  EXPECT_EQ(store->peek("dispatch-e2e-peers"), pinned);
  EXPECT_EQ(store->calls(Store::writeOp, "dispatch-e2e-peers"), 1);

  // Accepted: the new keys are the pin, and the old ones are now the change.
  peers.accept("device-1234567890", changes[0]);
  EXPECT_EQ(peers.check("device-1234567890", changes[0]), std::nullopt);
  EXPECT_EQ(peers.check("device-1234567890", kKeys), warningFor("device-1"));
  EXPECT_EQ(store->peek("dispatch-e2e-peers"),
            R"({"device-1234567890":{"kem_public":"KEM2","sign_public":"SIGN","suite":"quv-e2e-1"}})");
  // Accepting the pin itself, or for no id, writes nothing.
  peers.accept("device-1234567890", changes[0]);
  peers.accept("", kKeys);
  EXPECT_EQ(store->calls(Store::writeOp, "dispatch-e2e-peers"), 2);
  // A new object reads the accepted pin.
  DispatchE2EPeers fresh(store);
  EXPECT_EQ(fresh.check("device-1234567890", changes[0]), std::nullopt);

  // An id of fewer than 8 characters is shown whole; characters are counted, not bytes.
  peers.check("abc", kKeys);
  EXPECT_EQ(peers.check("abc", changes[0]), warningFor("abc"));
  const std::string korean = "\xEA\xB8\xB0\xEA\xB8\xB0-\xEA\xB8\xB0\xEA\xB8\xB0-\xEA\xB8\xB0\xEA\xB8\xB0-x";
  peers.check(korean, kKeys);
  EXPECT_EQ(peers.check(korean, changes[0]),
            warningFor("\xEA\xB8\xB0\xEA\xB8\xB0-\xEA\xB8\xB0\xEA\xB8\xB0-\xEA\xB8\xB0\xEA\xB8\xB0"));
  EXPECT_EQ(store->calls(Store::readOp, "dispatch-e2e-peers"), 2);  // this object once, the fresh one once
}

TEST(DispatchE2EPeers, LoadsLenientlyAndOverwritesWhatItCannotRead) {
  const std::vector<std::pair<std::string, bool>> records = {
      // record, whether "d" counts as pinned with kKeys' other keys
      {R"({"d":{"kem_public":"OLD","sign_public":"OLD"}})", true},
      {R"({"d":{"kem_public":"","sign_public":"OLD","suite":"quv-e2e-1"}})", false},
      {R"({"d":{"sign_public":"OLD"}})", false},
      {R"({"d":{"kem_public":1,"sign_public":"OLD"}})", false},
      {R"({"d":"OLD"})", false},
      {R"(["d"])", false},
      {"not json \xFF", false},
  };
  for (const auto& [record, pinned] : records) {
    const auto store = std::make_shared<Store>();
    store->put("dispatch-e2e-peers", record);
    DispatchE2EPeers peers(store);
    EXPECT_EQ(peers.check("d", kKeys).has_value(), pinned) << record;
    if (!pinned) {
      EXPECT_EQ(store->peek("dispatch-e2e-peers"),
                R"({"d":{"kem_public":"KEM","sign_public":"SIGN","suite":"quv-e2e-1"}})");
    }
  }
}

TEST(DispatchE2EPeers, StoreErrorsAreDroppedAndMemoryStaysRight) {
  const auto store = std::make_shared<Store>();
  store->put("dispatch-e2e-peers", R"({"d":{"kem_public":"OLD","sign_public":"OLD","suite":"quv-e2e-1"}})");
  store->fail(Store::writeOp, "dispatch-e2e-peers");
  {
    DispatchE2EPeers peers(store);
    EXPECT_TRUE(peers.check("d", kKeys));
    // An acceptance that cannot be stored holds in memory.
    peers.accept("d", kKeys);
    EXPECT_FALSE(peers.check("d", kKeys));
    EXPECT_FALSE(peers.check("e", kKeys));
    EXPECT_TRUE(peers.check("e", {"quv-e2e-1", "X", "Y"}));
  }
  // A new object reads the old record again.
  DispatchE2EPeers fresh(store);
  EXPECT_TRUE(fresh.check("d", kKeys));
  // An unreadable item counts as no pins.
  const auto locked = std::make_shared<Store>();
  locked->put("dispatch-e2e-peers", R"({"d":{"kem_public":"OLD","sign_public":"OLD"}})");
  locked->fail(Store::readOp, "dispatch-e2e-peers");
  DispatchE2EPeers blind(locked);
  EXPECT_FALSE(blind.check("d", kKeys));
}

}  // namespace
}  // namespace quv
