// The device key in a real GNOME Keyring on a private session bus: at the first launch of a fresh account, whose
// keyring has no collection yet, making the key asks the user nothing (no new keyring is made, so no password
// prompt); it is stored once the keyring is set up.
#include <gtest/gtest.h>

#include "engine/account/bus_monitor.h"
#include "engine/account/keychain_secret_store.h"
#include "engine/account/secret_service_session.h"
#include "engine/dispatch/e2e_keys.h"

namespace quv {
namespace {

TEST(DispatchE2EKeysKeyring, AFreshAccountsKeyringIsNeverMadeForTheDeviceKey) {
  test::SecretServiceSession& keyring = test::SecretServiceSession::shared();
  if (!keyring.problem().empty()) GTEST_SKIP() << "no Secret Service for this test: " << keyring.problem();
  const auto store = std::make_shared<KeychainSecretStore>("quv.test.dispatch.device");
  ASSERT_TRUE(keyring.replaceWithEmpty());
  {
    const test::BusMonitor bus;
    ASSERT_TRUE(bus.listening());
    const auto loaded = DispatchE2EKeys::load(store, "dev-1");
    ASSERT_TRUE(loaded) << loaded.error().describe();
    EXPECT_EQ((*loaded)->device(), "dev-1");
    for (const char* asking : {"CreateCollection", "Prompt", "BeginPrompting"}) EXPECT_FALSE(bus.saw(asking)) << asking;
    EXPECT_EQ(store->read(dispatch_e2e::secretName), SecretResult<std::optional<std::string>>(std::nullopt));
  }

  // Once there is a keyring, the key is kept and comes back.
  ASSERT_TRUE(keyring.restoreUnlocked());
  const auto stored = DispatchE2EKeys::load(store, "dev-1");
  ASSERT_TRUE(stored) << stored.error().describe();
  ASSERT_TRUE(store->read(dispatch_e2e::secretName).value().has_value());
  EXPECT_EQ((*DispatchE2EKeys::load(store, "dev-1"))->publicKeys(), (*stored)->publicKeys());
  EXPECT_TRUE(store->remove(dispatch_e2e::secretName));
}

}  // namespace
}  // namespace quv
