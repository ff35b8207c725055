// The state of the organisation key file: imported (the accepted file and the sign-in server it names),
// broken (a file that failed its check, with the message), or none.
#pragma once

#include <string>
#include <variant>

#include "engine/account/org_key.h"
#include "engine/account/sign_in_server.h"

namespace quv {

struct OrgKeyState {
  struct Imported {
    OrgKeyFile file;
    SignInServer server;
    friend bool operator==(const Imported&, const Imported&) = default;
  };
  struct Broken {
    std::string message;
    friend bool operator==(const Broken&, const Broken&) = default;
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };

  std::variant<None, Imported, Broken> value;

  friend bool operator==(const OrgKeyState&, const OrgKeyState&) = default;
};

}  // namespace quv
