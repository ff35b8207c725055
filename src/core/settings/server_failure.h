// ServerFailure: whether a failed call to the sign-in or account server means that the server could not be
// reached, and the message a failed sign-in shows.
#pragma once

#include <string>

#include "engine/account/account_failure.h"

namespace quv::server_failure {

// A transfer failure other than our own cancel; a sign-in server discovery that failed, a device sign-in
// start refused other than with an HTTP 4xx, a sign-in failure naming an HTTP 5xx; an account service
// that is unavailable, unreachable, answered unusably, or failed with status 500 or more.
bool isUnreachable(const AccountFailure& error);
// The Korean text of "desktop.server.unreachable".
std::string unreachableText();
// unreachableText() for an unreachable server, else the error's own text.
std::string signInMessage(const AccountFailure& error);

}  // namespace quv::server_failure
