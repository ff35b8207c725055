#include "core/settings/account_approval.h"

#include <algorithm>
#include <vector>

#include "engine/base/base64.h"
#include "engine/json/json_value.h"

namespace quv::account_approval {

namespace {

std::vector<std::string_view> splitAtDots(std::string_view token) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto dot = token.find('.');
    parts.push_back(token.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    token.remove_prefix(dot + 1);
  }
}

// The URL-safe alphabet turned into the standard one and padded, so the strict decoder reads it.
std::string standardBase64(std::string_view part) {
  std::string text(part);
  std::replace(text.begin(), text.end(), '-', '+');
  std::replace(text.begin(), text.end(), '_', '/');
  while (text.size() % 4 != 0) text.push_back('=');
  return text;
}

}  // namespace

AccountApproval judge(std::string_view accessToken) {
  const auto parts = splitAtDots(accessToken);
  if (parts.size() != 3 || parts[1].empty()) return AccountApproval::unknown;
  const auto bytes = base64::decode(standardBase64(parts[1]));
  if (!bytes) return AccountApproval::unknown;
  const auto claims = JSONValue::parse(*bytes);
  if (!claims || !claims->asObject()) return AccountApproval::unknown;
  const JSONValue* access = claims->find("resource_access");
  const JSONValue* client = access ? access->find("quv-api") : nullptr;
  const JSONValue* roles = client ? client->find("roles") : nullptr;
  const JSONArray* list = roles ? roles->asArray() : nullptr;
  if (!list) return AccountApproval::pending;
  for (const JSONValue& role : *list) {
    const auto name = role.stringValue();
    if (name && std::find(approvedRoles.begin(), approvedRoles.end(), *name) != approvedRoles.end()) {
      return AccountApproval::approved;
    }
  }
  return AccountApproval::pending;
}

bool isPendingError(const AccountFailure& error) {
  const QuvSessionError* session = error.session();
  return session && session->kind == QuvSessionError::Kind::accountPending;
}

}  // namespace quv::account_approval
