// The hint appended to a send refused because no active session has its address: what is wrong with the
// address when the fault is recognisable, the corrected address as a JSON example, and the names that can
// receive now. The text is empty or begins with " — "; it holds names and ids only, never the message.
#pragma once

#include <string>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/workgroups/model/workgroup.h"

namespace quv {

struct DispatchAddressHint {
  // `rows`: the "sessions" of a "dispatch_sessions" answer; `groups`: the sending session's workgroups;
  // `to`: the refused address.
  static std::string text(const std::vector<JSONValue>& rows, const std::vector<Workgroup>& groups,
                          const JSONValue& to);
};

}  // namespace quv
