// The auto-run gate: whether a received workgroup message runs on this session by itself, why not when it
// does not, and, for a request to the whole group, whether another active member of this session's role takes
// it instead. Pure functions.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "engine/dispatch/dispatch_records.h"
#include "engine/workgroups/model/workgroup.h"

namespace quv::workgroup_gate {

struct Candidate {
  Workgroup group;
  WorkgroupMember from;
  friend bool operator==(const Candidate&, const Candidate&) = default;
};

// The group and the sending member when the message may run by itself: it carries an automatic mark below
// the chain limit, was opened and verified by this client's own call filter under keys that did not change,
// went to a group address of the mark's group, and another member of that group sent it.
//
// Only messages the call filter opened may come here: the push stream's metadata reads a message as verified
// from its envelope's suite alone, so it must never reach the gate.
std::optional<Candidate> autoCandidate(const DispatchMessage& message, const std::vector<Workgroup>& groups);
// For a workgroup message that does not qualify, the reason to show; nothing for other messages.
std::optional<std::string_view> skipReason(const DispatchMessage& message, const std::vector<Workgroup>& groups);
// For a request to the whole group: the active member of this session's role (not the sender, not a web
// client) with the smallest alias, when that alias is smaller than this session's own.
std::optional<WorkgroupMember> otherTaker(const Workgroup& group, const WorkgroupMember& sender,
                                          const std::vector<DispatchActiveSession>& active);

}  // namespace quv::workgroup_gate
