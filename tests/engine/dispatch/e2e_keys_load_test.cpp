/*
 * Covers how DispatchE2EKeys::load gets the device key from a secret store: it reads the record,
 * makes and writes a key if there is none, and fails on a record that it cannot use. File stores
 * in temporary folders show what is really kept between loads, while the fake store switches
 * single operations to failure and counts them. The tests tell apart errors that end a load from a
 * refused write, after which the new key still serves. The peers and seen records belong to the
 * same store but are not read by loading.
 */
#include <gtest/gtest.h>

#include "engine/account/fake_secret_store.h"
#include "engine/account/file_secret_store.h"
#include "engine/dispatch/e2e_keys.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using dispatch_e2e::b64;

TEST(DispatchE2EKeysLoad, MakesTheKeyOnceAndReadsItBack) {
  test::TempDir dir;
  const auto store = std::make_shared<FileSecretStore>(dir.path() / "secrets");
  const auto first = DispatchE2EKeys::load(store, "dev-1");
  ASSERT_TRUE(first) << first.error().describe();
  EXPECT_EQ((*first)->device(), "dev-1");
  ASSERT_TRUE((*first)->peers() && (*first)->seen());

  // The first `*` opens the store's result and the second the optional inside it, which is empty
  // when nothing is stored under the name.
  const auto record = JSONValue::parse(**store->read("dispatch-e2e-key")).value();
  ASSERT_EQ(record.asObject()->size(), 3u);
  EXPECT_EQ(*record.find("suite")->asString(), "quv-e2e-1");
  // 32 bytes are 256 bits, which take 43 characters of 6 bits when written without `=` padding.
  EXPECT_EQ(record.find("kem_private")->asString()->size(), 43u);
  EXPECT_EQ(record.find("sign_seed")->asString()->size(), 43u);
  const DispatchE2EPublicKeys published = (*first)->publicKeys();
  EXPECT_EQ(published.suite, "quv-e2e-1");
  EXPECT_EQ(published.kemPublic.size(), 43u);
  EXPECT_EQ(published.signPublic.size(), 43u);

  // Later loads, through a new store object on the same folder, give the same keys and write nothing.
  const auto again = DispatchE2EKeys::load(std::make_shared<FileSecretStore>(dir.path() / "secrets"), "dev-1");
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->publicKeys(), published);
  EXPECT_EQ(JSONValue::parse(**store->read("dispatch-e2e-key")).value(), record);
  // A key made directly has no pin store and no replay cache.
  const auto made = DispatchE2EKeys::make("d", std::string(32, 'a'), std::string(32, 'b'));
  EXPECT_FALSE(made->peers() || made->seen());
  EXPECT_EQ(DispatchE2EKeys::make("d", std::string(31, 'a'), std::string(32, 'b')).error().description,
            "X25519: the private key is not 32 bytes");
}

