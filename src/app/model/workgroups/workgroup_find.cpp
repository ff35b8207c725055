/*
 * Narrows messages down in steps, from the data at hand to calls that cost more: the gate judges
 * the message as listed, a message to a whole group is then weighed against the active sessions,
 * and only a survivor is read in full and judged again. The first overload finds the tools and
 * hands over to the second, which does the work. A skipped message moves the search on, while a
 * failed call ends it with the error. Nothing is kept between calls, so the caller must pass in
 * the ids already handled.
 */
#include "app/model/workgroups/workgroup_find.h"

#include "core/status/workgroup_text.h"
#include "engine/mcp/mcp_manager.h"
#include "engine/workgroups/workgroup_gate.h"

namespace quv::app {

DispatchResult<std::optional<FoundRequest>> findWorkgroupRequest(const MCPManager& mcp,
                                                                 const std::set<std::string, std::less<>>& seen,
                                                                 const std::vector<DispatchMessage>& pushed,
                                                                 const SkipNotice& onSkip, const MCPCallScope& scope) {
  auto tools = DispatchTools::find(mcp);
  if (!tools) return std::unexpected(DispatchFailure{std::move(tools.error())});
  return findWorkgroupRequest(*tools, seen, pushed, onSkip, scope);
}

DispatchResult<std::optional<FoundRequest>> findWorkgroupRequest(const DispatchTools& tools,
                                                                 const std::set<std::string, std::less<>>& seen,
                                                                 const std::vector<DispatchMessage>& pushed,
                                                                 const SkipNotice& onSkip, const MCPCallScope& scope) {
  auto groups = tools.workgroups(scope);
  if (!groups) return std::unexpected(std::move(groups.error()));
  // Without groups no message can qualify, so this is an answer of none and not a failure the
  // caller would try again.
  if (groups->empty()) return std::nullopt;

  std::vector<DispatchMessage> inboxMessages;
  // One pushed message is enough to leave the inbox unread, even if that message then turns out
  // not to qualify.
  if (pushed.empty()) {
    auto inbox = tools.inbox(workgroupInboxLimit, scope);
    if (!inbox) return std::unexpected(std::move(inbox.error()));
    inboxMessages = std::move(inbox->messages);
  }
  const std::vector<DispatchMessage>& messages = pushed.empty() ? inboxMessages : pushed;

  // The account's active sessions, fetched at most once per search; a failed fetch counts as none.
  std::optional<std::vector<DispatchActiveSession>> active;
  for (const DispatchMessage& message : messages) {
    if (seen.contains(message.id)) continue;
    const auto candidate = workgroup_gate::autoCandidate(message, *groups);
    if (!candidate) {
      if (const auto reason = workgroup_gate::skipReason(message, *groups)) {
        onSkip(message.id, workgroup_text::notRun(*reason));
      }
      continue;
    }
    if (message.toKind == "workgroup") {
      if (!active) {
        auto listed = tools.sessions(scope);
        active = listed ? std::move(*listed) : std::vector<DispatchActiveSession>{};
      }
      if (const auto taker = workgroup_gate::otherTaker(candidate->group, candidate->from, *active)) {
        onSkip(message.id, workgroup_text::otherTakes(candidate->group.id, *taker));
        continue;
      }
    }
    auto full = tools.read(message.id, scope);
    if (!full) return std::unexpected(std::move(full.error()));
    // The full message can differ from its listing, so the gate judges it anew. Unless group and
    // sender alias both match the first judgement, the message is passed over without a notice and
    // the next one is tried.
    const auto again = workgroup_gate::autoCandidate(*full, *groups);
    if (again && again->group.id == candidate->group.id && again->from.alias == candidate->from.alias) {
      return FoundRequest{std::move(*full), again->group, again->from};
    }
  }
  return std::nullopt;
}

}  // namespace quv::app
