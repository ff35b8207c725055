/*
 * Tests a received message against its automatic mark and the given groups. autoCandidate decides;
 * skipReason calls it first and then retraces its tests to name the one that failed, so a
 * condition added to one needs its counterpart in the other. otherTaker settles separately which
 * of several members with the same persona takes a request. Nothing is stored between calls.
 */
#include "engine/workgroups/workgroup_gate.h"

#include <set>
#include <string>

#include "engine/workgroups/gate_texts.h"

namespace quv::workgroup_gate {

namespace {

bool isGroupKind(std::string_view kind) { return kind == "workgroup" || kind == "workgroup_member"; }

// A message under keys other than its sender device's pin is not verified: it waits for the user like any
// other unverified one.
bool verified(const DispatchMessage& message) { return message.verified(); }

}  // namespace

std::optional<Candidate> autoCandidate(const DispatchMessage& message, const std::vector<Workgroup>& groups) {
  const auto& mark = message.execution;
  if (!mark || !mark->automatic || mark->hop >= Workgroup::hopMax) return std::nullopt;
  if (!verified(message) || !isGroupKind(message.toKind)) return std::nullopt;
  if (message.toWorkgroupID != mark->workgroupID) return std::nullopt;
  for (const Workgroup& group : groups) {
    if (group.id != mark->workgroupID) continue;
    // The sender is looked up by client kind and session id together, and a message from this
    // session itself does not qualify.
    auto member = group.member(message.from.clientKind, message.from.sessionID);
    if (member && !member->isSelf) return Candidate{group, std::move(*member)};
  }
  return std::nullopt;
}

// The order of the tests picks the reason: a message both unverified and at the hop limit reports
// notVerified, although autoCandidate tests the hop first.
std::optional<std::string_view> skipReason(const DispatchMessage& message, const std::vector<Workgroup>& groups) {
  if (!isGroupKind(message.toKind)) return std::nullopt;
  if (autoCandidate(message, groups)) return std::nullopt;
  const auto& mark = message.execution;
  if (!mark || !mark->automatic) return gate_texts::noMark;
  if (!verified(message)) return gate_texts::notVerified;
  if (mark->hop >= Workgroup::hopMax) return gate_texts::chainLimit;
  if (message.toWorkgroupID != mark->workgroupID) return gate_texts::otherGroup;
  for (const Workgroup& group : groups) {
    if (group.id != mark->workgroupID) continue;
    // autoCandidate has already failed, so a sender found in this group can only be this session
    // itself.
    if (group.member(message.from.clientKind, message.from.sessionID)) return gate_texts::fromSelf;
    return gate_texts::notAMember;
  }
  return gate_texts::notInGroup;
}

std::optional<WorkgroupMember> otherTaker(const Workgroup& group, const WorkgroupMember& sender,
                                          const std::vector<DispatchActiveSession>& active) {
  const WorkgroupMember* self = nullptr;
  for (const WorkgroupMember& member : group.members) {
    if (member.isSelf) {
      self = &member;
      break;
    }
  }
  // Without this stop, an empty persona would match every other member that has none.
  if (!self || self->persona.empty()) return std::nullopt;
  std::set<std::string> activeKeys;
  for (const DispatchActiveSession& session : active) {
    activeKeys.insert(Workgroup::memberKey(session.clientKind, session.sessionID));
  }
  // std::string compares as unsigned bytes: UTF-8 byte order, a proper prefix first.
  const WorkgroupMember* best = nullptr;
  for (const WorkgroupMember& member : group.members) {
    if (&member == self || member.clientKind == "quv-web" || member.persona != self->persona) continue;
    if (member.alias == sender.alias) continue;
    if (!activeKeys.contains(Workgroup::memberKey(member.clientKind, member.sessionID))) continue;
    if (!best || member.alias < best->alias) best = &member;
  }
  // With self "b" and active peers "a" and "c", best is "a" and is returned; seen from "a", best
  // is "b", so nothing is returned and "a" keeps the request.
  if (best && best->alias < self->alias) return *best;
  return std::nullopt;
}

}  // namespace quv::workgroup_gate
