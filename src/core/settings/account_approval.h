// AccountApproval: whether the signed-in user's access token carries an approved role of the account
// service, or the account still waits for an administrator's approval. Only the token's claims are read
// (its signature is the service's concern: the service refuses a pending account on its own).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/account/account_failure.h"

namespace quv {

enum class AccountApproval { approved, pending, unknown };

namespace account_approval {

// The roles under resource_access."quv-api".roles that count as approved, compared exactly.
inline constexpr std::array<std::string_view, 2> approvedRoles{"user", "admin"};

// `unknown` for anything but a three-part token whose middle part is base64url of a JSON object; then
// `approved` when one of its roles is an approved role, else `pending`.
AccountApproval judge(std::string_view accessToken);
// The account service's refusal of an account that waits for approval.
bool isPendingError(const AccountFailure& error);

}  // namespace account_approval
}  // namespace quv
