// Readable test failures for the sign-in values and errors.
#pragma once

#include <ostream>

#include "engine/account/sign_in_error.h"
#include "engine/account/sign_in_token.h"
#include "engine/base/isotime.h"

namespace quv {

inline void PrintTo(const SignInError& error, std::ostream* out) { *out << error.describe(); }
inline void PrintTo(const SignInFailure& failure, std::ostream* out) { *out << failure.describe(); }
// Never the token texts themselves beyond what a failing test needs to tell two tokens apart.
inline void PrintTo(const SignInToken& token, std::ostream* out) {
  *out << "token(" << token.issuer << ", " << token.clientID << ", access " << token.accessToken << ", refresh "
       << token.refreshToken.value_or("-") << ", id " << token.idToken.value_or("-") << ", expires "
       << isotime::formatSeconds(token.expiry) << ")";
}

}  // namespace quv
