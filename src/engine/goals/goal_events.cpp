/*
 * Turns goal state into JSON payloads and folds such payloads back into goal state. The builders
 * read the record they are given and change nothing; `apply` is the fold step, in which each
 * payload changes what earlier ones left, so order matters. `replay` runs that step over a
 * transcript, starting from an empty state. Both directions spell the keys out as literals, so a
 * key renamed in a builder must be renamed in its reader too, and transcripts already written keep
 * the old name. Reading is lenient: a missing or mistyped counter or cause leaves the earlier
 * value in place.
 */
#include "engine/goals/goal_events.h"

#include "engine/base/isotime.h"

namespace quv::goals {
namespace {

// Null stands for both an absent key and a value that is not a string. The pointer refers into
// `payload`, so it must not outlive it.
const std::string* stringAt(const JSONObject& payload, std::string_view key) {
  auto it = payload.find(key);
  return it == payload.end() ? nullptr : it->second.asString();
}

std::optional<std::int64_t> numberAt(const JSONObject& payload, std::string_view key) {
  auto it = payload.find(key);
  const double* number = it == payload.end() ? nullptr : it->second.asNumber();
  if (!number) return std::nullopt;
  return json::saturatingInt(*number);
}

// The payloads carry running totals, so a value replaces the earlier one and is not added to it: a
// `turn_count` of 3 followed by one of 5 leaves 5.
void readCounters(const JSONObject& payload, GoalRecord& record) {
  if (auto n = numberAt(payload, "turn_count")) record.turnCount = *n;
  if (auto n = numberAt(payload, "tokens_used")) record.tokensUsed = *n;
  if (auto n = numberAt(payload, "no_progress")) record.noProgressTurns = *n;
  if (auto n = numberAt(payload, "active_time_ms")) record.activeTimeMS = *n;
}

// Empty when the cause is missing or its text is not recognised; callers then keep the cause the
// record has.
std::optional<GoalCause> causeAt(const JSONObject& payload) {
  const std::string* text = stringAt(payload, "cause");
  return text ? causeFromText(*text) : std::nullopt;
}

void readCause(const JSONObject& payload, GoalRecord& record) {
  if (auto cause = causeAt(payload)) record.cause = *cause;
}

GoalRecord recordFrom(const JSONObject& payload, WallTime now) {
  const std::string* id = stringAt(payload, "id");
  const std::string* objective = stringAt(payload, "objective");
  // Starts from a fresh record, so whatever the payload lacks keeps the default that `make` gave
  // it, not a value from the goal before.
  GoalRecord record = GoalRecord::make(id ? *id : "", objective ? *objective : "", now);
  if (auto n = numberAt(payload, "revision")) record.revision = *n;
  if (auto n = numberAt(payload, "token_budget")) record.tokenBudget = *n;
  if (auto n = numberAt(payload, "turn_budget")) record.turnBudget = *n;
  if (auto n = numberAt(payload, "active_time_budget_ms")) record.activeTimeBudgetMS = *n;
  if (const std::string* status = stringAt(payload, "status")) {
    if (auto s = statusFromText(*status)) record.status = *s;
  }
  readCause(payload, record);
  readCounters(payload, record);
  // `asBool()` is tested for presence and then dereferenced, so a stored false is applied as well.
  if (auto it = payload.find("wind_down"); it != payload.end() && it->second.asBool()) {
    record.windDown = *it->second.asBool();
  }
  return record;
}

}  // namespace

JSONObject recordPayload(std::string_view actionText, const std::optional<GoalRecord>& record,
                         const std::optional<std::string>& objective, std::string_view blockerKind, JSONObject extra) {
  JSONObject out{{"action", JSONValue(actionText)}};
  if (!record) {
    if (objective) out["objective"] = *objective;
    return out;
  }
  const GoalRecord& r = *record;
  out["id"] = r.id;
  out["revision"] = r.revision;
  out["objective"] = objective ? *objective : r.objective;
  out["status"] = statusText(r.status);
  out["cause"] = causeText(r.cause);
  out["turn_count"] = r.turnCount;
  out["tokens_used"] = r.tokensUsed;
  out["token_budget"] = r.tokenBudget;
  out["turn_budget"] = r.turnBudget;
  out["no_progress"] = r.noProgressTurns;
  out["last_reason"] = r.lastReason;
  out["wind_down"] = r.windDown;
  out["updated_at"] = isotime::formatMillis(r.updatedAt);
  out["active_time_ms"] = r.activeTimeMS;
  out["active_time_budget_ms"] = r.activeTimeBudgetMS;
  // An empty kind is left out, which lets `apply` keep the kind it already has.
  if (actionText == action::blocked && !blockerKind.empty()) out["blocker_kind"] = blockerKind;
  // Runs last and overwrites, so a caller can replace a record member. A terminal proposal depends
  // on this: `apply` reads its `status` as the kind of the proposal, whereas the value set above
  // is the status of the record.
  for (auto& [key, value] : extra) out.insert_or_assign(key, std::move(value));
  return out;
}

// Carries neither status nor cause, so replaying a verdict does not end the goal; that takes a
// separate event such as complete or blocked.
JSONObject verdictPayload(const std::optional<GoalRecord>& record, const GoalVerdict& verdict) {
  JSONObject out{{"action", JSONValue(action::verdict)},
                 {"id", JSONValue(record ? record->id : "")},
                 {"decision", JSONValue(verdict.decision)},
                 {"reason", JSONValue(verdict.reason)}};
  if (record) {
    out["turn_count"] = record->turnCount;
    out["tokens_used"] = record->tokensUsed;
    out["no_progress"] = record->noProgressTurns;
    out["active_time_ms"] = record->activeTimeMS;
  }
  return out;
}

JSONObject checkpointPayload(std::string_view recordID, std::string_view cursor, const std::vector<GoalClaim>& claims) {
  JSONArray list;
  list.reserve(claims.size());
  for (const GoalClaim& claim : claims) {
    JSONArray refs(claim.sourceRefs.begin(), claim.sourceRefs.end());
    list.emplace_back(JSONObject{
        {"id", JSONValue(claim.id)}, {"text", JSONValue(claim.text)}, {"source_refs", JSONValue(std::move(refs))}});
  }
  return JSONObject{{"action", JSONValue(action::checkpoint)},
                    {"id", JSONValue(recordID)},
                    {"cursor", JSONValue(cursor)},
                    {"claims", JSONValue(std::move(list))}};
}

std::string stateJSON(const std::optional<GoalRecord>& record, std::size_t claimCount,
                      const std::vector<GoalEvidence>& catalog) {
  if (!record) return JSONValue(JSONObject{{"active", JSONValue(false)}}).jsonString();
  const GoalRecord& r = *record;
  JSONArray evidence;
  evidence.reserve(catalog.size());
  for (const GoalEvidence& entry : catalog) {
    evidence.emplace_back(JSONObject{
        {"uuid", JSONValue(entry.uuid)}, {"proof", JSONValue(entry.proofKind)}, {"preview", JSONValue(entry.preview)}});
  }
  JSONObject out{{"active", JSONValue(r.status == GoalStatus::active)},
                 {"status", JSONValue(statusText(r.status))},
                 {"cause", JSONValue(causeText(r.cause))},
                 {"objective", JSONValue(r.objective)},
                 {"lastReason", JSONValue(r.lastReason)},
                 {"turnCount", JSONValue(r.turnCount)},
                 {"tokensUsed", JSONValue(r.tokensUsed)},
                 {"noProgress", JSONValue(r.noProgressTurns)},
                 {"evidence", JSONValue(std::move(evidence))}};
  // Left out at zero, so a reader must take a missing count as no claims.
  if (claimCount > 0) out["checkpointClaims"] = claimCount;
  return JSONValue(std::move(out)).jsonString();
}

void Restored::apply(const JSONObject& payload, WallTime now) {
  const std::string* actionText = stringAt(payload, "action");
  if (!actionText) return;
  const std::string_view act = *actionText;
  // A terminal proposal that a later event shows was taken up (judged, or dropped by a new goal) is no
  // longer pending, as it is not in the live controller.
  auto dropTerminal = [&] {
    if (pending && pending->isTerminal()) pending.reset();
  };

  if (act == action::set) {
    rec = recordFrom(payload, now);
    dropTerminal();
    return;
  }
  // Drops the record alone; a pending proposal, the blocker kind and the cursor survive.
  if (act == action::clear) {
    rec.reset();
    return;
  }
  if (act == action::approve) {
    // An approve event built without a record may lack the objective, and there is then no goal to
    // arm.
    if (!stringAt(payload, "objective")) return;
    rec = recordFrom(payload, now);
    // One slot holds either sort of proposal, so the kind is checked before it is emptied.
    if (pending && pending->kind == GoalProposal::objectiveKind) pending.reset();
    return;
  }
  if (act == action::proposal) {
    if (const std::string* objective = stringAt(payload, "objective")) {
      pending = GoalProposal{.kind = std::string(GoalProposal::objectiveKind), .objective = *objective};
    }
    return;
  }
  if (act == action::reject) {
    pending.reset();
    return;
  }
  // Stands before the check for a record, so a verdict that arrives after a clear still removes
  // the proposal it judged.
  if (act == action::verdict) dropTerminal();
  // The cursor belongs to the controller, not to the goal: a checkpoint that ends after its goal was
  // cleared still moves it.
  if (act == action::checkpoint) {
    if (const std::string* cursor = stringAt(payload, "cursor")) evidenceCursor = *cursor;
    return;
  }
  // From here on the actions change an existing goal; without one they are ignored.
  if (!rec) return;

  GoalRecord& r = *rec;
  if (act == action::resume) {
    readCounters(payload, r);
    r.status = GoalStatus::active;
    readCause(payload, r);
    // Must follow `readCounters`, which may just have set the count from the payload: a
    // `no_progress` of 4 still ends as 0. The other counters carry on from their totals.
    r.noProgressTurns = 0;
    r.windDown = false;
  } else if (act == action::pause || act == action::interrupt) {
    readCounters(payload, r);
    r.status = GoalStatus::paused;
    const auto cause = causeAt(payload);
    if (cause) r.cause = *cause;
    // A failed or cancelled verification has already taken the proposal it was judging.
    if (cause == GoalCause::verifierFailed || cause == GoalCause::interrupt) dropTerminal();
  } else if (act == action::verdict) {
    readCounters(payload, r);
    if (const std::string* reason = stringAt(payload, "reason")) r.lastReason = *reason;
  } else if (act == action::complete) {
    readCounters(payload, r);
    r.status = GoalStatus::complete;
    r.cause = GoalCause::met;
  } else if (act == action::impossible) {
    readCounters(payload, r);
    r.status = GoalStatus::impossible;
    r.cause = GoalCause::impossible;
  } else if (act == action::windDown) {
    // The status stays as it was while the hand-off turn runs. For example, set, wind_down, stop
    // gives first a raised flag and then a paused goal with the flag lowered.
    readCounters(payload, r);
    r.windDown = true;
    readCause(payload, r);
  } else if (act == action::stop) {
    readCounters(payload, r);
    r.status = GoalStatus::paused;
    r.windDown = false;
    readCause(payload, r);
  } else if (act == action::terminalProposal) {
    const std::string* status = stringAt(payload, "status");
    const std::string* reason = stringAt(payload, "reason");
    const std::string* kind = stringAt(payload, "blocker_kind");
    // Replaces any proposal already waiting. Without a `status` it counts as a blocked one.
    pending = GoalProposal{.kind = status ? *status : std::string(GoalProposal::blockedKind),
                           .reason = reason ? *reason : "",
                           .blockerKind = kind ? *kind : ""};
  } else if (act == action::blocked) {
    readCounters(payload, r);
    r.status = GoalStatus::blocked;
    r.cause = GoalCause::blocked;
    if (const std::string* kind = stringAt(payload, "blocker_kind")) blockerKind = *kind;
  }
}

Restored Restored::replay(const std::vector<SessionEvent>& events, WallTime now) {
  Restored out;
  for (const SessionEvent& event : events) {
    if (event.type != SessionEvent::Kind::goal || !event.payload) continue;
    // Kept in a named local because `members` points into it and must stay valid during `apply`.
    const JSONValue payload = event.payload->value();
    if (const JSONObject* members = payload.asObject()) out.apply(*members, now);
  }
  return out;
}

}  // namespace quv::goals
