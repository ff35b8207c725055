// The Secret Service store against a real GNOME Keyring on a private bus (see secret_service_session.h).
#include "engine/account/keychain_secret_store.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/account/file_secret_store.h"
#include "engine/account/keychain_status.h"
#include "engine/account/secret_service_probe.h"
#include "bus_monitor.h"
#include "secret_printers.h"
#include "secret_service_session.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::string_literals;

class KeychainSecretStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!session_.problem().empty()) GTEST_SKIP() << "no Secret Service for this test: " << session_.problem();
  }

  test::SecretServiceSession& session_ = test::SecretServiceSession::shared();
  // A service of its own for each test, as the tests of one process share the keyring.
  KeychainSecretStore store_{std::string("quv.test.") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

// What `secret-tool lookup` prints for the item (the secret's bytes, nothing added).
std::string secretToolLookup(const std::string& service, const std::string& account) {
  const std::string command = "secret-tool lookup service '" + service + "' account '" + account + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "<popen failed>";
  std::string out;
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

SecretError keychainError(std::int32_t status) { return SecretStoreError::keychain(status); }

TEST_F(KeychainSecretStoreTest, AnyBytesRoundTripAndReplaceEarlierValues) {
  const std::string values[] = {"plain token", "nul\0inside"s, "\xFF\xFE not UTF-8 \xC0\x80"s, ""s,
                                std::string(70000, 'x')};
  for (const auto& value : values) {
    ASSERT_TRUE(store_.write("account.session", value)) << value.size();
    const auto read = store_.read("account.session");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::optional(value)) << value.size();
  }
  // Names are separate items; another service does not see them.
  ASSERT_TRUE(store_.write("provider-key.\xED\x95\x9C", "k2"));
  EXPECT_EQ(*store_.read("provider-key.\xED\x95\x9C"), std::optional("k2"s));
  EXPECT_EQ(*KeychainSecretStore("quv.other").read("provider-key.\xED\x95\x9C"), std::nullopt);
}

TEST_F(KeychainSecretStoreTest, SecretToolSeesWhatTheStoreWrote) {
  ASSERT_TRUE(store_.write("N", "written by quv \xF0\x9F\x94\x91"));
  EXPECT_EQ(secretToolLookup(store_.service(), "N"), "written by quv \xF0\x9F\x94\x91");
  ASSERT_TRUE(store_.write("N", "\x01\xFF raw"s));
  EXPECT_EQ(secretToolLookup(store_.service(), "N"), "\x01\xFF raw"s);
}

TEST_F(KeychainSecretStoreTest, MissingItemReadsAbsentAndDeletesCleanly) {
  EXPECT_EQ(store_.read("never-written"), SecretResult<std::optional<std::string>>(std::nullopt));
  EXPECT_TRUE(store_.remove("never-written"));
  ASSERT_TRUE(store_.write("gone", "v"));
  ASSERT_TRUE(store_.remove("gone"));
  EXPECT_EQ(*store_.read("gone"), std::nullopt);
  EXPECT_EQ(secretToolLookup(store_.service(), "gone"), "");
  EXPECT_TRUE(store_.remove("gone"));
}

TEST_F(KeychainSecretStoreTest, NamesDBusCannotCarryAreRefusedBeforeAnythingIsSent) {
  for (const std::string& name : {"a\0b"s, "\xFF"s}) {
    EXPECT_EQ(store_.read(name).error(), SecretError(SecretStoreError::badName(name)));
    EXPECT_EQ(store_.write(name, "v").error(), SecretError(SecretStoreError::badName(name)));
    EXPECT_EQ(store_.remove(name).error(), SecretError(SecretStoreError::badName(name)));
  }
}

TEST_F(KeychainSecretStoreTest, ALockedKeyringIsAnErrorNeverAbsentOrDeleted) {
  ASSERT_TRUE(store_.write("kept", "secret"));
  // The bus starts the daemon again on the next call; without the password its login keyring stays locked
  // and, with no display, the unlock prompt fails at once.
  ASSERT_TRUE(session_.killService());

  const auto read = store_.read("kept");
  ASSERT_FALSE(read) << "a locked item must not read as absent: " << (read->has_value() ? **read : "<absent>");
  EXPECT_EQ(read.error(), keychainError(keychain_status::locked));
  const auto removed = store_.remove("kept");
  ASSERT_FALSE(removed) << "a locked item must not delete as success";
  EXPECT_EQ(removed.error(), keychainError(keychain_status::locked));
  const auto written = store_.write("new", "value");
  ASSERT_FALSE(written);
  EXPECT_EQ(std::get<SecretStoreError>(written.error()).kind, SecretStoreError::Kind::keychain);
  EXPECT_FALSE(store_.read("kept").has_value());

  // Unlocked again, the item was never lost, and the store works on without being made anew.
  ASSERT_TRUE(session_.restoreUnlocked());
  EXPECT_EQ(store_.read("kept"), SecretResult<std::optional<std::string>>("secret"s));
  EXPECT_TRUE(store_.write("new", "value"));
}

// A write the user did not ask for never makes a collection (the keyring's "new keyring" password prompt) nor
// unlocks one: on a fresh account's keyring, and on a locked one, it stores nothing and asks nothing, and a
// read there finds nothing. The user's own write is the one that makes the collection.
TEST_F(KeychainSecretStoreTest, AnUnpromptedWriteNeverMakesOrUnlocksAKeyring) {
  struct Restore {
    test::SecretServiceSession& session;
    ~Restore() { EXPECT_TRUE(session.restoreUnlocked()); }
  } restore{session_};
  ASSERT_TRUE(session_.replaceWithEmpty());
  {
    const test::BusMonitor bus;
    ASSERT_TRUE(bus.listening());
    EXPECT_EQ(store_.read("device-key"), SecretResult<std::optional<std::string>>(std::nullopt));
    EXPECT_EQ(store_.writeUnprompted("device-key", "k").error(), keychainError(keychain_status::noSuchObject));
    EXPECT_EQ(store_.read("device-key"), SecretResult<std::optional<std::string>>(std::nullopt));
    for (const char* asking : {"CreateCollection", "Prompt", "BeginPrompting"}) EXPECT_FALSE(bus.saw(asking)) << asking;

    // The plain write makes the default collection, which asks the user (here with no display to ask on).
    (void)store_.write("device-key", "k");
    EXPECT_TRUE(bus.saw("CreateCollection"));
  }

  // A login keyring that is there but locked.
  ASSERT_TRUE(session_.restoreUnlocked());
  const auto kept = store_.write("kept", "secret");
  ASSERT_TRUE(kept) << describe(kept.error());
  ASSERT_TRUE(session_.killService());
  const test::BusMonitor bus;
  ASSERT_TRUE(bus.listening());
  EXPECT_EQ(store_.writeUnprompted("device-key", "k").error(), keychainError(keychain_status::locked));
  EXPECT_FALSE(bus.saw("Prompt"));
  ASSERT_TRUE(session_.restoreUnlocked());
  EXPECT_EQ(store_.read("device-key"), SecretResult<std::optional<std::string>>(std::nullopt));
  EXPECT_TRUE(store_.writeUnprompted("device-key", "k"));
  EXPECT_EQ(secretToolLookup(store_.service(), "device-key"), "k");
}

TEST_F(KeychainSecretStoreTest, TheProbeFindsTheServiceAndTheChoiceFollowsIt) {
  const auto probe = probeSecretService();
  EXPECT_TRUE(probe.answers) << probe.reason;
  const auto chosen = chooseSecretStore("quv.test", "/nonexistent/quv-secrets");
  EXPECT_FALSE(chosen.usesFiles);
  ASSERT_NE(dynamic_cast<KeychainSecretStore*>(chosen.store.get()), nullptr);
}

// Pointing this process at a bus that is not there would break the shared session of a whole-binary run:
// these run in their own process under CTest, and put the address back afterwards.
class ProbeWithoutService : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = address;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(ProbeWithoutService, NoBusMeansFilesAndSaysWhy) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quv-test-bus", 1);
  const auto probe = probeSecretService();
  EXPECT_FALSE(probe.answers);
  EXPECT_FALSE(probe.reason.empty());
  const auto chosen = chooseSecretStore("quv.test", "/tmp/quv-secrets-folder");
  EXPECT_TRUE(chosen.usesFiles);
  EXPECT_FALSE(chosen.reason.empty());
  EXPECT_NE(dynamic_cast<FileSecretStore*>(chosen.store.get()), nullptr);
}

TEST_F(ProbeWithoutService, ABusThatNeverAnswersIsGivenUpAfterTheTimeout) {
  // A socket that takes connections but never speaks: the bus handshake would wait forever.
  test::TempDir dir;
  const std::string path = (dir.path() / "silent-bus").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);

  const auto started = std::chrono::steady_clock::now();
  const auto probe = probeSecretService(std::chrono::milliseconds(300));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_FALSE(probe.answers);
  EXPECT_FALSE(probe.reason.empty());
  EXPECT_LT(took, std::chrono::seconds(10)) << "the probe must not wait for the silent bus";
  ::close(listener);
}

}  // namespace
}  // namespace quv
