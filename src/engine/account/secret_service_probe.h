// Whether a Secret Service answers on the session bus, and the choice of store that follows from it:
// the Secret Service when one answers, private files only when none does (a server, CI, a bare window
// manager), with the reason kept so the app can tell the user where secrets go.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/account/secret_store.h"

namespace quv {

struct SecretServiceProbe {
  bool answers = false;
  std::string reason;  // when it does not: what the bus or GIO said
};

// Pings org.freedesktop.secrets on the session bus (starting it when the bus can), over a connection of
// its own, and gives up after `timeout`: no bus, no service or no answer in time all mean "does not answer".
SecretServiceProbe probeSecretService(std::chrono::milliseconds timeout = std::chrono::seconds(3));

struct ChosenSecretStore {
  std::shared_ptr<SecretStore> store;
  bool usesFiles = false;
  std::string reason;  // the probe's reason when the files were chosen
};

// A KeychainSecretStore of `service` when the probe is answered, else a FileSecretStore in `folder`.
ChosenSecretStore chooseSecretStore(std::string service, std::filesystem::path folder,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(3));

}  // namespace quv
