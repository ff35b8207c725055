/*
 * Finds out with one D-Bus ping whether a Secret Service can be used, and picks the secret store
 * by the answer. The probe opens a private connection, and one timer and one cancellable bound its
 * steps together. Guards release the timer, the references and the connection on the early returns
 * too.
 */
#include "engine/account/secret_service_probe.h"

#include <algorithm>

#include "engine/account/file_secret_store.h"
#include "engine/account/keychain_secret_store.h"
#include "engine/account/secret_library.h"
#include "engine/base/timer.h"

namespace quv {

namespace {

struct ObjectUnref {
  // Looks the table up again without a null test, so these guards may only hold objects made after
  // the library was loaded.
  void operator()(gpointer o) const { SecretLibrary::get()->g_object_unref(o); }
};

// Takes the error's message and frees it.
std::string messageOf(GError* error, std::string_view fallback) {
  // GIO may fail without setting an error, so the caller's wording stands in.
  if (error == nullptr) return std::string(fallback);
  std::string text = error->message != nullptr ? error->message : std::string(fallback);
  g_error_free(error);
  return text;
}

}  // namespace

SecretServiceProbe probeSecretService(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  const SecretLibrary* lib = SecretLibrary::get();
  if (lib == nullptr) return {false, "libsecret cannot be loaded"};
  // Every blocking step below honours the cancellable, which the timer cancels at the deadline.
  std::unique_ptr<GCancellable, ObjectUnref> cancellable(lib->g_cancellable_new());
  // A second reference, for the timer's callback. The parentheses around the member keep GLib's
  // g_object_ref macro from expanding here.
  auto* shared = static_cast<GCancellable*>((lib->g_object_ref)(cancellable.get()));
  const TimerService::Id timer =
      TimerService::shared().after(timeout, [lib, shared] { lib->g_cancellable_cancel(shared); });
  struct Disarm {
    const SecretLibrary* lib;
    TimerService::Id timer;
    GCancellable* shared;
    // The timer is cancelled before its reference is dropped, so no callback stays scheduled with
    // a released pointer.
    ~Disarm() {
      TimerService::shared().cancel(timer);
      lib->g_object_unref(shared);
    }
  } disarm{lib, timer, shared};

  // GLib wants this null before each call. It can be reused because a failing step returns at
  // once.
  GError* error = nullptr;
  gchar* address = lib->g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable.get(), &error);
  if (address == nullptr) return {false, messageOf(error, "no session bus")};
  GDBusConnection* raw = lib->g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cancellable.get(), &error);
  // Freed before the result is tested, which covers both outcomes.
  g_free(address);
  if (raw == nullptr) return {false, messageOf(error, "cannot connect to the session bus")};
  std::unique_ptr<GDBusConnection, ObjectUnref> connection(raw);

  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  GVariant* reply =
      lib->g_dbus_connection_call_sync(connection.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
                                       "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                       static_cast<gint>(std::max<long long>(left, 1)), cancellable.get(), &error);
  // Closed whether or not a reply came. No error pointer is passed, so the ping's error is kept
  // for the reason below.
  lib->g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  if (reply == nullptr) return {false, messageOf(error, "the Secret Service did not answer")};
  g_variant_unref(reply);
  return {true, {}};
}

ChosenSecretStore chooseSecretStore(std::string service, std::filesystem::path folder,
                                    std::chrono::milliseconds timeout) {
  SecretServiceProbe probe = probeSecretService(timeout);
  if (probe.answers) return {std::make_shared<KeychainSecretStore>(std::move(service)), false, {}};
  // Any probe failure leads here, a slow answer included, and the reason travels with the file
  // store.
  return {std::make_shared<FileSecretStore>(std::move(folder)), true, std::move(probe.reason)};
}

}  // namespace quv