TEST(DispatchE2EKeysLoad, ABadRecordFailsAndStaysStored) {
  // k31 is well-formed text for 31 bytes, so the record that uses it fails on the key length and
  // not on the decoding.
  const std::string k32 = b64(std::string(32, 'k')), k31 = b64(std::string(31, 'k'));
  // After the two texts that are not objects, each record has a single fault: another suite, no
  // suite, a short key, a number for a seed, `=` padding, or a missing private key.
  const std::vector<std::string> records = {
      "not json",
      "[]",
      "{\"suite\":\"quv-e2e-2\",\"kem_private\":\"" + k32 + "\",\"sign_seed\":\"" + k32 + "\"}",
      "{\"kem_private\":\"" + k32 + "\",\"sign_seed\":\"" + k32 + "\"}",
      "{\"suite\":\"quv-e2e-1\",\"kem_private\":\"" + k31 + "\",\"sign_seed\":\"" + k32 + "\"}",
      "{\"suite\":\"quv-e2e-1\",\"kem_private\":\"" + k32 + "\",\"sign_seed\":7}",
      "{\"suite\":\"quv-e2e-1\",\"kem_private\":\"" + k32 + "=\",\"sign_seed\":\"" + k32 + "\"}",
      "{\"suite\":\"quv-e2e-1\",\"sign_seed\":\"" + k32 + "\"}",
  };
  for (const std::string& record : records) {
    test::TempDir dir;
    const auto store = std::make_shared<FileSecretStore>(dir.path());
    ASSERT_TRUE(store->write("dispatch-e2e-key", record));
    const auto loaded = DispatchE2EKeys::load(store, "dev-1");
    ASSERT_FALSE(loaded) << record;
    // Every fault gives the same message, which does not say which member was wrong.
    EXPECT_EQ(loaded.error().describe(), "e2e: the stored key is not an quv-e2e-1 key") << record;
    // The bad record stays byte for byte. Writing a fresh key over it would give this device other
    // public keys and lose whatever the record held.
    EXPECT_EQ(store->read("dispatch-e2e-key").value(), record);
  }
  // Members in another order and further members are fine.
  test::TempDir dir;
  const auto store = std::make_shared<FileSecretStore>(dir.path());
  ASSERT_TRUE(store->write("dispatch-e2e-key", "{\"sign_seed\":\"" + k32 + "\",\"x\":1,\"kem_private\":\"" + k32 +
                                                   "\",\"suite\":\"quv-e2e-1\"}"));
  const auto loaded = DispatchE2EKeys::load(store, "dev-1");
  ASSERT_TRUE(loaded);
  // The device names differ, `dev-1` and `x`, yet the public keys match: they depend on the raw
  // keys alone.
  EXPECT_EQ((*loaded)->publicKeys(),
            DispatchE2EKeys::make("x", std::string(32, 'k'), std::string(32, 'k'))->publicKeys());
}

TEST(DispatchE2EKeysLoad, StoreErrorsPassUpAndAFailedWriteKeepsNothing) {
  // The folder cannot be made: its parent is a file.
  test::TempDir dir;
  dir.write("file", "x");
  // A file stands where the parent folder would have to be, so the store can neither find nor
  // create its folder.
  const auto blocked = std::make_shared<FileSecretStore>(dir.path() / "file" / "secrets");
  const auto failed = DispatchE2EKeys::load(blocked, "dev-1");
  ASSERT_FALSE(failed);
  // The store's own error comes through as it is, not reworded as a bad key.
  EXPECT_TRUE(std::holds_alternative<SecretError>(failed.error().error));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "file" / "secrets"));

  // A keyring that cannot take the key without asking the user (locked here) leaves it unstored: it serves
  // this launch, and the next load makes another.
  const auto fake = std::make_shared<test::FakeSecretStore>();
  fake->fail(test::FakeSecretStore::writeOp, "dispatch-e2e-key");
  const auto unstored = DispatchE2EKeys::load(fake, "dev-1");
  ASSERT_TRUE(unstored) << unstored.error().describe();
  EXPECT_FALSE(fake->peek("dispatch-e2e-key"));
  // Writing still fails, so this load finds nothing stored and makes a second key, different from
  // the first.
  EXPECT_NE((*DispatchE2EKeys::load(fake, "dev-1"))->publicKeys(), (*unstored)->publicKeys());
  fake->fail(test::FakeSecretStore::writeOp, "dispatch-e2e-key", false);
  // A locked keyring on reading is not treated like one on writing: the load cannot know whether a
  // key is stored, so it fails instead of making another.
  fake->fail(test::FakeSecretStore::readOp, "dispatch-e2e-key");
  const auto unreadable = DispatchE2EKeys::load(fake, "dev-1");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().describe(), describe(SecretError(SecretStoreError::keychain(keychain_status::locked))));
  // One attempt for each of the two unstored loads; the load that could not read stopped before
  // writing.
  EXPECT_EQ(fake->calls(test::FakeSecretStore::writeOp, "dispatch-e2e-key"), 2);
  // The pin store and the replay cache read nothing until they are used.
  fake->fail(test::FakeSecretStore::readOp, "dispatch-e2e-key", false);
  ASSERT_TRUE(DispatchE2EKeys::load(fake, "dev-1"));
  // The count runs over all the loads made on this store, including the successful one just above.
  EXPECT_EQ(fake->calls(test::FakeSecretStore::readOp, "dispatch-e2e-peers"), 0);
  EXPECT_EQ(fake->calls(test::FakeSecretStore::readOp, "dispatch-e2e-seen"), 0);
}

}  // namespace
}  // namespace quv
