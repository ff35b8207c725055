// A real GNOME Keyring for the test process: a private session bus (dbus-daemon) and an unlocked keyring
// daemon on it, both started with a fresh home, so no test ever touches the user's own keyring. The bus
// starts the keyring again by itself when it dies (then locked, as nobody gives the password). GIO keeps
// one session connection per process, so there is one session per process, shared by its tests.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace quv::test {

class SecretServiceSession {
 public:
  // The process's session, started on first use (pointing DBUS_SESSION_BUS_ADDRESS, HOME and
  // XDG_RUNTIME_DIR at it) and stopped at exit. When something cannot start, `problem()` says what.
  static SecretServiceSession& shared();
  SecretServiceSession();
  ~SecretServiceSession();
  SecretServiceSession(const SecretServiceSession&) = delete;
  SecretServiceSession& operator=(const SecretServiceSession&) = delete;

  // Empty when the keyring answers; else why the tests must be skipped.
  const std::string& problem() const { return problem_; }
  // The process that owns org.freedesktop.secrets, as the bus reports it.
  std::optional<pid_t> servicePid() const;
  // Kills the keyring daemon by that pid and waits until the bus has seen it go.
  bool killService();
  // Replaces whatever keyring daemon runs with an unlocked one, as at the start.
  bool restoreUnlocked();
  // Replaces it with the keyring of a fresh account: no keyring files, so no collection at all (the default
  // alias names a login collection that is not there). restoreUnlocked() makes the login collection anew.
  bool replaceWithEmpty();

 private:
  void start();
  // Replaces the running keyring daemon with a new one, unlocked or as at a fresh start.
  bool replaceKeyring(bool unlocked);
  // Runs gnome-keyring-daemon --unlock with the password (or, without `unlock`, --start), plus `extra`.
  bool startKeyring(const char* extra, bool unlock = true);

  TempDir home_;
  pid_t bus_ = -1;
  std::string problem_;
};

}  // namespace quv::test
