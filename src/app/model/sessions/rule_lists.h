// Permission rule lists joined list by list, as a session's own rules and its folder's meet.
#pragma once

#include "engine/policy/permissions/permission_rule.h"

namespace quv::app {

// `first`'s rules, then `then`'s, list by list (allow, ask, deny).
inline PermissionRules joinedRules(PermissionRules first, const PermissionRules& then) {
  first.allow.insert(first.allow.end(), then.allow.begin(), then.allow.end());
  first.ask.insert(first.ask.end(), then.ask.begin(), then.ask.end());
  first.deny.insert(first.deny.end(), then.deny.begin(), then.deny.end());
  return first;
}

}  // namespace quv::app
