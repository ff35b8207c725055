#include "secret_service_session.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "engine/proc/process_spawn.h"

namespace quv::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a real daemon may take to come up on a loaded machine.
constexpr auto kStartLimit = 20s;

std::optional<std::string> findProgram(const std::string& name) {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/sbin"}) {
    const fs::path candidate = fs::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// Calls the bus itself over a connection of its own to the bus this process is pointed at.
GVariant* busCall(const char* method, GVariant* arguments, const GVariantType* replyType) {
  g_variant_ref_sink(arguments);
  GVariant* reply = nullptr;
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus != nullptr) {
      reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                          method, arguments, replyType, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_clear_error(&error);
  }
  g_variant_unref(arguments);
  return reply;
}

bool secretsHaveOwner() {
  GVariant* reply = busCall("NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"));
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

template <class Done>
bool waitUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    quv::sleepFor(20ms, {});
  }
  return done();
}

}  // namespace

SecretServiceSession& SecretServiceSession::shared() {
  static SecretServiceSession session;
  return session;
}

SecretServiceSession::SecretServiceSession() { start(); }

void SecretServiceSession::start() {
  const auto busProgram = findProgram("dbus-daemon");
  if (!busProgram || !findProgram("gnome-keyring-daemon")) {
    problem_ = "dbus-daemon or gnome-keyring-daemon is not installed (scripts/setup installs them)";
    return;
  }

  // The bus passes its own environment to the daemons it starts, so the fresh home comes first. Without a
  // display no unlock prompt can appear; a runtime folder of our own keeps the keyring's control socket
  // away from any real session's.
  const fs::path runtime = home_.path() / "runtime";
  if (!files::ensureFolder(runtime, 0700)) {
    problem_ = "cannot make a runtime folder";
    return;
  }
  ::setenv("HOME", home_.path().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                           "GNOME_KEYRING_CONTROL", "DBUS_SESSION_BUS_ADDRESS"}) {
    ::unsetenv(name);
  }

  int addressPipe[2];
  if (::pipe2(addressPipe, O_CLOEXEC) != 0) {
    problem_ = "pipe failed";
    return;
  }
  auto bus = spawnProcess(
      {.argv = {*busProgram, "--session", "--nofork", "--nopidfile", "--print-address=1"}, .stdoutFd = addressPipe[1]});
  ::close(addressPipe[1]);
  if (!bus) {
    ::close(addressPipe[0]);
    problem_ = "dbus-daemon did not start: " + bus.error().describe();
    return;
  }
  bus_ = *bus;
  std::string address;
  char c;
  while (::read(addressPipe[0], &c, 1) == 1 && c != '\n') address.push_back(c);
  ::close(addressPipe[0]);
  if (address.empty()) {
    problem_ = "dbus-daemon printed no address";
    return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);

  if (!startKeyring(nullptr)) return;
  if (!waitUntil(secretsHaveOwner)) problem_ = "the keyring never took org.freedesktop.secrets on the bus";
}

bool SecretServiceSession::startKeyring(const char* extra, bool unlock) {
  const auto keyringProgram = findProgram("gnome-keyring-daemon");
  if (!keyringProgram) {
    problem_ = "gnome-keyring-daemon is not installed (scripts/setup installs it)";
    return false;
  }
  // A non-empty password: with an empty one the daemon makes no login collection.
  int passwordPipe[2];
  if (::pipe2(passwordPipe, O_CLOEXEC) != 0) {
    problem_ = "pipe failed";
    return false;
  }
  const std::string password = "quv-test-password";
  const bool handed =
      ::write(passwordPipe[1], password.data(), password.size()) == static_cast<ssize_t>(password.size());
  ::close(passwordPipe[1]);
  std::vector<std::string> argv = {*keyringProgram, unlock ? "--unlock" : "--start", "--components=secrets"};
  if (extra != nullptr) argv.emplace_back(extra);
  auto keyring = spawnProcess({.argv = argv, .stdinFd = unlock ? passwordPipe[0] : -1});
  ::close(passwordPipe[0]);
  if (!handed || !keyring) {
    problem_ = "gnome-keyring-daemon did not start" + (keyring ? std::string() : ": " + keyring.error().describe());
    return false;
  }
  // The program forks its daemon and exits once it has handed over its environment.
  int status = 0;
  ::waitpid(*keyring, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    problem_ = "gnome-keyring-daemon " + std::string(unlock ? "--unlock" : "--start") + " failed with status " +
               std::to_string(status);
    return false;
  }
  return true;
}

bool SecretServiceSession::restoreUnlocked() { return replaceKeyring(true); }

bool SecretServiceSession::replaceWithEmpty() {
  std::error_code ignored;
  fs::remove_all(home_.path() / ".local" / "share" / "keyrings", ignored);
  return replaceKeyring(false);
}

bool SecretServiceSession::replaceKeyring(bool unlocked) {
  const auto before = servicePid();
  if (!startKeyring("--replace", unlocked)) return false;
  const bool replaced = waitUntil([&] {
    const auto now = servicePid();
    return now && now != before;
  });
  // libsecret's service object keeps the session it opened with the daemon replaced.
  secret_service_disconnect();
  return replaced;
}

std::optional<pid_t> SecretServiceSession::servicePid() const {
  GVariant* reply =
      busCall("GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(u)"));
  if (reply == nullptr) return std::nullopt;
  guint32 pid = 0;
  g_variant_get(reply, "(u)", &pid);
  g_variant_unref(reply);
  return static_cast<pid_t>(pid);
}

bool SecretServiceSession::killService() {
  const auto pid = servicePid();
  if (!pid || *pid <= 1 || ::kill(*pid, SIGKILL) != 0) return false;
  return waitUntil([&] { return servicePid() != pid; });
}

SecretServiceSession::~SecretServiceSession() {
  // libsecret keeps one service object per process; the next session must not inherit it.
  secret_service_disconnect();
  if (bus_ <= 0) return;
  // Whichever keyring daemon owns the name now (the first, or one the bus restarted), then the bus.
  if (const auto pid = servicePid(); pid && *pid > 1) ::kill(*pid, SIGTERM);
  ::kill(bus_, SIGTERM);
  int status = 0;
  ::waitpid(bus_, &status, 0);
}

}  // namespace quv::test
